// "/NOTES": the notes of a text file, one a line, added to a repertory's
// note table or put in place of the note of the same key. What cannot be
// placed goes to "noteerr.txt", corrected degrees to "noteerr2.txt", both
// in the program folder (the current folder).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "command_line.h"
#include "engine_state.h"
#include "frame.h"
#include "kit.h"
#include "maintenance.h"
#include "notes_upload.h"
#include "operation_guard.h"
#include "progress.h"
#include "win.h"
#include "zul.h"

namespace {

constexpr size_t kWorkTextSize = 4096;  // a note text and its NUL
constexpr int kReadRoom = 10000;        // a line of 9,999 characters
constexpr size_t kNumberLimit = 19;
constexpr size_t kSymptomPathLimit = 1023;
constexpr size_t kShortLine = 10;  // a line this long or shorter, its line feed counted, is skipped
constexpr int32_t kProgressTotal = 1131;
constexpr char kPleaseWait[] = "Bitte Warten ... / Please wait...";
constexpr char kErrorsFile[] = "noteerr.txt";
constexpr char kDegreesFile[] = "noteerr2.txt";

struct Tables {
  ZulHandle symptoms = 0;
  ZulHandle notes = 0;
  ~Tables() {
    DbCloseFile(notes);
    DbCloseFile(symptoms);
  }
};

struct ProgressCloser {
  ~ProgressCloser() { ProgressClose(); }
};

// The seven fields of a line, as views into it; missing ones are empty.
struct Fields {
  std::string_view at[7];
};

Fields Split(std::string_view line) {
  Fields f;
  for (int i = 0; i < 7; ++i) {
    const size_t bar = line.find('|');
    f.at[i] = line.substr(0, bar);
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return f;
}

bool Overlong(const Fields& f) {
  if (f.at[1].size() > kSymptomPathLimit) return true;
  for (int i : {0, 2, 3, 4}) {
    if (f.at[i].size() > kNumberLimit) return true;
  }
  return false;
}

long Number(std::string_view field) {
  char text[kNumberLimit + 1] = "";
  field.copy(text, kNumberLimit);
  return std::strtol(text, nullptr, 10);
}

// The note text of a field: trailing line feeds, carriage returns and
// backslashes go, each other backslash becomes a line break. Answers
// whether it had to be cut to fit out.
bool ConvertText(std::string_view field, char* out) {
  std::string text(field);
  for (int c : {'\n', '\r', '\\'}) {
    while (!text.empty() && text.back() == c) text.pop_back();
  }
  for (char& c : text) c = c == '\\' ? '\n' : c;
  const bool cut = text.size() > kWorkTextSize - 1;
  const size_t n = text.copy(out, kWorkTextSize - 1);
  out[n] = '\0';
  return cut;
}

// The line of an existing-note rewrite or of a failed add.
void WriteSaveError(std::FILE* errors, const char* verb, const std::string& symptom, const NoteRecord& note) {
  std::fprintf(errors, "Error %d while %s note in %s %d|%d|%d|%d\n", KovraError, verb, symptom.c_str(), note.Type,
               note.Remedy, note.Degree, note.Author);
}

class Upload {
 public:
  Upload(const Tables& tables, std::FILE* errors, std::FILE* degrees, char* text1, char* text2)
      : tables_(tables), errors_(errors), degrees_(degrees), text1_(text1), text2_(text2) {}

  void Line(long number, std::string_view line) {
    const Fields f = Split(line);
    if (Overlong(f)) {
      std::fprintf(errors_, "Line %ld not read: a field is longer than its limit\n", number);
      return;
    }
    std::string symptom(f.at[1]);
    for (char& c : symptom) c = c == '\x96' ? '-' : c;

    ZulClearNote(&NoteBuffer);
    NoteBuffer.Type = static_cast<uint8_t>(Number(f.at[0]));
    NoteBuffer.Remedy = static_cast<uint16_t>(Number(f.at[2]));
    NoteBuffer.Degree = static_cast<uint8_t>(Number(f.at[3]));
    // A personal addition's author is stored without its mark, in the
    // symptom's own notes too.
    NoteBuffer.Author = static_cast<uint16_t>(Number(f.at[4]) & ~kPersonalAuthorBit);

    // A failed look-up must not leave the previous line's record to be
    // checked against.
    ZulClearSymptom(&SymptomBuffer);
    uint32_t spt = 0;
    uint16_t position = 0;
    bool found = GetSptNumFromExactText(tables_.symptoms, 2, symptom.c_str(), &spt, &position) == 0;
    if (found) {
      SymptomBuffer.SymptomNumber = spt;
      SymptomBuffer.SymptomPosition = position;
      found = ZulFindFullSymptom(tables_.symptoms, &SymptomBuffer, 0, kZulEqual) == 0;
      if (!found) ZulClearSymptom(&SymptomBuffer);
    }
    NoteBuffer.Number = found ? spt : 0;
    NoteBuffer.Position = found ? position : 0;

    const bool cut1 = ConvertText(f.at[5], text1_);
    const bool cut2 = ConvertText(f.at[6], text2_);
    const bool passed = NoteBuffer.Remedy == 0 || RemedyInList(symptom);

    if (found && passed) {
      if (text1_[0] == '\0' && text2_[0] == '\0') return;
      if (cut1 || cut2) {
        std::fprintf(errors_, "Note text cut to 4095 characters in %s %d|%d|%d|%d\n", symptom.c_str(), NoteBuffer.Type,
                     NoteBuffer.Remedy, NoteBuffer.Degree, NoteBuffer.Author);
      }
      Save(symptom);
    } else if (passed) {
      std::fprintf(errors_, "Symptom not found: %s | %s\n", symptom.c_str(), text1_);
    } else if (found) {
      std::fprintf(errors_, "Remedy not found %d Degree %d Author Id %d for symptom %s\n", NoteBuffer.Remedy,
                   NoteBuffer.Degree, NoteBuffer.Author, symptom.c_str());
    } else {
      // With the record cleared the list is empty, so a line with a remedy
      // whose symptom is missing always comes here.
      std::fprintf(errors_, "Symptom not found for author note%s | %s\n", symptom.c_str(), text1_);
    }
  }

 private:
  // The note's remedy and author in the symptom's list; the list's degree
  // is the note's.
  bool RemedyInList(const std::string& symptom) {
    for (SymptomRemed* e = SymptomBuffer.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
      e->AuthorNumber &= static_cast<uint16_t>(~kPersonalAuthorBit);
      if (e->RemedyNumber != NoteBuffer.Remedy || e->AuthorNumber != NoteBuffer.Author) continue;
      if (e->Degree != NoteBuffer.Degree) {
        std::fprintf(degrees_, "%s|%d|%d|Different degree in note (%d), replaced by (%d)\n", symptom.c_str(),
                     NoteBuffer.Remedy, NoteBuffer.Author, NoteBuffer.Degree, e->Degree);
        NoteBuffer.Degree = e->Degree;
      }
      return true;
    }
    return false;
  }

  void CopyTexts() {
    std::snprintf(NoteBuffer.Text1, sizeof NoteBuffer.Text1, "%s", text1_);
    std::snprintf(NoteBuffer.Text2, sizeof NoteBuffer.Text2, "%s", text2_);
  }

  // Key 0 of the note table takes duplicates, so an add would never tell
  // that the key exists: the note of the key is looked for first, and its
  // texts are replaced, not merged.
  void Save(const std::string& symptom) {
    const NoteRecord key = NoteBuffer;
    if (ZulFindFullNote(tables_.notes, &NoteBuffer, 0, kZulEqual) == 0) {
      Replace(symptom);
      return;
    }
    NoteBuffer = key;
    CopyTexts();
    const int added = ZulSaveNote(tables_.notes, &NoteBuffer, 1);
    if (added == kZulDuplicateKey && ZulFindFullNote(tables_.notes, &NoteBuffer, 0, kZulEqual) == 0) {
      Replace(symptom);
    } else if (added != 0) {
      WriteSaveError(errors_, "ADDING", symptom, NoteBuffer);
    }
  }

  void Replace(const std::string& symptom) {
    CopyTexts();
    if (ZulSaveNote(tables_.notes, &NoteBuffer, 2) != 0) WriteSaveError(errors_, "REPLACING", symptom, NoteBuffer);
  }

  const Tables& tables_;
  std::FILE* errors_;
  std::FILE* degrees_;
  char* text1_;
  char* text2_;
};

WinFile CreateReport(const char* name, std::span<const std::string> taken) {
  if (!ZulOutputPathAllowed(name, taken)) return {};
  return WinOpenFile(name, "w");
}

}  // namespace

void RunNotesUpload() {
  const std::unique_ptr<char[]> text1(new (std::nothrow) char[kWorkTextSize]);
  if (!text1) {
    xvt_dm_post_note("Error allocating note language 1 buffer");
    return;
  }
  const std::unique_ptr<char[]> text2(new (std::nothrow) char[kWorkTextSize]);
  if (!text2) {
    xvt_dm_post_note("Error allocating note language 2 buffer");
    return;
  }
  const std::string folder = NotesRepFolder;
  Tables tables;
  tables.symptoms = ZulOpenSymptom((folder + "\\symptom").c_str(), 1, 1);
  if (tables.symptoms == 0) {
    xvt_dm_post_note("Symptom file is not opened...");
    return;
  }
  tables.notes = ZulOpenNote((folder + "\\note").c_str(), 1, 1);
  if (tables.notes == 0) {
    xvt_dm_post_note("Note file is not opened...");
    return;
  }
  const WinFile input = WinOpenFile(NotesTextFile, "r");
  if (!input) {
    xvt_dm_post_note("Input (text)  file is not opened...");
    return;
  }

  const OperationGuard guard;
  if (ProgressCreate() != 0) return;  // the window said why
  const ProgressCloser window;
  const std::unique_ptr<char[]> line(new (std::nothrow) char[kReadRoom]);
  if (!line) {
    xvt_dm_post_note("Error allocating read buffer");
    return;
  }
  ProgressContinue = 1;
  DbVirtualClose(4);
  // Neither report may take the place of the notes file, a table or the
  // other report.
  const std::string taken[] = {NotesTextFile, kErrorsFile};
  const WinFile errors = CreateReport(kErrorsFile, std::span(taken, 1));
  if (!errors) {
    xvt_dm_post_note("Cannot open file 'noteerr.txt'");
    return;
  }
  const WinFile degrees = CreateReport(kDegreesFile, taken);
  if (!degrees) {
    xvt_dm_post_note("Cannot open file 'noteerr2.txt'");
    return;
  }

  ProgressUpdate(0, kProgressTotal, kPleaseWait, "");
  Upload upload(tables, errors.get(), degrees.get(), text1.get(), text2.get());
  long number = 0;
  while (ProgressContinue != 0 && std::fgets(line.get(), kReadRoom, input.get()) != nullptr) {
    ++number;
    ProgressUpdate(static_cast<int32_t>(number), kProgressTotal, kPleaseWait, nullptr);
    std::string_view text(line.get());
    if (text.size() <= kShortLine) continue;
    if (text.back() == '\n') text.remove_suffix(1);
    xvt_app_process_pending_events();
    upload.Line(number, text);
  }
}

void UploadNotesFromText() {
  // Every way out of the upload, a start failure's too, has closed what it
  // opened; the program ends here, once.
  RunNotesUpload();
  ExitApplication();
}
