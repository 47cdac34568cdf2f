// The notes upload of 100,000 lines against a generated repertory of
// 200,000 symptoms, beside the same finds and saves made directly on the
// data library, in the same run. Not part of ctest.
//
//   notes_bench [--symptoms=N] [--lines=N] [--direct-first] [--keep]
//
// Half the lines are notes of a remedy of the symptom's list (the remedy
// check walks the list), half notes of the symptom itself; one line in
// ten names a symptom that is not there. The generated note table holds
// notes already, so some lines replace. Both passes start from the same
// note table and must leave the same number of notes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "command_line.h"
#include "kit.h"
#include "notes_upload.h"
#include "progress.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Fail;
using bench::Shell;

struct Options {
  unsigned long symptoms = 200000, lines = 100000;
  bool keep = false;         // the folder stays, with the notes file and the reports
  bool directFirst = false;  // the order of the passes, to see what the disk's cache gives the second
};

Options ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--symptoms=")) {
      o.symptoms = std::stoul(a.substr(11));
    } else if (a == "--direct-first") {
      o.directFirst = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a.starts_with("--lines=")) {
      o.lines = std::stoul(a.substr(8));
    } else {
      Fail("unknown argument " + a);
    }
  }
  return o;
}

// The notes file: the symptoms by number, wrapping round.
void WriteNotes(const fs::path& file, const Options& o) {
  const ZulHandle symptoms = ZulOpenSymptom("rep\\symptom", 0, 1);
  if (symptoms == 0) Fail("symptom table");
  std::ofstream out(file, std::ios::binary);
  SymptomRecord s;
  ZulClearSymptom(&s);
  char path[2048];
  unsigned long written = 0;
  // By number: the path look-up moves the handle, so a walk with "next"
  // would not go on from the symptom before.
  uint32_t number = 0;
  while (written < o.lines) {
    ZulClearSymptom(&s);
    s.SymptomNumber = ++number;
    if (ZulFindFullSymptom(symptoms, &s, 0, kZulEqual) != 0) {
      if (number == 1) Fail("no symptom 1");
      number = 0;  // from the first again
      continue;
    }
    if (GetLevelsFromSptNum(symptoms, 2, path, sizeof path, s.SymptomNumber, s.SymptomPosition) != 0) continue;
    std::string text = path;
    if (written % 10 == 9) text += " missing";
    const SymptomRemed& e = s.Remeds.front();
    const bool ofRemedy = written % 2 == 0 && ZulIsLastSymptomRemed(&e) == 1;
    out << 1 << '|' << text << '|' << (ofRemedy ? e.RemedyNumber : 0) << '|' << (ofRemedy ? int(e.Degree) : 0) << '|'
        << (ofRemedy ? e.AuthorNumber : 0) << "|Note " << written << " of the benchmark\\second line|Notiz " << written
        << '\n';
    ++written;
  }
  DbCloseFile(symptoms);
}

// The same work on the library alone: find, read, check the remedy, look
// for the note, add or rewrite; no reports and no progress window.
void Direct(const fs::path& file) {
  const ZulHandle symptoms = ZulOpenSymptom("rep\\symptom", 1, 1);
  const ZulHandle notes = ZulOpenNote("rep\\note", 1, 1);
  if (symptoms == 0 || notes == 0) Fail("tables");
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) Fail("notes file");
  static char line[10000];
  static SymptomRecord s;
  static NoteRecord n;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    char* field[7] = {};
    char* at = line;
    for (int i = 0; i < 7 && at != nullptr; ++i) {
      field[i] = at;
      at = std::strchr(at, '|');
      if (at != nullptr) *at++ = '\0';
    }
    if (field[6] == nullptr) Fail("short line");
    field[6][std::strcspn(field[6], "\n")] = '\0';
    uint32_t number = 0;
    uint16_t position = 0;
    if (GetSptNumFromExactText(symptoms, 2, field[1], &number, &position) != 0) continue;
    ZulClearSymptom(&s);
    s.SymptomNumber = number;
    s.SymptomPosition = position;
    if (ZulFindFullSymptom(symptoms, &s, 0, kZulEqual) != 0) continue;
    ZulClearNote(&n);
    n.Number = number;
    n.Position = position;
    n.Type = static_cast<uint8_t>(std::atoi(field[0]));
    n.Remedy = static_cast<uint16_t>(std::atoi(field[2]));
    n.Degree = static_cast<uint8_t>(std::atoi(field[3]));
    n.Author = static_cast<uint16_t>(std::atoi(field[4]) & 0x7FFF);
    if (n.Remedy != 0) {
      const SymptomRemed* e = s.Remeds.data();
      while (ZulIsLastSymptomRemed(e) == 1 && (e->RemedyNumber != n.Remedy || (e->AuthorNumber & 0x7FFF) != n.Author)) {
        ++e;
      }
      if (ZulIsLastSymptomRemed(e) != 1) continue;
      n.Degree = e->Degree;
    }
    const bool exists = ZulFindFullNote(notes, &n, 0, kZulEqual) == 0;
    for (char* c = field[5]; *c != '\0'; ++c) *c = *c == '\\' ? '\n' : *c;
    std::snprintf(n.Text1, sizeof n.Text1, "%s", field[5]);
    std::snprintf(n.Text2, sizeof n.Text2, "%s", field[6]);
    if (ZulSaveNote(notes, &n, exists ? 2 : 1) != 0) Fail("save");
  }
  std::fclose(in);
  DbCloseFile(notes);
  DbCloseFile(symptoms);
}

