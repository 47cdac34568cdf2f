// The cases repair on copies of the sample cases file: the report line by
// line, the tables through their text form, the batch road with our
// caserep8.bat, the download's checks, the recount, and every guard that
// keeps the live files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "busy.h"
#include "cases_repair.h"
#include "cases_report.h"
#include "cases_test_util.h"
#include "maintenance.h"

namespace {

namespace fs = std::filesystem;

// The fixture's clock returns this value, so the backup names, such as repert_1766152509.da1, and
// the report's heading are known before the repair runs.
constexpr std::time_t kRepairTime = 1766152509;
constexpr char kBase[] = "..\\cases\\repert";
// The base of the two dump texts, casetmp1.txt and casetmp2.txt, and, appended to the folder of
// kBase, of the temporary tables: "..\cases\" plus "..\cases\casetmp" gives
// "..\cases\..\cases\casetmp", which again lies in the cases folder.
constexpr char kDump[] = "..\\cases\\casetmp";

// The length of the closing run is passed in because title and run have no fixed total: BACKUP
// PHASE has 12 + 14 = 26 characters, END OF UPLOAD PHASE 19 + 8 = 27.
std::string Banner(const std::string& title, int closing) {
  return std::string(39, '<') + " " + title + " " + std::string(closing, '>');
}
// The number is right-aligned in at least six places, so 3 becomes five blanks and "3". The labels
// passed here have 27 characters, which keeps the line far below the 80 of the buffer.
std::string Count(const char* label, long n) {
  char line[80];
  std::snprintf(line, sizeof line, "%s%6ld", label, n);
  return line;
}
// The form of the upload's count lines, where the number of index key entries follows the number
// of records.
std::string Count(const char* label, long n, long keys) {
  char line[80];
  std::snprintf(line, sizeof line, "%s%6ld (%ld key entries)", label, n, keys);
  return line;
}
void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

TEST(CasesReportDate, ALongFormOfOurOwnInEnglish) {
  // The value is copied into a string before setenv, which may invalidate the pointer. The pointer
  // is still tested later, because an unset TZ and an empty one are restored differently.
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  // The C library takes over a changed TZ through tzset. Without it the expected hours could be
  // those of the machine's own zone.
  tzset();
  EXPECT_EQ(CasesReportDate(1766152509), "Friday, 19 December 2025 13:55:09");
  // Shows the padding: day 2 is written without a leading zero, hour 2 as "02".
  EXPECT_EQ(CasesReportDate(1770000000), "Monday, 2 February 2026 02:40:00");
  if (saved) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Later tests in this process work in the restored zone. SampleReport does not depend on it,
  // since it calls CasesReportDate itself.
  tzset();
}

// Runs the repair on an installation with a fixed clock. The table helpers open and close their
// table within one call, so they hold no handle while the repair works on the same files.
class CasesRepairTest : public CasesInstallation {
 public:
  void SetUp() override {
    CasesInstallation::SetUp();
    savedClock_ = CasesRepairClock;
    // The clock is a plain function pointer, so the lambda may capture nothing; it can return
    // kRepairTime because that is a namespace constant.
    CasesRepairClock = [] { return kRepairTime; };
  }
  void TearDown() override {
    // The clock is a global, so it has to go back before another test runs; the order mirrors
    // SetUp.
    CasesRepairClock = savedClock_;
    CasesInstallation::TearDown();
  }

  // The download and the upload as the repair selection runs them, with
  // every progress window checked for its hidden Cancel and the busy guard.
  int32_t Repair(const char* dump = kDump) {
    kit::Script script;
    // One scripted answer for each of the three progress windows: repairing, rebuilding from the
    // dump, counting the symptoms. Its Call action runs the Inspect callback while that window is
    // open.
    for (int i = 0; i < 3; ++i) script.Dialog(kProgressWindowRes, {{kit::DialogAction::Call, 0, "", 0, Inspect()}});
    Play(std::move(script));
    const int32_t read = RepairCasesDownload(kBase, dump);
    // The upload gets the number of records the download read, 14 for the untouched sample (5
    // headers and 9 entries).
    RepairCasesUpload(kBase, dump, read);
    // The busy guard that Inspect sees while the windows are open must be released once both
    // halves have returned.
    EXPECT_FALSE(OperationIsRunning());
    return read;
  }
  // The callback counts instead of asserting, so a test can also tell that it ran: guarded_
  // reaches 3 when all three windows were opened under the guard, while cancelShown_ must stay 0.
  std::function<void(WINDOW)> Inspect() {
    return [this](WINDOW win) {
      cancelShown_ += xvt_vobj_is_visible(xvt_win_get_ctl(win, kProgressCancelCtl)) ? 1 : 0;
      guarded_ += OperationIsRunning() ? 1 : 0;
    };
  }

