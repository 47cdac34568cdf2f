/*
 * Runs operation 18 through the dispatcher and checks the verdict, the reported message, the
 * stored marks and the restored record text. One table of cases covers good fields, malformed
 * fields and a save that is made to fail.
 */
#include "mark_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "fault_hook.h"
#include "remedy_ops.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;

const std::string kFear = Path("Mind", "Fear");

using MarkOpsTest = fixture::Repertory;

TEST_F(MarkOpsTest, MarksAreTwoDigits) {
  struct Case {
    const char* marks;
    int failingSave;
    int verdict;
    long message;
    int mark1, mark2;  // Fear's afterwards
  };
  const std::vector<Case> cases = {
      {"21", 0, 0, 0, 2, 1},
      {"09", 0, 0, 0, 0, 9},
      {"2", 0, kRlogError, kMsgMarksNotDigits, 0, 0},
      {"2a", 0, kRlogError, kMsgMarksNotDigits, 0, 0},
      {"", 0, kRlogError, kMsgMarksNotDigits, 0, 0},
      {"213", 0, kRlogError, kMsgMarksNotDigits, 0, 0},  // read whole, not cut to two
      {"21", 1, kRlogError, kMsgSymptomNotSaved, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marks) + (c.failingSave ? " failed save" : ""));
    // Fear starts without marks.
    SymptomRecord fear = Symptom(3);
    // The cases share one symptom, so it is reset each time; a refused case must then leave 0 and
    // 0.
    fear.Mark1 = fear.Mark2 = 0;
    ASSERT_EQ(ZulSaveSymptom(symptoms_, &fear, kZulRewrite), 0);
    if (c.failingSave != 0) ZulFaultFailSave(ZulSymptomKind(), (dir_ / "symptom").c_str(), c.failingSave);
    const RlogRecord record = Record(18, {"0", kFear, "00", c.marks});
    // The operation works on a copy, which leaves the original text for comparison.
    RlogRecord r = record;
    // Cleared so that a message from an earlier case can't pass for this one's.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(ApplyRlogOperation(r, errors_, symptoms_, 0, 0, 0, 0, 0, 0, 0, 0, 1, "", 0), c.verdict);
    // Disarmed before the next lookups and saves.
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(std::string(r.Text), std::string(record.Text)) << "separators restored";
    fear = Symptom(3);
    EXPECT_EQ(fear.Mark1, c.mark1);
    EXPECT_EQ(fear.Mark2, c.mark2);
    EXPECT_EQ(ListOf(3), "2:2:12:0") << "the rest of the symptom stays";
  }
}

}  // namespace
