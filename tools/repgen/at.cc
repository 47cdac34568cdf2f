// The At tables of an upgrade step, from the outlines of both editions and
// a mapping of the old paths that did not stay where they were.
#include <memory>
#include <sstream>

#include "repertory_records.h"
#include "repgen.h"
#include "table.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The text must leave room for the terminating zero: with size 8, seven characters fit and eight
// are refused. A refused text leaves the field as it was.
bool Put(char* field, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  text.copy(field, text.size());
  field[text.size()] = '\0';
  return true;
}

// The mapped ancestor-or-self of path that is nearest to it, if any.
const std::pair<const std::string, std::string>* NearestMapped(const AtMapping& mapping, const std::string& path) {
  // Starts from the whole path and drops the last level until a key matches, so the first hit is
  // the deepest mapping. "Mind - Anguish - night" is looked up as itself, then as "Mind -
  // Anguish", then as "Mind".
  for (std::string prefix = path;;) {
    if (const auto it = mapping.find(prefix); it != mapping.end()) return &*it;
    const size_t cut = prefix.rfind(" - ");
    if (cut == std::string::npos) return nullptr;
    prefix.resize(cut);
  }
}

}  // namespace

bool ParseAtMapping(std::string_view text, AtMapping& out, std::string& error) {
  out.clear();
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const size_t arrow = line.find("=>");
    // Without an arrow this takes the whole line, and the test below must refuse that before arrow
    // + 2 is used. An empty new path is accepted: the symptom is then left without a place.
    const std::string oldPath(Trim(line.substr(0, arrow)));
    if (arrow == std::string_view::npos || oldPath.empty()) {
      error = "line " + std::to_string(number) + ": OLD PATH => NEW PATH";
      return false;
    }
    const std::string newPath(Trim(line.substr(arrow + 2)));
    // emplace keeps an existing entry, which is how a repeated old path shows.
    if (!out.emplace(oldPath, newPath).second) {
      error = "line " + std::to_string(number) + ": " + oldPath + " is mapped twice";
      return false;
    }
  }
  return true;
}

bool WriteAtTables(const GenRepertory& oldRep, const GenRepertory& newRep, const AtMapping& mapping,
                   std::ostream& first, std::ostream& second, std::string& error) {
  std::map<std::string, size_t> newByPath;
  // Paths in the first language are the keys for both editions, so the mapping has to be written
  // in that language.
  for (size_t i = 0; i < newRep.Symptoms.size(); ++i) newByPath.emplace(DisplayPath(newRep.Symptoms, i, 1), i);
  std::map<std::string, size_t> oldByPath;
  for (size_t i = 0; i < oldRep.Symptoms.size(); ++i) oldByPath.emplace(DisplayPath(oldRep.Symptoms, i, 1), i);
  // A mapping line that names no old symptom is a slip of the pen.
  for (const auto& [from, to] : mapping) {
    if (!oldByPath.contains(from)) {
      error = "mapping: no symptom \"" + from + "\" in the old edition";
      return false;
    }
  }

  auto node = std::make_unique<AtRecord>();
  std::string line;
  for (size_t i = 0; i < oldRep.Symptoms.size(); ++i) {
    const GenSymptom& s = oldRep.Symptoms[i];
    const std::string oldPath = DisplayPath(oldRep.Symptoms, i, 1);
    std::string newPath[2];
    const auto* mapped = NearestMapped(mapping, oldPath);
    if (mapped != nullptr && (mapped->second.empty() || mapped->second == "<deleted>")) {
      // Deleted, or left without a place: the whole subtree.
      newPath[0] = newPath[1] = mapped->second;
    } else {
      // A mapped ancestor replaces just its own prefix and the deeper levels follow: with Mind -
      // Anguish => Mind - Anxiety, the rest " - night" gives "Mind - Anxiety - night". An unmapped
      // path must exist unchanged in the new edition.
      const std::string target = mapped ? mapped->second + oldPath.substr(mapped->first.size()) : oldPath;
      const auto it = newByPath.find(target);
      if (it == newByPath.end()) {
        error = oldPath + ": no symptom \"" + target + "\" in the new edition";
        return false;
      }
      newPath[0] = target;
      // The second language needs no mapping of its own: its path is read off the same new
      // symptom.
      newPath[1] = DisplayPath(newRep.Symptoms, it->second, 2);
    }
    for (int language = 0; language < 2; ++language) {
      ZulClearAt(node.get());
      node->Number = s.Number;
      node->Position = s.Position;
      node->ParentNumber = s.ParentNumber;
      node->ParentPosition = s.ParentPosition;
      if (!Put(node->Text, sizeof node->Text, language == 0 ? s.Text1 : s.Text2) ||
          !Put(node->NewPath, sizeof node->NewPath, newPath[language])) {
        // Lines of earlier symptoms are already in both streams by now, so after a false return
        // their contents are incomplete.
        error = oldPath + ": a text too long for an At node";
        return false;
      }
      ZulAtKind().toLine(node.get(), line);
      (language == 0 ? first : second) << line << '\n';
    }
  }
  return true;
}
