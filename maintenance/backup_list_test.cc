// The copy list's lines for a backup, a restore and the backup before an
// update run, as tables of cases; the top folder and the parent-folder
// rule; the time-stamped folder name; the listing of backup folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup.h"
#include "kit.h"
#include "run_options.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Compares copy lines, stamped names and folder listings with expected text written out in full,
// so a change of order, letter case or line end shows up. L builds the expected "source|target"
// line on its own, without the helper of the code under test. The copy line tests are pure text
// work: they start from the places of one made-up installation, alter what a case needs, and ask
// for the lines in one direction or both. The listing tests need real folders, so their fixture
// points the global BackupBaseFolder at a temporary one and puts it back afterwards.
std::string L(const std::string& source, const std::string& target) { return source + "|" + target + "\r\n"; }

TEST(BackupFolders, TopFolderAndParentRule) {
  // The search runs back from the end and cuts at the first backslash it meets, so "\bin" goes and
  // the rest stays.
  EXPECT_EQ(BackupTopFolder("\\x\\kalvane\\bin"), "\\x\\kalvane");
  EXPECT_EQ(BackupTopFolder("\\x"), "");  // the first character is not searched
  EXPECT_EQ(BackupTopFolder("bin"), "");
  // The top folder already is the parent of the program folder, so the two dots are simply
  // replaced by it: "\x" and "\log" make "\x\log".
  EXPECT_EQ(BackupParentRule("\\x", "..\\log"), "\\x\\log");
  EXPECT_EQ(BackupParentRule("\\x", "\\var\\log"), "\\var\\log");
  EXPECT_EQ(BackupParentRule("\\x", "log"), "log");
}

// X\Bin is the program folder, so T is X.
BackupPlaces Places() {
  BackupPlaces p;
  p.top = "\\X";
  p.backup = "\\X\\BACKUP\\20251219_135509";
  // The repertory folder carries a trailing backslash and the other places do not. The line
  // builder relies on this: it puts "*.*" directly after the repertory folder but "\*.*" after the
  // log folder.
  p.repertory = "..\\data\\rep\\";
  p.logDir = "..\\log";
  // This is a folder and a table name without extension. A backup cuts it to "..\cases" and takes
  // the whole folder, while a restore keeps "repert" and adds ".*".
  p.casesBase = "..\\cases\\repert";
  p.patientBase = "..\\patient\\pati";
  p.plotrixDir = "..\\plotrix";
  return p;
}

struct CategoryCase {
  const char* what;
  // A pointer to member lets each row name its own flag, so one loop can set any of them.
  bool BackupFlags::*flag;
  Lines backup, restore;
};

TEST(BackupCopyList, EachCategoryAlone) {
  const std::string b = "\\X\\BACKUP\\20251219_135509";
  // The rows must stand in the order in which BackupCopyLines tests its flags, because the
  // expected lines for all nine together are joined from them row by row.
  const CategoryCase cases[] = {
      {"repertory", &BackupFlags::repertory, {L("\\X\\data\\rep\\*.*", b + "\\rep\\*.*")},
       {L(b + "\\rep\\*.*", "\\X\\data\\rep\\*.*")}},
      {"log", &BackupFlags::log, {L("\\X\\log\\*.*", b + "\\Log\\*.*")}, {L(b + "\\Log\\*.*", "\\X\\log\\*.*")}},
      {"keynotes", &BackupFlags::keynotes, {L("\\X\\data\\keynotes\\*.*", b + "\\Keynotes\\*.*")},
       {L(b + "\\Keynotes\\*.*", "\\X\\data\\keynotes\\*.*")}},
      // A restore puts back the configured file's tables only.
      {"cases", &BackupFlags::cases, {L("\\X\\cases\\*.*", b + "\\Cases\\*.*")},
       {L(b + "\\Cases\\repert.*", "\\X\\cases\\repert.*")}},
      {"patient", &BackupFlags::patient, {L("\\X\\patient\\*.*", b + "\\Patient\\*.*")},
       {L(b + "\\Patient\\pati.*", "\\X\\patient\\pati.*")}},
      {"plotrix", &BackupFlags::plotrix, {L("\\X\\plotrix\\FilePati\\*.*", b + "\\Plotrix\\*.*")},
       {L(b + "\\Plotrix\\*.*", "\\X\\plotrix\\FilePati\\*.*")}},
      {"system", &BackupFlags::system, {L("\\X\\System\\*.*", b + "\\System\\*.*")},
       {L(b + "\\System\\*.*", "\\X\\System\\*.*")}},
      {"bin", &BackupFlags::bin, {L("\\X\\Bin\\*.*", b + "\\Bin\\*.*")}, {L(b + "\\Bin\\*.*", "\\X\\Bin\\*.*")}},
      {"freenotes", &BackupFlags::freenotes, {L("\\X\\Freenotes\\*.*", b + "\\Freenotes\\*.*")},
       {L(b + "\\Freenotes\\*.*", "\\X\\Freenotes\\*.*")}},
  };
  BackupFlags all;
  Lines allBackup, allRestore;
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    BackupFlags one;
    // The flag is set alone in one for this row's check and added to all for the check after the
    // loop.
    one.*c.flag = true;
    all.*c.flag = true;
    EXPECT_EQ(BackupCopyLines(CopyDirection::Backup, one, Places()), c.backup);
    EXPECT_EQ(BackupCopyLines(CopyDirection::Restore, one, Places()), c.restore);
    // Joining the single results also shows that categories do not influence each other: the full
    // list is exactly their lines, one after another.
    allBackup.insert(allBackup.end(), c.backup.begin(), c.backup.end());
    allRestore.insert(allRestore.end(), c.restore.begin(), c.restore.end());
  }
  // All nine together, in the category order.
  EXPECT_EQ(BackupCopyLines(CopyDirection::Backup, all, Places()), allBackup);
  EXPECT_EQ(BackupCopyLines(CopyDirection::Restore, all, Places()), allRestore);
  // With no flag set the list is empty, not a list with blank lines.
  EXPECT_TRUE(BackupCopyLines(CopyDirection::Backup, BackupFlags{}, Places()).empty());
}