  std::vector<std::string> Report() const { return SplitLines(Slurp(Cases() / "caserep.txt")); }
  // Compares whole lines, leading blanks included; a line that continues differently needs
  // ReportHasPrefix.
  bool ReportHas(const std::string& line) const {
    for (const std::string& l : Report()) {
      if (l == line) return true;
    }
    return false;
  }
  bool ReportHasPrefix(const std::string& prefix) const {
    for (const std::string& l : Report()) {
      if (l.starts_with(prefix)) return true;
    }
    return false;
  }

  // The file has a .bat name but is a shell script, so it needs the interpreter line and the
  // owner's execute permission. The unnamed stream is closed at the end of its statement, so the
  // script is complete before its permissions are set and it is started.
  void WriteBatch(const std::string& script) const {
    const fs::path file = Program() / "caserep8.bat";
    std::ofstream(file) << "#!/bin/sh\n" << script;
    fs::permissions(file, fs::perms::owner_all);
  }
  void UseOurBatch() const {
    // copy_file without options fails when the target exists, so a test that loops has to remove
    // caserep8.bat first.
    fs::copy_file(fs::path(KALVANE_SAMPLE) / "kalvane" / "caserep8.bat", Program() / "caserep8.bat");
  }

  // An entry added to the live entries table.
  static void AddEntry(const Cas2Record& e) {
    const ZulHandle t = ZulOpenCas2(kBase, 1, 1);
    // ASSERT leaves just this helper, not the test that called it, and needs a function returning
    // void.
    ASSERT_NE(t, 0u);
    EXPECT_EQ(ZulSaveCas2(t, &e, kZulAdd), 0);
    DbCloseFile(t);
  }
  // Case number, clipboard and position form the key; the find then fills in the rest of the
  // record. When nothing is found the failure is recorded and the record is still returned, so the
  // caller's own checks go on.
  static Cas2Record FindEntry(uint16_t number, uint8_t clipboard, uint16_t position) {
    Cas2Record e;
    ZulClearCas2(&e);
    e.CaseNumber = number;
    e.Clipboard = clipboard;
    e.Position = position;
    const ZulHandle t = ZulOpenCas2(kBase, 0, 1);
    // The plus sign turns the uint8_t into an int; without it the stream would print clipboard 9
    // as a tab character.
    EXPECT_EQ(ZulFindFullCas2(t, &e, 0, kZulEqual), 0) << number << "/" << +clipboard << "/" << position;
    DbCloseFile(t);
    return e;
  }
  static Cas1Record FindCase(uint16_t number) {
    Cas1Record h;
    ZulClearCas1(&h);
    h.CaseNumber = number;
    const ZulHandle t = ZulOpenCas1(kBase, 0, 1);
    EXPECT_EQ(ZulFindFullCas1(t, &h, 0, kZulEqual), 0) << number;
    DbCloseFile(t);
    return h;
  }
  // Loads the header, lets the caller change it and writes it back. The change must leave
  // CaseNumber alone, because the second find looks the record up by it.
  static void RewriteCase(uint16_t number, const std::function<void(Cas1Record&)>& change) {
    Cas1Record h = FindCase(number);
    change(h);
    const ZulHandle t = ZulOpenCas1(kBase, 1, 1);
    // The find fills the record it is given, so it works on a copy; passing h would overwrite the
    // change before it is saved.
    Cas1Record found = h;
    ASSERT_EQ(ZulFindFullCas1(t, &found, 0, kZulEqual), 0);
    EXPECT_EQ(ZulSaveCas1(t, &h, kZulRewrite), 0);
    DbCloseFile(t);
  }

