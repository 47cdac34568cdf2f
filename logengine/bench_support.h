// What the engine's benchmark programs share: failing loudly, the tools
// they generate and load their tables with, and a temporary folder.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "catalog_choice.h"
#include "config.h"
#include "frame.h"
#include "run_engine.h"
#include "run_test_support.h"
#include "table.h"
#include "zul.h"

namespace bench {

// Ends the program with the reason: a benchmark that measured the wrong
// work must not print figures.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Runs a command of the build's own tools (repgen, zultool).
inline void Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("failed: " + command);
}

// A size option "NAME=N" of the command line: true with into set when arg
// is one.
inline bool TakeSize(std::string_view arg, std::string_view name, unsigned long& into) {
  if (!arg.starts_with(name)) return false;
  into = std::strtoul(std::string(arg.substr(name.size())).c_str(), nullptr, 10);
  return true;
}

// A new empty folder under the system's temporary folder.
inline std::filesystem::path TemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder");
  return pattern;
}

// A fresh work folder holding the master's tables of these names (a pass
// changes them); the tables open are closed first.
template <class Names>
void FreshCopy(const std::filesystem::path& master, const std::filesystem::path& work, const Names& names) {
  ZulCloseAllTables();
  std::filesystem::remove_all(work);
  std::filesystem::create_directory(work);
  for (const char* name : names) {
    for (const char* extension : {".dat", ".idx"}) {
      const std::filesystem::path from = master / (std::string(name) + extension);
      if (std::filesystem::exists(from)) std::filesystem::copy_file(from, work / from.filename());
    }
  }
}

// The run's globals as the options dialog and the frame would leave them
// for a run of work's log "rlog" on the repertory of work's tables, with
// the plain run options and work's message table open.
inline void PrepareRun(const std::filesystem::path& work) {
  auto at = [&work](const char* name) { return (work / name).string(); };
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", at("remed").c_str());
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", at("author").c_str());
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", at("nocatalog").c_str());
  std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", work.string().c_str());
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", at("rlog").c_str());
  CatalogRecord& c = CurrentCatalog;
  c = CatalogRecord{};
  c.CatalogNumber = 1;
  c.CatalogKind = 1;
  std::strcpy(c.CatalogAbbrev, "SREP");
  auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
  put(c.Repertory.SymptomPath, at("symptom"));
  put(c.Repertory.ExtractPath, at("extract"));
  put(c.Repertory.Word1Path, at("word1"));
  put(c.Repertory.Word2Path, at("word2"));
  put(c.Repertory.Folder, work.string() + "/");
  run_test::UsePlainRunOptions();
  MessageTable = MsgOpen(at("message").c_str(), 0, 1);
  if (MessageTable == 0) Fail("message table not opened");
}

}  // namespace bench