TEST(BackupCopyList, ConfiguredFoldersRelativeAndAbsolute) {
  struct Case {
    const char* logDir;
    const char* cases;
    std::string logSource, casesSource, casesRestoreTarget;
  };
  // The three rows take the different ways through the parent rule: ".." replaced by the top
  // folder, an absolute path kept, and a bare name kept. For "mine" there is no backslash to cut
  // at, so the backup treats the name itself as the folder and gives "mine\*.*".
  const Case cases[] = {
      {"..\\log", "..\\cases\\repert", "\\X\\log\\*.*", "\\X\\cases\\*.*", "\\X\\cases\\repert.*"},
      {"\\srv\\logs", "\\srv\\cases\\mine", "\\srv\\logs\\*.*", "\\srv\\cases\\*.*", "\\srv\\cases\\mine.*"},
      // A relative path without ".." stays for the backup program to take
      // from its working folder.
      {"logs", "mine", "logs\\*.*", "mine\\*.*", "mine.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logDir);
    BackupPlaces p = Places();
    p.logDir = c.logDir;
    p.casesBase = c.cases;
    BackupFlags f;
    // The log comes before the cases in the category order, so index 0 is the log line and index 1
    // the cases line.
    f.log = f.cases = true;
    const Lines backup = BackupCopyLines(CopyDirection::Backup, f, p);
    // A fatal check, since the next lines index into the result.
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[0], L(c.logSource, p.backup + "\\Log\\*.*"));
    EXPECT_EQ(backup[1], L(c.casesSource, p.backup + "\\Cases\\*.*"));
    const Lines restore = BackupCopyLines(CopyDirection::Restore, f, p);
    ASSERT_EQ(restore.size(), 2u);
    // For a name without a backslash rfind gives npos, and npos + 1 wraps to 0, so substr keeps
    // the whole of "mine". For "..\cases\repert" it leaves "repert".
    const std::string name = std::string(c.cases).substr(std::string(c.cases).rfind('\\') + 1);
    EXPECT_EQ(restore[1], L(p.backup + "\\Cases\\" + name + ".*", c.casesRestoreTarget));
  }
}

TEST(BackupCopyList, NoRepertoryOpenWritesNoRepertoryLine) {
  BackupPlaces p = Places();
  // The repertory flag stays set below, so it is the missing folder alone that must suppress the
  // line.
  p.repertory.clear();
  BackupFlags f;
  f.repertory = f.log = true;
  for (CopyDirection d : {CopyDirection::Backup, CopyDirection::Restore}) {
    const Lines lines = BackupCopyLines(d, f, p);
    ASSERT_EQ(lines.size(), 1u);
    // The one line left is the log's: "\Log\" is on its saved side, which is the target in a
    // backup and the source in a restore.
    EXPECT_NE(lines[0].find("Log"), std::string::npos);
  }
}