  // The report of a repair of the sample, with the rebuild lines given.
  std::vector<std::string> SampleReport(const std::vector<std::string>& rebuild,
                                        const std::vector<std::string>& before = {"      Number of cases: 5",
                                                                                  "      Number of symptoms: 9"}) const {
    const std::string t = std::to_string(kRepairTime);
    // The order matters to callers too: elements 8 and 9 are the backup lines of .id1 and .id2,
    // and the test with missing index files replaces them by these positions.
    std::vector<std::string> r = {
        std::string(73, '-'),
        "------------- ..\\cases\\repert has been repaired on " + CasesReportDate(kRepairTime) + " ---------------- ",
        std::string(73, '-'),
        "",
        Banner("BACKUP PHASE", 14),
        "",
        "Table ..\\cases\\repert.da1 is backed up in ..\\backup\\repert_" + t + ".da1",
        "Table ..\\cases\\repert.da2 is backed up in ..\\backup\\repert_" + t + ".da2",
        "Table ..\\cases\\repert.id1 is backed up in ..\\backup\\repert_" + t + ".id1",
        "Table ..\\cases\\repert.id2 is backed up in ..\\backup\\repert_" + t + ".id2",
        "",
        Banner("END BACKUP PHASE", 10),
        "",
        Banner("REBUILD PHASE", 13),
        "",
        "Number of records before rebuild:",
        "",
    };
    // Only the counts before the rebuild can be exchanged. Those after it are fixed at 5 and 9, so
    // this report suits a rebuild that leaves readable indexes.
    Append(r, before);
    r.push_back("");
    Append(r, rebuild);
    // The rebuild drops no record, hence 5 and 9 again. The download then leaves out the two
    // headers not in use or without a name, which gives 3, but keeps their entries, so 9 stays.
    // The upload finds one key entry per record in its new tables.
    Append(r, {"Number of records after rebuild:", "", "      Number of cases: 5", "      Number of symptoms: 9", "",
               "", Banner("END OF REBUILD PHASE", 7), "", Banner("DOWNLOAD PHASE", 12), "", "",
               Count("Number of cases:           ", 3), Count("Number of symptoms:        ", 9), "",
               Banner("END OF DOWNLOAD PHASE", 6), "", "", Banner("UPLOAD PHASE", 14), "", "",
               Count("Number of cases:           ", 3, 3), Count("Number of symptoms:        ", 9, 9), "",
               Banner("END OF UPLOAD PHASE", 8), ""});
    return r;
  }

  // The sample's headers that the repair keeps: in use and named (cases 1,
  // 2 and 6 of 1, 2, 4, 5 and 6).
  static std::vector<std::string> KeptHeaders(const std::vector<std::string>& before) {
    // at() throws on a dump with too few headers instead of reading past its end.
    return {before.at(0), before.at(1), before.at(4)};
  }

  // Inspect adds to both across a repair, so a test that repairs several times sets them back to 0
  // before each run.
  int cancelShown_ = 0, guarded_ = 0;

