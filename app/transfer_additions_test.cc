// The transfer of additions end to end: the sample's VEL90 log carried
// into SVEL92 through dialog 110 of the Update menu, on a copy of the
// sample installation, and what it changed read back with zultool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_run_test_util.h"

namespace fs = std::filesystem;

namespace {

using program_run::ProgramRun;
using program_run::Slurp;
using program_run::T;
using program_run::Changes;
using program_run::Diff;
using program_run::Sorted;
using program_run::RecordNumbers;

// Gives the test a private copy of the sample installation, so the program can rewrite tables and
// logs in place while KALVANE_SAMPLE stays as it is. SetUp and TearDown both delete the copy: the
// first in case an earlier run ended without its TearDown, the second after passing and failing
// tests alike.
class TransferAdditions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run side by side in separate directories. The
    // test's name is not part of the path, so tests of this fixture within one process use the
    // same directory in turn.
    root_ = fs::temp_directory_path() / ("kalvane_transfer_" + std::to_string(getpid()));
    fs::remove_all(root_);
    // Without an overwrite option fs::copy throws on a file that already exists, so the removal
    // above has to come first.
    fs::copy(fs::path(KALVANE_SAMPLE), root_, fs::copy_options::recursive);
    fs::remove(root_ / "kalvane" / "kalvane");  // the program runs from the build tree
  }
  void TearDown() override { fs::remove_all(root_); }

  // Tables are named without an extension, which is the form Dump is given below.
  fs::path Table(const char* name) const { return root_ / "data" / "vel92" / name; }
  fs::path Log(const char* name) const { return root_ / "log" / name; }

  fs::path root_;
};