TEST(BackupCopyList, TheConceptsTwinChangesTheRepertoryFolderNameOnly) {
  struct Case {
    const char* what;
    std::string top, backup, repertory;
    Lines backupLines, restoreLines;
  };
  // A twin line follows when the last folder name holds "velm" in any letter case. "VelMar\" is
  // lowered to "velmar\" and its first "velm" becomes "cpts", giving "cptsar\". Both sides of the
  // twin line are lower-cased throughout, while the repertory's own line before it keeps its
  // letters.
  const Case cases[] = {
      {"no velm anywhere", "\\X", "\\X\\BACKUP\\1", "..\\data\\rep\\", {L("\\X\\data\\rep\\*.*", "\\X\\BACKUP\\1\\rep\\*.*")},
       {L("\\X\\BACKUP\\1\\rep\\*.*", "\\X\\data\\rep\\*.*")}},
      {"velm in the repertory folder, any case",
       "\\X",
       "\\X\\BACKUP\\1",
       "..\\data\\VelMar\\",
       {L("\\X\\data\\VelMar\\*.*", "\\X\\BACKUP\\1\\VelMar\\*.*"), L("\\x\\data\\cptsar\\*.*", "\\x\\backup\\1\\cptsar\\*.*")},
       {L("\\X\\BACKUP\\1\\VelMar\\*.*", "\\X\\data\\VelMar\\*.*"), L("\\x\\backup\\1\\cptsar\\*.*", "\\x\\data\\cptsar\\*.*")}},
      // The top and backup folders keep their own "velm".
      {"velm in the top folder too",
       "\\velmhome",
       "\\velmhome\\BACKUP\\1",
       "..\\data\\velmar\\",
       {L("\\velmhome\\data\\velmar\\*.*", "\\velmhome\\BACKUP\\1\\velmar\\*.*"),
        L("\\velmhome\\data\\cptsar\\*.*", "\\velmhome\\backup\\1\\cptsar\\*.*")},
       {L("\\velmhome\\BACKUP\\1\\velmar\\*.*", "\\velmhome\\data\\velmar\\*.*"),
        L("\\velmhome\\backup\\1\\cptsar\\*.*", "\\velmhome\\data\\cptsar\\*.*")}},
      {"velm in the top folder only", "\\velmhome", "\\velmhome\\BACKUP\\1", "..\\data\\rep\\",
       {L("\\velmhome\\data\\rep\\*.*", "\\velmhome\\BACKUP\\1\\rep\\*.*")},
       {L("\\velmhome\\BACKUP\\1\\rep\\*.*", "\\velmhome\\data\\rep\\*.*")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupPlaces p = Places();
    p.top = c.top;
    p.backup = c.backup;
    // The repertory sits in the last folder of this path; "data" before it belongs to the head,
    // which is lower-cased in the twin but not renamed.
    p.repertory = c.repertory;
    BackupFlags f;
    f.repertory = true;
    EXPECT_EQ(BackupCopyLines(CopyDirection::Backup, f, p), c.backupLines);
    EXPECT_EQ(BackupCopyLines(CopyDirection::Restore, f, p), c.restoreLines);
  }
}

// The order is fixed: the repertory, then the log named by the run, then the log named by the
// abbreviation.
TEST(PreUpdateCopyList, LinesOfEachOption) {
  PreUpdatePlaces p;
  p.top = "\\X";
  p.backup = "\\X\\BACKUP\\1";
  p.repertory = "..\\data\\velmar\\";
  p.abbrev = "VEL";
  // This path skips the parent rule on its source side, and just its last name, "kent", goes into
  // the target. The log folder does pass through the rule, so the second log line starts at
  // "\X\log".
  p.currentLog = "..\\other\\kent";
  p.logDir = "..\\log";
  const std::string repertory = L("\\X\\data\\velmar\\*.*", "\\X\\BACKUP\\1\\velmar\\*.*");
  // The log about to run is written as the run names it, ".." and all.
  const Lines log = {L("..\\other\\kent.*", "\\X\\BACKUP\\1\\Log\\kent.*"),
                     L("\\X\\log\\VEL.*", "\\X\\BACKUP\\1\\Log\\VEL.*")};
  EXPECT_TRUE(PreUpdateCopyLines(false, false, p).empty());
  // No concepts twin here.
  EXPECT_EQ(PreUpdateCopyLines(true, false, p), Lines{repertory});
  EXPECT_EQ(PreUpdateCopyLines(false, true, p), log);
  // Both options together give the same three lines as each alone, with the repertory first.
  EXPECT_EQ(PreUpdateCopyLines(true, true, p), (Lines{repertory, log[0], log[1]}));
}

TEST(TimeStampedBackupDir, TheBaseStaysAsConfigured) {
  // Two of the bases hold '-' and one holds ':', characters that are erased from the stamp.
  // Erasing them from the whole name would turn "C:\a-b" into a different folder.
  for (const std::string base : {"\\X\\BACKUP", "\\home\\my-files\\back-up", "C:\\a-b"}) {
    SCOPED_TRACE(base);
    const std::string name = TimeStampedBackupDir(base);
    // One backslash, eight date digits, an underscore and six time digits: the nine characters of
    // "\X\BACKUP" grow to 25. The check is fatal because the code below cuts the name at these
    // positions.
    ASSERT_EQ(name.size(), base.size() + 1 + 8 + 1 + 6) << name;
    EXPECT_EQ(name.substr(0, base.size() + 1), base + "\\");
    const std::string stamp = name.substr(base.size() + 1);
    for (size_t i = 0; i < stamp.size(); ++i) {
      // Position 8 is the first after the date digits, where the underscore parts them from the
      // time.
      if (i == 8) {
        EXPECT_EQ(stamp[i], '_');
      } else {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
      }
    }
    // MakeTimeStampedDirName is not told the buffer's size and writes up to 256 bytes with the
    // ending zero, so a caller has to provide that much.
    char out[256];
    MakeTimeStampedDirName(base.c_str(), out);
    // The base alone is compared, as the clock may have moved on since the first call.
    EXPECT_EQ(std::string(out).substr(0, base.size() + 1), base + "\\");
  }
}

// Gives each test an empty backup base on disk and a small dialog whose one control receives the
// listing. FillBackupDirList takes its folder from the global BackupBaseFolder, so that has to be
// changed before the fill and restored later.
class FillBackupDirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "backupdirs_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the name of the
    // folder it created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Saved before the new base is written over it below.
    std::snprintf(saved_, sizeof saved_, "%s", BackupBaseFolder);
    // The base in the stored form.
    std::string stored = root_.string();
    // The expected lines are built from this backslash form, because FillBackupDirList puts the
    // base in front of each name as it is stored.
    for (char& c : stored) c = c == '/' ? '\\' : c;
    base_ = stored;
    std::snprintf(BackupBaseFolder, sizeof BackupBaseFolder, "%s", base_.c_str());
    // The list is sorted, so the expected lines do not depend on the order in which the search
    // finds the folders.
    xvt_res_register_dialog({900, W_DIALOG, "t", 0, 0, 100, 100, 0, {{1, WC_LISTEDIT, "", 0, 0, 50, 50, CTL_FLAG_SORTED}}});
  }
  void TearDown() override {
    std::snprintf(BackupBaseFolder, sizeof BackupBaseFolder, "%s", saved_);
    fs::remove_all(root_);
  }
  // The combo's lines and text after a fill.
  std::pair<Lines, std::string> Fill() {
    Lines lines;
    std::string text;
    kit::Script script;
    // The fill runs as an action of the open dialog because it needs a live list window. The
    // results are copied into strings there, as the control is gone once the dialog closes.
    script.Dialog(900, {{kit::DialogAction::Call, 0, "", 0,
                         [&](WINDOW win) {
                           WINDOW list = xvt_win_get_ctl(win, 1);
                           FillBackupDirList(list);
                           char buf[300];
                           for (int i = 0; i < xvt_list_count_all(list); ++i) {
                             lines.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
                           }
                           text = xvt_vobj_get_title(list, buf, sizeof buf);
                         }},
                        {kit::DialogAction::Close}});
    // The toolkit's report lines are dropped; these tests look at the list alone.
    kit::UseHeadless(std::move(script), [](const std::string&) {});
    // Destroying the window on the close request ends the modal call, and with it the wait for the
    // results.
    xvt_dlg_create_res(WD_MODAL, 900, EM_ALL, [](WINDOW w, EVENT* ev) -> long {
      if (ev->type == E_CLOSE) xvt_vobj_destroy(w);
      return 0;
    }, 0);
    return {lines, text};
  }
  // root_ is the folder in the system's own form for file calls, while base_ is the same folder
  // with backslashes for comparing listings.
  fs::path root_;
  std::string base_;
  char saved_[kRunPathRoom];
};

// Files and names beginning with '.' are left out.
TEST_F(FillBackupDirListTest, PlainFoldersOnly) {
  for (const char* folder : {"20251219_135509", "20251218_090000", ".hidden"}) {
    fs::create_directory(root_ / folder);
  }
  // This name is later than both folders, so a file let through by mistake would add a third line.
  std::ofstream(root_ / "20251220_000000") << "a file";
  const auto [lines, text] = Fill();
  EXPECT_EQ(lines, (Lines{base_ + "\\20251218_090000", base_ + "\\20251219_135509"}));
  // The last one added, in the search's order.
  EXPECT_EQ(text, base_ + "\\20251219_135509");
}

// The file is found by the search but is no folder, so nothing is added and the title keeps its
// starting value, the search pattern.
TEST_F(FillBackupDirListTest, NoneFoundShowsThePattern) {
  std::ofstream(root_ / "backup.txt") << "x";
  const auto [lines, text] = Fill();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(text, base_ + "\\*.*");
}

}  // namespace
