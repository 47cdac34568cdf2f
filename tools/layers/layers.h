// The layers of the sources and the rule between them: a folder includes
// headers of its own and of the layers below it, never of one above or
// beside it. Checked over the whole tree by the test command, so that an
// upward include fails even where it would compile (a relative path).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layers {

// A folder of the tree with the folders it may include from.
struct Layer {
  std::string folder;
  std::vector<std::string> below;
};
// The layers, bottom up.
const std::vector<Layer>& Layers();

// One include that breaks the rule.
struct Violation {
  std::string file;  // relative to the top of the tree
  int line;
  std::string header;
  std::string reaches;  // the folder of the header
};

// The layer folder a file (relative path) belongs to, empty for none.
std::string FolderOf(const std::string& relativePath, const std::vector<Layer>& layers);

// Every quoted include of the sources below top that names a header of a
// layer its file's layer may not include. A header is looked for as the
// compiler does: beside the including file first (so "../frame/x.h" is
// seen), then in every layer folder.
std::vector<Violation> Check(const std::filesystem::path& top, const std::vector<Layer>& layers);

}  // namespace layers
