/*
 * Finds quoted includes that lead from one layer's folder into a layer it may not use. Check walks
 * the folder of each layer, has FolderOf decide which layer owns a file and HeaderFolders where an
 * include may lead, and records a violation when none of those folders is permitted. Folders are
 * compared as text, relative to the top and with '/' between the parts.
 */
#include "layers.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace layers {

namespace fs = std::filesystem;

// Built on the first call and kept, so the reference stays valid. Check does not follow the below
// lists from layer to layer: each must name every folder its layer may reach, even those already
// listed by a lower one.
const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = [] {
    const std::vector<std::string> platform = {"platform/win", "platform/zul", "platform/kit",
                                               "platform/companion"};
    // Takes the list by value, so platform itself stays unchanged for the next entry.
    auto with = [](std::vector<std::string> list, std::initializer_list<std::string> more) {
      list.insert(list.end(), more);
      return list;
    };
    return std::vector<Layer>{
        {"platform/win", {}},
        {"platform/zul", {"platform/win"}},
        {"platform/kit", {"platform/win"}},
        {"platform/companion", {}},
        {"common", platform},
        {"frame", with(platform, {"common"})},
        {"logengine", with(platform, {"common", "frame"})},
        {"maintenance", with(platform, {"common", "frame", "logengine"})},
        {"app", with(platform, {"common", "frame", "logengine", "maintenance"})},
        {"tools/repgen", {"platform/win", "platform/zul"}},
        {"tools/layers", {}},
    };
  }();
  return layers;
}

std::string FolderOf(const std::string& relativePath, const std::vector<Layer>& layers) {
  std::string best;
  for (const Layer& layer : layers) {
    const std::string prefix = layer.folder + "/";
    // The slash keeps "app" from claiming "apple/x.cc". The longest match wins: with "tools" and
    // "tools/layers" both in the table, "tools/layers/a.cc" belongs to the second.
    if (relativePath.starts_with(prefix) && layer.folder.size() > best.size()) best = layer.folder;
  }
  return best;
}

namespace {

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cc" || ext == ".h" || ext == ".cpp" || ext == ".hpp";
}

// The folders whose header this include names: the one beside the file
// when it is there, else every layer folder that holds it.
std::vector<std::string> HeaderFolders(const fs::path& top, const fs::path& file, const std::string& header,
                                       const std::vector<Layer>& layers) {
  std::error_code ec;
  // Resolves "..", so "../../app/app.h" in logengine/sub becomes app/app.h under the top and is
  // seen as app's.
  const fs::path beside = fs::weakly_canonical(file.parent_path() / header, ec);
  if (!ec && fs::is_regular_file(beside)) {
    const std::string relative = fs::relative(beside, top, ec).generic_string();
    // A header beside the file but in no layer gives an empty name; that matches no layer, so
    // Check reports it.
    return {FolderOf(relative, layers)};
  }
  std::vector<std::string> found;
  for (const Layer& layer : layers) {
    if (fs::is_regular_file(top / layer.folder / header)) found.push_back(layer.folder);
  }
  return found;
}

}  // namespace

std::vector<Violation> Check(const fs::path& top, const std::vector<Layer>& layers) {
  // Angle-bracket includes do not match, nor do lines that begin with "//".
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Violation> violations;
  const fs::path root = fs::canonical(top);
  for (const Layer& layer : layers) {
    const fs::path folder = root / layer.folder;
    // A layer without a folder is skipped, so a partial tree can be checked.
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      // A nested layer (tools/repgen inside tools) is checked as itself.
      if (FolderOf(relative, layers) != layer.folder) continue;
      std::ifstream in(entry.path());
      std::string text;
      for (int number = 1; std::getline(in, text); ++number) {
        std::smatch match;
        if (!std::regex_search(text, match, kInclude)) continue;
        const std::string header = match[1];
        const std::vector<std::string> folders = HeaderFolders(root, entry.path(), header, layers);
        if (folders.empty()) continue;  // a system or generated header
        // One permitted folder is enough: a header found in both common and app may be included
        // from frame. A violation names the first folder in table order.
        const bool allowed = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
          return f == layer.folder || std::find(layer.below.begin(), layer.below.end(), f) != layer.below.end();
        });
        if (!allowed) violations.push_back({relative, number, header, folders.front()});
      }
    }
  }
  return violations;
}

}  // namespace layers