 private:
  std::time_t (*savedClock_)() = nullptr;
};

// The blank line follows DA2 but not DA1 because LibraryRebuild ends the DA2 heading with two line
// breaks and the DA1 heading with one.
const std::vector<std::string> kLibraryRebuild = {
    "---> REBUILD WITH VERSION 10 TOOLS <-----", "", "---> REBUILD DA1", "                Result = 0",
    "---> REBUILD DA2", "", "                Result = 0"};

TEST_F(CasesRepairTest, TheSampleWithEitherRebuild) {
  // Just the two data files are handed over, since making the indexes is the batch's work; all
  // four files come back, in the order of kExtensions. The second blank line is the one
  // BatchRebuild prints after its progress text.
  const std::vector<std::string> batch = {
      "---> REBUILD WITH VERSION 8 TOOLS <-----",
      "",
      "",
      "Copy ..\\cases\\repert.da1 on ..\\cases\\casedbr.da1",
      "Copy ..\\cases\\repert.da2 on ..\\cases\\casedbr.da2",
      "Re-Copy ..\\cases\\casedbr.da1 on ..\\cases\\repert.da1",
      "Re-Copy ..\\cases\\casedbr.id1 on ..\\cases\\repert.id1",
      "Re-Copy ..\\cases\\casedbr.da2 on ..\\cases\\repert.da2",
      "Re-Copy ..\\cases\\casedbr.id2 on ..\\cases\\repert.id2",
      "",
  };
  struct Case {
    const char* what;
    const char* settings;
    bool ourBatch;
    const std::vector<std::string>* rebuild;
  };
  // The batch case has to stay last. Its marker caserep.ok remains in the program folder and the
  // loop does not remove it, so a library case after it would fail the marker check below.
  const Case cases[] = {
      {"RebuildVersion8 absent", "", false, &kLibraryRebuild},
      {"RebuildVersion8 0", "RebuildVersion8=0\n", false, &kLibraryRebuild},
      {"RebuildVersion8 1: caserep8.bat", "RebuildVersion8=1\n", true, &batch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cases());
    // The clock stands still, so every pass uses the same backup names, and a copy left by the
    // pass before would make the backup fail.
    fs::remove_all(root_ / "backup");
    fs::remove(Program() / "caserep8.bat");
    fs::copy(fs::path(KALVANE_SAMPLE) / "cases", Cases(), fs::copy_options::recursive);
    // With an empty text RebuildVersion falls back to its default "0" and takes the library's
    // road, as it does for an explicit 0.
    WriteSettings(c.settings);
    if (c.ourBatch) UseOurBatch();
    // Taken before the repair, as the measure for what it must keep.
    const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
    ASSERT_EQ(headers.size(), 5u);
    ASSERT_EQ(entries.size(), 9u);
    cancelShown_ = guarded_ = 0;

    EXPECT_EQ(Repair(), 14);  // 5 headers and 9 entries read

    EXPECT_EQ(Report(), SampleReport(*c.rebuild));
    // Texts with line breaks and '|' come back whole; the headers not in
    // use or without a name are gone, their entries stay.
    EXPECT_EQ(DumpCas1(kBase), KeptHeaders(headers));
    EXPECT_EQ(DumpCas2(kBase), entries);
    EXPECT_EQ(cancelShown_, 0);
    // One count per progress window; fewer would mean that a window did not open or opened without
    // the busy guard.
    EXPECT_EQ(guarded_, 3);
    EXPECT_EQ(kit::HeadlessLinesLeft(), 0u);
    EXPECT_EQ(LinesStarting("progress: ").front(), "progress: Repairing the cases file ... |  | 0 %");
    EXPECT_TRUE(Has("progress: Rebuilding the cases file from its dump ... |  | 0 %")) << Lines();
    EXPECT_TRUE(Has("progress: Counting the symptoms of each case ... |  | 0 %")) << Lines();
    // The dumps stay; the temporary tables and the batch's files do not.
    for (const char* file : {"casetmp1.txt", "casetmp2.txt"}) EXPECT_TRUE(fs::exists(Cases() / file)) << file;
    for (const char* file : {"casetmp.da1", "casetmp.id1", "casetmp.da2", "casetmp.id2", "casedbr.da1",
                             "casedbr.id1", "casedbr.da2", "casedbr.id2"}) {
      EXPECT_FALSE(fs::exists(Cases() / file)) << file;
    }
    // BatchRebuild clears its table files at the end but leaves the marker, which the next repair
    // deletes before it starts the batch.
    EXPECT_EQ(fs::exists(Program() / "caserep.ok"), c.ourBatch);
    for (const char* ext : {".da1", ".da2", ".id1", ".id2"}) {
      EXPECT_TRUE(fs::exists(root_ / "backup" / ("repert_" + std::to_string(kRepairTime) + ext))) << ext;
    }
  }
}

TEST_F(CasesRepairTest, TheReportGrowsWithEveryRepair) {
  Repair();
  const std::string once = Slurp(Cases() / "caserep.txt");
  // A second repair in the same second would find its backup names taken and would not replace the
  // live files.
  CasesRepairClock = [] { return kRepairTime + 1; };
  Repair();
  const std::string twice = Slurp(Cases() / "caserep.txt");
  EXPECT_TRUE(twice.starts_with(once));
  // The two texts differ, but not in width: the second repair counts 3 cases before its rebuild
  // where the first counted 5, and its time ends in 10 instead of 09.
  EXPECT_EQ(twice.size(), 2 * once.size());  // the same repair, one second later
}

TEST_F(CasesRepairTest, AFileWhoseIndexFilesAreMissing) {
  const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
  fs::remove(Cases() / "repert.id1");
  fs::remove(Cases() / "repert.id2");
  Repair();
  // The counts before the rebuild fail because ReportCasesCounts opens the tables with their
  // indexes. The 5 and 9 expected afterwards show that the library made the indexes again from the
  // data files.
  std::vector<std::string> expected = SampleReport(
      kLibraryRebuild, {"     Cannot count cases, index in corrupted", "     Cannot count symptoms, index in corrupted"});
  const std::string t = std::to_string(kRepairTime);
  // The index files cannot be backed up; that alone stops nothing.
  expected[8] = "Table ..\\cases\\repert.id1 could NOT be backed up in ..\\backup\\repert_" + t + ".id1";
  expected[9] = "Table ..\\cases\\repert.id2 could NOT be backed up in ..\\backup\\repert_" + t + ".id2";
  EXPECT_EQ(Report(), expected);
  EXPECT_EQ(DumpCas1(kBase), KeptHeaders(headers));
  EXPECT_EQ(DumpCas2(kBase), entries);
}

// Indexes that no rebuild made: the download reads the tables in stored
// order, and the upload's new tables replace them whole.
TEST_F(CasesRepairTest, IndexFilesThatStayMissingAreReadInStoredOrder) {
  const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
  fs::remove(Cases() / "repert.id1");
  fs::remove(Cases() / "repert.id2");
  WriteSettings("RebuildVersion8=1\n");
  // A batch that ends without the marker brings nothing back, so the index files are still missing
  // when the download starts.
  WriteBatch("exit 1\n");
  // All 5 headers and 9 entries are read although no index is there.
  EXPECT_EQ(Repair(), 14);
  EXPECT_TRUE(ReportHas("Cannot open cas2 in indexed mode")) << Slurp(Cases() / "caserep.txt");
  // The 9 key entries belong to the index of the upload's new table.
  EXPECT_TRUE(ReportHas(Count("Number of symptoms:        ", 9, 9)));
  EXPECT_EQ(DumpCas1(kBase), KeptHeaders(headers));
  EXPECT_EQ(DumpCas2(kBase), entries);
}

// A base without a backslash names files of the program folder, for the
// backup, the rebuild, the dump and the replacement alike.
TEST_F(CasesRepairTest, ABareBaseIsTakenFromTheProgramFolder) {
  for (const char* ext : {".da1", ".id1", ".da2", ".id2"}) {
    fs::copy_file(Cases() / ("repert" + std::string(ext)), Program() / ("mine" + std::string(ext)));
  }
  const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
  Play(kit::Script());
  // Repair() is tied to kBase, so the two halves are called here. The download is an argument of
  // the upload and therefore finishes before the upload begins. Without a backslash the folder
  // part is empty, and the temporary tables are plain "casetmp".
  RepairCasesUpload("mine", "casetmp", RepairCasesDownload("mine", "casetmp"));
  const std::string t = std::to_string(kRepairTime);
  EXPECT_TRUE(ReportHas("Table mine.da1 is backed up in ..\\backup\\mine_" + t + ".da1"));
  EXPECT_TRUE(fs::exists(root_ / "backup" / ("mine_" + t + ".id2")));
  EXPECT_TRUE(fs::exists(Program() / "casetmp1.txt"));
  EXPECT_EQ(DumpCas1("mine"), KeptHeaders(headers));
  EXPECT_EQ(DumpCas2("mine"), entries);
  EXPECT_EQ(DumpCas1(kBase), headers);  // the cases folder's file is not touched
  EXPECT_FALSE(fs::exists(Program() / "casetmp.da1"));
}

TEST_F(CasesRepairTest, TheDownloadsChecksAndTheReloadsValue16) {
  // A case spoils one value of an otherwise valid entry with set, and expect checks what the
  // repair made of it.
  struct Case {
    const char* what;
    std::function<void(Cas2Record&)> set;
    std::function<void(const Cas2Record&)> expect;
  };
  const std::vector<Case> cases = {
      {"Attr1 -1", [](Cas2Record& e) { e.Attr1 = -1; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr1, 1); }},
      {"Attr1 11", [](Cas2Record& e) { e.Attr1 = 11; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr1, 1); }},
      {"Attr3 4", [](Cas2Record& e) { e.Attr3 = 4; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr3, 0); }},
      {"Attr4 16", [](Cas2Record& e) { e.Attr4 = 16; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr4, 1); }},
      {"Attr5 16", [](Cas2Record& e) { e.Attr5 = 16; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr5, 1); }},
      {"Attr8 '7'", [](Cas2Record& e) { e.Attr8 = '7'; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr8, 0); }},
      {"Attr10 21", [](Cas2Record& e) { e.Attr10 = 21; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr10, 0); }},
      {"Attr11 21", [](Cas2Record& e) { e.Attr11 = 21; }, [](const Cas2Record& e) { EXPECT_EQ(e.Attr11, 0); }},
      {"Value16 20001",
       [](Cas2Record& e) {
         // Three places for two remedies: the third ends the list, and the check after the repair
         // expects the end there.
         e.RemedyList = ZulAllocCas2SymptomRemed(3);
         e.RemedyList[0] = {7, 20001, 2};
         e.RemedyList[1] = {8, 20000, 255};
       },
       [](const Cas2Record& e) {
         // Asserted first, because the elements below may be read only if the list came back with
         // both remedies.
         ASSERT_EQ(ZulIsLastCas2SymptomRemed(&e.RemedyList[2]), 2);
         EXPECT_EQ(e.RemedyList[0].Remedy, 7);
         // The limit lies between the two remedies: 20001 is replaced by 444, while 20000 in the
         // next one is kept.
         EXPECT_EQ(e.RemedyList[0].Value16, 444);
         EXPECT_EQ(e.RemedyList[0].Value8, 2);
         EXPECT_EQ(e.RemedyList[1].Value16, 20000);
         EXPECT_EQ(e.RemedyList[1].Value8, 255);
       }},
  };
  // Each case is an entry of case 6, clipboard 10, from position 1 on.
  for (size_t i = 0; i < cases.size(); ++i) {
    Cas2Record e;
    ZulClearCas2(&e);
    e.CaseNumber = 6;
    // Records number the clipboards from 0 and the report from 1, so 9 is the last one, clipboard
    // 10.
    e.Clipboard = 9;
    // The position is the one part of the key that differs between these entries, and the loop
    // after the repair finds them again by it.
    e.Position = static_cast<uint16_t>(i + 1);
    e.Attr1 = 5;
    e.Attr8 = 'q';
    std::snprintf(e.Text1, sizeof e.Text1, "%s", cases[i].what);
    // Runs after the valid defaults, so that it can overwrite Attr1 or Attr8 when one of these is
    // the value under test.
    cases[i].set(e);
    AddEntry(e);
  }
  Repair();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Cas2Record e = FindEntry(6, 9, static_cast<uint16_t>(i + 1));
    // The text names the case, which proves that the entry found is the one that was spoiled.
    EXPECT_STREQ(e.Text1, cases[i].what);
    cases[i].expect(e);
  }
}