// SVEL92 chosen, dialog 110 from the Update menu, VEL90 taken as the old
// repertory through its Browse, the log typed, Start; the end question
// answered No. What each record becomes is told in
// logengine/sample_at_test.cc and sample/data/at/README.txt.
TEST_F(TransferAdditions, TheVel90LogReachesSvel92AndItsOwnLog) {
  // These four dumps must be taken before the program starts, because it changes the same files in
  // place. Three of them become the old side of a Diff; the one of the own log is compared as a
  // prefix.
  const std::vector<std::string> symptomsBefore = program_run::Dump("symptom", Table("symptom"));
  const std::vector<std::string> notesBefore = program_run::Dump("note", Table("note"));
  const std::vector<std::string> ownBefore = program_run::Dump("rlog", Log("SVEL92"));
  const std::vector<std::string> extractBefore = program_run::Dump("extract", Table("extract"));

  // The script lines do not finish in the order they stand. Button 11 of dialog 110 is the Browse,
  // which brings up dialog 101 a second time; the last line answers it with entry 2, where the
  // start took entry 0. Only then do the edits after "wait" type the log's path into field 6 and
  // press Start.
  const ProgramRun run = program_run::Start(root_ / "kalvane",
                                            "dialog 101: select 5 0; press 1\n"
                                            "menu 1040\n"
                                            "dialog 110: press 11; wait; set 6 " + Log("VEL90.dat").string() +
                                                "; press 1\n"
                                            "dialog 101: select 5 2; press 1\n");
  EXPECT_EQ(run.status, 0) << run.Lines();
  EXPECT_TRUE(run.Has("dialog 110: Transfert additions")) << run.Lines();
  EXPECT_TRUE(run.Has("note: The log was applied without errors or warnings.")) << run.Lines();
  // No particular error is looked for: one line starting with "error:" fails the test, even when
  // the closing note reports success.
  EXPECT_FALSE(run.HasPrefix("error:")) << run.Lines();

  // Every record applies. Record 12 was applied, the levels it lacked
  // made; its entry comes from the step before, through which it went
  // first.
  EXPECT_EQ(RecordNumbers(Slurp(Log("VEL90.err"))), (std::vector<int>{12}));
  // The .txt file takes the records left unapplied and the .edt file the applied ones. An empty
  // list here and 1 to 18 below check the result from both sides, so a record missing from both
  // files is noticed too.
  EXPECT_EQ(RecordNumbers(Slurp(Log("VEL90.txt"))), (std::vector<int>{}));
  EXPECT_EQ(RecordNumbers(Slurp(Log("VEL90.edt"))),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));

  {
    SCOPED_TRACE("symptom");
    // The first list holds rows that are gone, the second rows that are new, so a changed row
    // stands in both, once with its old and once with its new content. Ten rows change and four
    // are only in the second list: symptoms 243 to 246, numbered in the order the log creates
    // them. Parents count their direct children in the tenth field: Mind goes from 9 to 11 for
    // "alone, when" and "Clairvoyance", while "of dreams" is counted by Clairvoyance. The ninth
    // field counts the remedies listed, as in "with fever", which goes from 3 to 4.
    EXPECT_EQ(Diff(symptomsBefore, program_run::Dump("symptom", Table("symptom"))), Sorted({{
        T("1|0|0|0|0|0|1|1|0|9|0|1|0|0|Mind|Gem\xfct|||||"),
        T("151|0|0|0|150|0|10|3|3|0|1|151|0|0|morning|morgens|||||7:1:1:1,10:3:1:1,11:1:1:1"),
        T("16|0|0|0|1|0|1|2|2|2|1|16|0|0|Delirium|Delirium|Compare: Fever - heat, with delirium|Vergleiche: Fieber - Hitze, mit Delirium|||5:4:1:1,6:2:1:1"),
        T("17|0|0|0|16|0|1|3|3|0|1|17|0|0|with fever|bei Fieber|||||1:1:1:1,5:3:1:1,6:2:1:1"),
        T("2|0|0|0|1|0|1|2|5|5|1|2|0|0|Anxiety|Angst|||See also: Mind - fear|Siehe auch: Gem\xfct - Furcht|1:3:1:1,4:4:1:1,7:2:1:1,9:2:1:1,11:1:2:1"),
        T("31|0|0|0|1|0|1|2|3|2|1|31|0|0|Sadness|Traurigkeit|||||7:2:1:1,9:2:1:1,11:3:1:1"),
        T("4|0|0|0|2|0|1|3|3|1|1|4|0|0|evening|abends|||||4:3:1:1,7:2:1:1,11:2:1:1"),
        T("40|0|0|0|39|0|2|3|1|0|1|40|0|0|from bed|aus dem Bett|||||6:3:1:1"),
        T("57|0|0|0|48|0|3|3|2|0|1|57|0|0|sun, from exposure to|durch Sonnenhitze|||||5:3:1:1,8:1:1:1"),
        T("6|0|0|0|2|0|1|3|2|1|1|6|0|0|night|nachts|||||1:3:1:1,4:4:3:1"),
    }, {
        T("1|0|0|0|0|0|1|1|0|11|0|1|0|0|Mind|Gem\xfct|||||"),
        T("1|1|0|1|1|0|1|2|0|1|0|244|0|0|Clairvoyance||||||"),
        T("1|2|0|2|1|1|1|3|1|0|1|245|0|0|of dreams||||||11:1:32770:1"),
        T("1|3|0|1|1|0|1|2|0|0|0|243|0|0|alone, when|allein|||||"),
        T("151|0|0|0|150|0|10|3|3|1|1|151|0|0|morning|morgens|||||7:1:1:1,10:3:1:1,11:1:1:1"),
        T("151|1|0|1|151|0|10|4|1|0|1|246|0|0|on waking||||||10:3:32769:1"),
        T("16|0|0|0|1|0|1|2|2|2|1|16|0|0|Delirium|Delirium|(= Compare: Head - Heat)|Vergleiche: Fieber - Hitze, mit Delirium|||5:4:1:1,6:2:1:1"),
        T("17|0|0|0|16|0|1|3|4|0|1|17|0|0|with fever|bei Fieber|||||1:1:1:1,5:3:1:1,6:2:1:1,8:2:32771:1"),
        T("2|0|0|0|1|0|1|2|6|5|1|2|0|0|Anxiety|Angst|||See also: Mind - fear|Siehe auch: Gem\xfct - Furcht|1:3:1:1,4:4:1:1,7:2:1:1,9:2:1:1,11:1:2:1,3161:2:33654:0"),
        T("31|0|0|0|1|0|1|2|3|2|1|31|0|0|Sadness|Traurigkeit|2Fear - of the||||7:2:1:1,9:2:1:1,11:3:1:1"),
        T("4|0|0|0|2|0|1|3|3|1|1|4|0|0|evening|abends|||2Fear - of the / 2Restlessness - night||4:3:1:1,7:2:1:1,11:2:1:1"),
        T("40|0|0|0|39|0|2|3|2|0|1|40|0|0|from bed|aus dem Bett|||||6:3:1:1,10:2:32769:1"),
        T("57|0|0|0|48|0|3|3|2|0|1|57|0|0|sun, from exposure to|durch Sonnenhitze|||||5:2:32769:1,8:1:1:1"),
        T("6|0|0|0|2|0|1|3|3|1|1|6|0|0|night|nachts|||||1:2:32769:1,4:4:3:1,11:2:32770:1"),
    }}));
  }
  {
    SCOPED_TRACE("note");
    // One changed note gives one row on each side. Only the English text differs; the German text
    // has to survive the change. Entry 10 of the own log, checked below, carries both English
    // wordings.
    EXPECT_EQ(Diff(notesBefore, program_run::Dump("note", Table("note"))), Sorted({{
        T("9|0|9|3|1|1|Fear of failure rather than of the exam itself.|Eher Furcht vor dem Versagen als vor der Pr\xfc" "fung selbst."),
    }, {
        T("9|0|9|3|1|1|Fear of failure, not of the exam.|Eher Furcht vor dem Versagen als vor der Pr\xfc" "fung selbst."),
    }}));
  }
  // The user's own remedy rmd1 (3161) has its first extraction chain.
  const Changes extract = Diff(extractBefore, program_run::Dump("extract", Table("extract")));
  // Only this one row is looked up and the rest of the extract changes are not compared, so other
  // differences in that table do not fail the test. The 886 in the chain is the author that entry
  // 9 of the own log names as aut886.
  EXPECT_NE(std::find(extract.added.begin(), extract.added.end(), T("3161|0|2:0:2:886:0")), extract.added.end());

  // The own log: the converted records, with the created levels before
  // the record that needed them, numbered on after the six it held.
  const std::vector<std::string> own = program_run::Dump("rlog", Log("SVEL92"));
  // This has to be an ASSERT: with fewer entries than before, the comparison and the iterator
  // arithmetic below would run past the end of the vector.
  ASSERT_GE(own.size(), ownBefore.size());
  // The transfer may only append, so the entries from before must still open the log, unchanged
  // and in the same order.
  EXPECT_TRUE(std::equal(ownBefore.begin(), ownBefore.end(), own.begin()));
  // The 18 records become 21 entries, 7 to 27, because three missing levels get entries of their
  // own: 15 and 16 for "Clairvoyance" and "of dreams", which entry 17 needs, and 20 for "on
  // waking", which entry 21 needs. Those two later entries already carry the new symptom numbers
  // 245 and 246, so a level logged after its user would break the order as well as the reference.
  EXPECT_EQ(std::vector<std::string>(own.begin() + static_cast<std::ptrdiff_t>(ownBefore.size()), own.end()),
            (std::vector<std::string>{
        T("7|1|739800|36000|57|1|0||0\\x{01}Head \\x{02} Pain \\x{02} sun, from exposure to\\x{01}Bell.\\x{01}morv\\x{01}3\\x{01}2"),
        T("8|2|739800|36060|6|1|0||0\\x{01}Mind \\x{02} Anxiety \\x{02} night\\x{01}Acon.\\x{01}morv\\x{01}3"),
        T("9|3|739800|36120|2|1|0||0\\x{01}Mind \\x{02} Anxiety\\x{01}rmd3161\\x{01}aut886\\x{01}2"),
        T("10|4|739801|36000|9|2|0||0\\x{01}Mind \\x{02} Anxiety \\x{02} before an exam\\x{01}1\\x{01}Lyc.\\x{01}morv\\x{01}3\\x{01}0\\x{01}Fear of failure rather than of the exam itself.\\x{01}Fear of failure, not of the exam."),
        T("11|5|739801|36060|4|2|0||0\\x{01}Mind \\x{02} Anxiety \\x{02} evening\\x{01}0\\x{01}\\x{01}1Mind - Fear - of the dark\\x{0A}2Restlessness - night"),
        T("12|6|739801|36120|31|2|0||0\\x{01}Mind \\x{02} Sadness\\x{01}0\\x{01}\\x{01}1Mind - Fear - of the dark"),
        T("13|6|739801|36180|16|2|0||0\\x{01}Mind \\x{02} Delirium\\x{01}0\\x{01}Compare: Fever - heat\\x{01}Compare: Head - Heat"),
        T("14|9|739802|36000|1|7|0||0\\x{01}Mind\\x{01}0\\x{01}alone, when\\x{01}1\\x{01}allein"),
        T("15|9|739802|36060|0|1|0||0\\x{01}Mind\\x{01}0\\x{01}Clairvoyance\\x{01}1\\x{01}"),
        T("16|9|739802|36060|0|1|0||0\\x{01}Mind \\x{02} Clairvoyance\\x{01}0\\x{01}of dreams\\x{01}1\\x{01}"),
        T("17|3|739802|36060|245|1|0||0\\x{01}Mind \\x{02} Clairvoyance \\x{02} of dreams\\x{01}Puls.\\x{01}hald\\x{01}1"),
        T("18|3|739802|36120|17|1|0||0\\x{01}Mind \\x{02} Delirium \\x{02} with fever\\x{01}Lach.\\x{01}quin\\x{01}2"),
        T("19|3|739802|36180|40|1|0||0\\x{01}Vertigo \\x{02} rising, on \\x{02} from bed\\x{01}Nux-v.\\x{01}morv\\x{01}2"),
        T("20|9|739803|36000|0|1|0||0\\x{01}Stomach \\x{02} Nausea \\x{02} morning\\x{01}0\\x{01}on waking\\x{01}1\\x{01}"),
        T("21|3|739803|36000|246|1|0||0\\x{01}Stomach \\x{02} Nausea \\x{02} morning \\x{02} on waking\\x{01}Nux-v.\\x{01}morv\\x{01}3"),
        T("22|3|739803|36060|6|1|0||0\\x{01}Mind \\x{02} Anxiety \\x{02} night\\x{01}Acon.\\x{01}morv\\x{01}2"),
        T("23|3|739803|36120|6|2|0||1\\x{01}Gem\xfct \\x{02} Angst \\x{02} nachts\\x{01}Puls.\\x{01}hald\\x{01}2"),
        T("24|14|739804|36000|37|1|0||0\\x{01}Vertigo\\x{01}Bry.\\x{01}morv\\x{01}3\\x{01}3\\x{01}Giddiness on turning\\x{01}..\\images\\vertigo.bmp"),
        T("25|15|739804|36060|37|1|0||0\\x{01}Vertigo\\x{01}Bry.\\x{01}morv\\x{01}3\\x{01}3\\x{01}\\x{01}"),
        T("26|16|739804|36120|0|1|0||0\\x{01}Complaints of the mind \\x{02} Low spirits\\x{01}Mind \\x{02} Anxiety"),
        T("27|17|739804|36180|0|1|0||0\\x{01}Head complaints \\x{02} Giddiness\\x{01}Vertigo"),
            }));
}

}  // namespace