long CountNotes() {
  const ZulHandle notes = ZulOpenNote("rep\\note", 0, 1);
  const long count = DbCountEntries(notes);
  DbCloseFile(notes);
  return count;
}

void SaveNotes(const fs::path& root, const char* to) {
  for (const char* ext : {".dat", ".idx"}) {
    fs::copy_file(root / "rep" / (std::string("note") + ext), root / (to + std::string(ext)),
                  fs::copy_options::overwrite_existing);
  }
}
void RestoreNotes(const fs::path& root, const char* from) {
  for (const char* ext : {".dat", ".idx"}) {
    fs::copy_file(root / (from + std::string(ext)), root / "rep" / (std::string("note") + ext),
                  fs::copy_options::overwrite_existing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ReadOptions(argc, argv);
  const fs::path root = bench::TemporaryFolder("notes_bench");
  const fs::path gen = root / "gen";
  fs::create_directories(gen);
  fs::create_directories(root / "rep");
  Shell(std::string("'") + REPGEN_PATH + "' synth --symptoms " + std::to_string(o.symptoms) + " --remedy-entries " +
        std::to_string(10 * o.symptoms) + " --notes " + std::to_string(o.symptoms / 20) + " '" + gen.string() +
        "' >/dev/null");
  for (const char* kind : {"symptom", "note"}) {
    Shell(std::string("'") + ZULTOOL_PATH + "' load " + kind + " '" + (root / "rep" / kind).string() + "' <'" +
          (gen / (std::string(kind) + ".txt")).string() + "'");
  }
  fs::remove_all(gen);
  fs::current_path(root);
  WriteNotes(root / "notes.txt", o);
  SaveNotes(root, "note0");
  const long before = CountNotes();

  ProgressRegisterResources();
  kit::UseHeadless(kit::Script{}, [](const std::string&) {});
  std::snprintf(NotesRepFolder, sizeof NotesRepFolder, "rep");
  std::snprintf(NotesTextFile, sizeof NotesTextFile, "notes.txt");
  double upload = 0, direct = 0;
  long afterUpload = 0, afterDirect = 0;
  for (int pass = 0; pass < 2; ++pass) {
    RestoreNotes(root, "note0");
    const Clock::time_point start = Clock::now();
    if ((pass == 0) != o.directFirst) {
      RunNotesUpload();
      upload = std::chrono::duration<double>(Clock::now() - start).count();
      afterUpload = CountNotes();
    } else {
      Direct(root / "notes.txt");
      direct = std::chrono::duration<double>(Clock::now() - start).count();
      afterDirect = CountNotes();
    }
  }
  if (!o.keep && (afterUpload != afterDirect || afterUpload <= before)) {
    Fail("the passes differ: " + std::to_string(before) + " notes, then " + std::to_string(afterUpload) + " and " +
         std::to_string(afterDirect));
  }
  std::error_code ec;
  fs::current_path("/");
  if (o.keep) {
    std::printf("kept: %s\n", root.c_str());
  } else {
    fs::remove_all(root, ec);
  }

  const double lines = static_cast<double>(o.lines);
  std::printf("%lu symptoms, %lu lines, %ld notes before, %ld after\n", o.symptoms, o.lines, before, afterUpload);
  std::printf("upload  %8.0f lines/s (%.2f s)\n", lines / upload, upload);
  std::printf("direct  %8.0f lines/s (%.2f s)\n", lines / direct, direct);
  std::printf("ratio   %.2f\n", upload / direct);
  return 0;
}