TEST_F(CasesRepairTest, AnEntriesTableThatOpensEmptyCountsAs3000) {
  fs::remove(Cases() / "repert.da2");
  fs::remove(Cases() / "repert.id2");
  // Creates an empty table with its index in place of the removed one and closes it at once, so
  // the download can open it but finds no record.
  DbCloseFile(ZulCreateCas2(kBase, 1, 1));
  Play(kit::Script());
  // The 5 headers and no entry; the assumed 3000 serves the progress display and is not part of
  // the result.
  EXPECT_EQ(RepairCasesDownload(kBase, kDump), 5);
  // 5 of 3005 stays at 0 % until the end.
  EXPECT_EQ(LinesStarting("progress: "),
            (std::vector<std::string>{"progress: Repairing the cases file ... |  | 0 %",
                                      "progress: Repairing the cases file ... |  | 100 %"}));
  EXPECT_EQ(Slurp(Cases() / "casetmp2.txt"), "");
}

TEST_F(CasesRepairTest, TheRecountReportsTheClipboardsThatChanged) {
  // Changes the stored count but no entry, so the recount has a difference to report: index 0
  // appears as clipboard 1, with 2 instead of 5.
  RewriteCase(1, [](Cas1Record& h) { h.ClipboardCounts[0] = 5; });  // holds 2
  RewriteCase(2, [](Cas1Record& h) { h.ClipboardCounts[2] = 0; });  // holds 2
  Cas2Record e;
  ZulClearCas2(&e);
  e.CaseNumber = 6;
  e.Clipboard = 10;  // no clipboard
  e.Attr8 = 'A';
  AddEntry(e);
  Repair();
  const std::vector<std::string> report = Report();
  std::vector<std::string> recount;
  for (const std::string& l : report) {
    // The prefix picks out the recount's lines: the count lines begin with "Number" and the
    // banners with "<".
    if (l.starts_with("Case ")) recount.push_back(l);
  }
  EXPECT_EQ(recount, (std::vector<std::string>{
                         "Case Anna Berg            : Clipboard  1 : Number of symptoms changed: 2 (instead of 5)",
                         "Case Marek Ostrowski      : Clipboard  3 : Number of symptoms changed: 2 (instead of 0)",
                         "Case Lena Voss            : Clipboard 11 : the symptom at position 0 counts in no clipboard",
                     }));
  EXPECT_EQ(FindCase(1).ClipboardCounts[0], 2);
  EXPECT_EQ(FindCase(2).ClipboardCounts[2], 2);
  // The entry with clipboard 10 lies past the last index, 9, and must not be added to that
  // neighbour's count.
  EXPECT_EQ(FindCase(6).ClipboardCounts[9], 1);
}

TEST_F(CasesRepairTest, AValueLongerThanItsFieldIsCutOnReloadAndNamed) {
  Play(kit::Script());
  // The halves are called separately because the dump has to be edited between them.
  const int32_t read = RepairCasesDownload(kBase, kDump);
  std::string dump = Slurp(Cases() / "casetmp1.txt");
  const std::string name = "Anna Berg";
  // Makes a name of 9 + 30 = 39 characters, longer than its field. Were the name missing from the
  // dump, replace would throw instead of letting the test pass unnoticed.
  dump.replace(dump.find(name), name.size(), name + std::string(30, '!'));
  std::ofstream(Cases() / "casetmp1.txt", std::ios::binary) << dump;
  RepairCasesUpload(kBase, kDump, read);
  // The report shows the first 20 characters of the name, 9 letters and blank plus 11 marks; the
  // stored name checked next keeps 30, so 21 marks.
  EXPECT_TRUE(ReportHas("Case Anna Berg!!!!!!!!!!! : cut to its field: Name")) << Slurp(Cases() / "caserep.txt");
  EXPECT_EQ(std::string(FindCase(1).Name), name + std::string(30 - name.size(), '!'));
}

// Each guard: the upload puts nothing over the live files, says so in the
// report and in note 9943, and the live records are as before.
TEST_F(CasesRepairTest, TheLiveFilesStayWhenTheRepairCannotBeTrusted) {
  const std::string t = std::to_string(kRepairTime);
  // Either function may be null when a case needs no preparation at that point; the loop tests
  // them before calling.
  struct Case {
    const char* what;
    std::function<void(CasesRepairTest&)> before;     // before the download
    std::function<void(CasesRepairTest&)> between;    // between download and upload
    const char* dump;
    std::vector<std::string> lines;                   // in the report
  };
  const std::vector<Case> cases = {
      {"a .da1 backup copy whose name exists",
       [t](CasesRepairTest& f) {
         fs::create_directories(f.root_ / "backup");
         // The backup does not overwrite a file of that name, and the end of the loop checks that
         // its text is still "earlier".
         std::ofstream(f.root_ / "backup" / ("repert_" + t + ".da1")) << "earlier";
       },
       nullptr, kDump,
       {"Table ..\\cases\\repert.da1 could NOT be backed up in ..\\backup\\repert_" + t + ".da1",
        "..\\cases\\repert was NOT replaced: a data file was not backed up"}},
      {"a dump that cannot be written", nullptr, nullptr, "..\\cases\\nosuch\\casetmp",
       {"Cannot create ..\\cases\\nosuch\\casetmp1.txt", "Cannot create ..\\cases\\nosuch\\casetmp2.txt",
        "..\\cases\\repert was NOT replaced: the download did not write both dumps whole"}},
      {"a stale dump of an earlier repair",
       [](CasesRepairTest& f) {
         // Text left on disk from another run: an upload that relied on the files' presence alone
         // would load it in place of the live records.
         std::ofstream(f.Cases() / "casetmp1.txt") << "Stale|1|0|0|0|0|0|0|0|0|0|0|0|0|||||||||||\n";
         std::ofstream(f.Cases() / "casetmp2.txt") << "";
         // The download cannot write file 2: the data file is away.
         fs::rename(f.Cases() / "repert.da2", f.root_ / "away.da2");
       },
       [](CasesRepairTest& f) { fs::rename(f.root_ / "away.da2", f.Cases() / "repert.da2"); }, kDump,
       {"Cannot read ..\\cases\\casetmp2.txt",
        "..\\cases\\repert was NOT replaced: the download did not write both dumps whole"}},
      {"a dump base that makes the temporary tables the cases file", nullptr, nullptr, "repert",
       {"The temporary tables ..\\cases\\repert would be the cases file itself: nothing is done"}},
      {"a bad remedy count", nullptr,
       [](CasesRepairTest& f) {
         std::string dump = Slurp(f.Cases() / "casetmp2.txt");
         // The first entry's count field (the 14th) becomes "x".
         size_t at = 0;
         // Each turn moves to just behind the next bar: after the first, at is the start of field
         // 2, after the thirteenth, the start of field 14.
         for (int bars = 0; bars < 13; ++bars) at = dump.find('|', at) + 1;
         dump.replace(at, dump.find('|', at) - at, "x");
         std::ofstream(f.Cases() / "casetmp2.txt", std::ios::binary) << dump;
       },
       kDump,
       {"..\\cases\\casetmp2.txt: record 1 cannot be read: the reading stops",
        "..\\cases\\repert was NOT replaced: the dumps did not come back whole"}},
      {"an add that fails", nullptr,
       [](CasesRepairTest& f) {
         const std::string dump = Slurp(f.Cases() / "casetmp1.txt");
         const std::string first = dump.substr(0, dump.find('\n') + 1);
         // The first header now stands in the dump twice, so the second add brings a case that the
         // new table already holds.
         std::ofstream(f.Cases() / "casetmp1.txt", std::ios::binary) << first << dump;
       },
       kDump,
       {"Case Anna Berg            : cannot be added (H-2): the reading stops",
        "..\\cases\\repert was NOT replaced: the dumps did not come back whole"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cases());
    fs::remove_all(root_ / "backup");
    // A fresh sample for each case, so that nothing a guard left behind affects the next one.
    fs::copy(fs::path(KALVANE_SAMPLE) / "cases", Cases(), fs::copy_options::recursive);
    const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
    if (c.before) c.before(*this);
    Play(kit::Script());
    const int32_t read = RepairCasesDownload(kBase, c.dump);
    if (c.between) c.between(*this);
    RepairCasesUpload(kBase, c.dump, read);
    for (const std::string& line : c.lines) EXPECT_TRUE(ReportHas(line)) << line << "\n" << Slurp(Cases() / "caserep.txt");
    EXPECT_TRUE(Has("note: ..\\cases\\repert was not replaced: its dump was not written or read back whole, or a "
                    "backup failed."))
        << Lines();
    // The comparison is with all five headers, not KeptHeaders: even the two that a completed
    // repair drops must still be there.
    EXPECT_EQ(DumpCas1(kBase), headers);
    EXPECT_EQ(DumpCas2(kBase), entries);
    // This check and the one on the backup copy are chosen by the beginning of the case's
    // description; rewording it would silently skip them.
    if (std::string(c.what).starts_with("a stale dump")) {
      // The entries table opened in neither way: the information box.
      EXPECT_TRUE(Has("system: Cannot open the table of case symptoms ..\\cases\\repert")) << Lines();
    }
    if (std::string(c.what).starts_with("a .da1")) {
      EXPECT_EQ(Slurp(root_ / "backup" / ("repert_" + t + ".da1")), "earlier");
    }
  }
}

// Nothing comes back from the batch unless it made its marker after this
// repair handed it the files.
TEST_F(CasesRepairTest, TheBatchRoadCopiesBackOnlyAfterTheMarker) {
  // What a batch that failed leaves: index files that are no index.
  const std::string spoil = "printf junk > ../cases/casedbr.id1; printf junk > ../cases/casedbr.id2; exit 1\n";
  struct Case {
    const char* what;
    std::function<void(CasesRepairTest&)> prepare;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a batch that exits without the marker", [&](CasesRepairTest& f) { f.WriteBatch(spoil); },
       "---> caserep8.bat ended without caserep.ok: nothing is copied back"},
      {"a marker and index files left behind",
       [](CasesRepairTest& f) {
         // The batch makes no marker itself, so if the old one were still there when the wait
         // begins, the repair would take the run for a success.
         f.WriteBatch("exit 1\n");
         std::ofstream(f.Program() / "caserep.ok") << "";
         std::ofstream(f.Cases() / "casedbr.id1") << "junk";
         std::ofstream(f.Cases() / "casedbr.id2") << "junk";
       },
       "---> caserep8.bat ended without caserep.ok: nothing is copied back"},
      {"no batch program", [](CasesRepairTest&) {}, "---> caserep8.bat cannot be started: nothing is copied back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cases());
    fs::remove_all(root_ / "backup");
    fs::remove(Program() / "caserep8.bat");
    // Batch program and marker are removed before each case, so the case without a program really
    // has none and the last check starts from a known state.
    fs::remove(Program() / "caserep.ok");
    fs::copy(fs::path(KALVANE_SAMPLE) / "cases", Cases(), fs::copy_options::recursive);
    WriteSettings("RebuildVersion8=1\n");
    const std::vector<std::string> headers = DumpCas1(kBase), entries = DumpCas2(kBase);
    // Runs after the tables were read and the sample copied, since it may put files into the same
    // folders.
    c.prepare(*this);
    Repair();
    EXPECT_TRUE(ReportHas(c.line)) << Slurp(Cases() / "caserep.txt");
    EXPECT_FALSE(ReportHasPrefix("Re-Copy ")) << Slurp(Cases() / "caserep.txt");
    // The indexes were not replaced by the junk: the counts after the
    // rebuild phase are taken, and the repair went on to its end.
    EXPECT_TRUE(ReportHas("Number of records after rebuild:"));
    // The live index files are still the sample's own, so both counts can be taken; junk copied
    // back would bring this line.
    EXPECT_FALSE(ReportHas("     Cannot count cases, index in corrupted"));
    // A failed batch does not end the repair: the download and upload still run on the untouched
    // tables and drop the two unwanted headers.
    EXPECT_EQ(DumpCas1(kBase), KeptHeaders(headers));
    EXPECT_EQ(DumpCas2(kBase), entries);
    for (const char* file : {"casedbr.da1", "casedbr.id1", "casedbr.da2", "casedbr.id2"}) {
      EXPECT_FALSE(fs::exists(Cases() / file)) << file;
    }
    // Holds for the case with a leftover marker because BatchRebuild deletes it before starting
    // the batch, and none of these batches makes a new one.
    EXPECT_FALSE(fs::exists(Program() / "caserep.ok"));
  }
}

}  // namespace
