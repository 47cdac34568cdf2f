/*
 * Runs the add and delete appliers for link records against a small loaded link table and compares
 * the outcome with tables of expected results. The fixture sets the default folders and loads a
 * new table on request. Each case then applies one record and checks the verdict, the message id,
 * the record's text and the whole table contents. Write failures come from the fault hook, armed
 * after loading and disarmed before the table is read back. Two shorter tests cover the empty
 * default folder and the text of an error entry reached through the dispatch.
 */
#include "link_ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config.h"
#include "dispatch.h"
#include "fault_hook.h"
#include "remedy_ops.h"
#include "repertory_fixture_test_util.h"

namespace {

using fixture::Path;
using fixture::Record;
namespace fs = std::filesystem;

// Anxiety is symptom 2 and has no link in the loaded table; Fear is symptom 3 and owns both.
const std::string kAnxiety = Path("Mind", "Anxiety");
const std::string kFear = Path("Mind", "Fear");

// An operation-14 or -15 record: symptom, remedy, author, degree, type,
// description and file name.
RlogRecord Link(int operation, const std::string& symptom, const char* remedy, const char* author,
                const char* degree, const char* type, const std::string& description, const std::string& file) {
  // The leading "0" takes field 0, so the symptom lands in field 1 and remedy, author, degree,
  // type, description and file name in 2 to 7, the indexes the appliers read.
  return Record(operation, {"0", symptom, remedy, author, degree, type, description, file});
}

// Fear's links from testdata/link.txt, as "number:position:remedy:degree:
// author:type:description:file".
const std::vector<std::string> kFearLinks = {"3:0:0:0:0:3:Fear picture:fear.bmp",
                                             "3:0:2:2:12:1:Kent on bell:bell.avi"};

class LinkOpsTest : public fixture::Repertory {
 protected:
  void SetUp() override {
    fixture::Repertory::SetUp();
    // The folders are globals that a test may change, so they are set again before each one.
    std::snprintf(DefaultVideo, sizeof DefaultVideo, "%s", "..\\video");
    std::snprintf(DefaultSound, sizeof DefaultSound, "%s", "..\\sound");
    std::snprintf(DefaultImage, sizeof DefaultImage, "%s", "..\\photo");
  }
  // A fresh link table of its own for each case.
  ZulHandle FreshLinks(const std::string& name) {
    // base_ stays on the newest folder, because the cases build the path for the fault hook from
    // it.
    base_ = dir_ / name;
    fs::create_directories(base_);
    return ZulOpenLink(fixture::Load(base_, "link", "link.txt").c_str(), 0, 1);
  }
  // Lists the whole table in the order the search walks it, so a comparison checks order as well
  // as content. Degree ranks before author there: 3:0:2:3:7:1 comes after 3:0:2:2:12:1 although
  // author 7 is below 12.
  std::vector<std::string> Links(ZulHandle table) {
    std::vector<std::string> links;
    LinkRecord l;
    ZulClearLink(&l);
    for (int rc = ZulFindFullLink(table, &l, 0, kZulFirst); rc == 0; rc = ZulFindFullLink(table, &l, 0, kZulNext)) {
      links.push_back(std::to_string(l.Number) + ':' + std::to_string(l.Position) + ':' + std::to_string(l.Remedy) +
                      ':' + std::to_string(l.Degree) + ':' + std::to_string(l.Author) + ':' +
                      std::to_string(l.Type) + ':' + l.Description + ':' + l.FileName);
    }
    return links;
  }
  fs::path base_;
};

// Each case: one record on a fresh copy of the link table.
struct LinkCase {
  const char* name;
  RlogRecord record;
  int failingSave;  // the k-th write of the link table fails, 0 none
  // 0 also covers a delete that finds no matching link and leaves the table alone.
  int verdict;
  long message;  // of the entry written, 0 none
  // The complete table expected afterwards, in search order.
  std::vector<std::string> links;
};

TEST_F(LinkOpsTest, LinksAreAddedWithTheirFileNamesOutOfTheDefaultFolder) {
  // The new link belongs to symptom 2, so it is expected ahead of Fear's links, which have number
  // 3.
  auto added = [](const std::string& link) {
    std::vector<std::string> links = {"2:0:0:0:0:" + link};
    links.insert(links.end(), kFearLinks.begin(), kFearLinks.end());
    return links;
  };
  auto add = [](const char* type, const std::string& file) {
    return Link(14, kAnxiety, "0", "0", "0", type, "d", file);
  };
  // The longest texts that fit with their NUL are 255 characters for a description and 512 for a
  // file name. With "..\video\" in front, the 510 characters become 519, which pass only because
  // the folder is taken off before the length is checked.
  const std::string d255(255, 'd'), f512(512, 'f'), f510(510, 'f');
  const std::vector<LinkCase> cases = {
      {"in the video folder, backslash", add("1", "..\\video\\a.avi"), 0, 0, 0, added("1:d:a.avi")},
      {"in the video folder, slash", add("1", "..\\video/a.avi"), 0, 0, 0, added("1:d:a.avi")},
      {"a sound in its folder", add("2", "..\\sound\\b.wav"), 0, 0, 0, added("2:d:b.wav")},
      {"an image in its folder", add("3", "..\\photo\\c.bmp"), 0, 0, 0, added("3:d:c.bmp")},
      {"a deeper file keeps its subfolder", add("1", "..\\video\\x\\a.avi"), 0, 0, 0, added("1:d:x\\a.avi")},
      {"another type's folder", add("1", "..\\photo\\c.bmp"), 0, 0, 0, added("1:d:..\\photo\\c.bmp")},
      {"a folder the default is a prefix of", add("1", "..\\videos\\a.avi"), 0, 0, 0,
       added("1:d:..\\videos\\a.avi")},
      {"case counts", add("1", "..\\VIDEO\\a.avi"), 0, 0, 0, added("1:d:..\\VIDEO\\a.avi")},
      {"the folder alone", add("1", "..\\video"), 0, 0, 0, added("1:d:..\\video")},
      {"a type without a folder", add("4", "..\\video\\a.avi"), 0, 0, 0, added("4:d:..\\video\\a.avi")},
      {"remedy, author and degree", Link(14, kFear, "bell", "bog", "3", "1", "Bog", "b.avi"), 0, 0, 0,
       {kFearLinks[0], kFearLinks[1], "3:0:2:3:7:1:Bog:b.avi"}},
      {"an equal link is added beside the first",
       Link(14, kFear, "bell", "kent", "2", "1", "Kent on bell", "bell.avi"), 0, 0, 0,
       {kFearLinks[0], kFearLinks[1], kFearLinks[1]}},
      {"a file name of 512", add("1", f512), 0, 0, 0,
       added("1:d:" + f512)},
      {"a file name that fits once out of its folder", add("1", "..\\video\\" + f510), 0, 0, 0,
       added("1:d:" + f510)},
      {"a description of 255", Link(14, kAnxiety, "0", "0", "0", "1", d255, "a"), 0, 0, 0,
       added("1:" + d255 + ":a")},
      {"a description of 256: 9876", Link(14, kAnxiety, "0", "0", "0", "1", d255 + "d", "a"), 0, kRlogError,
       kMsgLinkTextTooLong, kFearLinks},
      {"a file name of 513: 9876", add("1", f512 + "f"), 0, kRlogError, kMsgLinkTextTooLong, kFearLinks},
      {"remedy unknown: 2736", Link(14, kFear, "xyz", "kent", "2", "1", "d", "a"), 0, kRlogError,
       kMsgRemedyUnknown, kFearLinks},
      {"author unknown: 2737", Link(14, kFear, "bell", "nobody", "2", "1", "d", "a"), 0, kRlogError,
       kMsgAuthorUnknown, kFearLinks},
      {"a degree beyond a byte: 2654", Link(14, kFear, "bell", "kent", "256", "1", "d", "a"), 0, kRlogError,
       kMsgDegreeOutOfRange, kFearLinks},
      {"symptom not found: 2628", Link(14, Path("Mind", "Joy"), "0", "0", "0", "1", "d", "a"), 0, kRlogError,
       kMsgSymptomNotFound, kFearLinks},
      {"a failed add: 3422", add("1", "a.avi"), 1, kRlogError, kMsgLinkNotAdded, kFearLinks},
  };
  int index = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZulHandle links = FreshLinks("add" + std::to_string(index++));
    ASSERT_NE(links, 0u);
    // Armed once the table is loaded and open, so the writes counted are those of the applier.
    if (c.failingSave != 0) ZulFaultFailSave(ZulLinkKind(), (base_ / "link").c_str(), c.failingSave);
    // The applier works on a copy; the case's own record stays as the reference for the text check
    // below.
    RlogRecord r = c.record;
    // Cleared first, so that 0 afterwards means no entry was written.
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(RlogAddLink(r, errors_, symptoms_, links, 0, 1), c.verdict);
    // Disarmed in every case, so that a fault that never fired cannot reach the next one.
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    // The kind is not reset between cases, so it is compared only when an entry is expected.
    if (c.message != 0) {
      EXPECT_EQ(LastRlogErrorKind, kRlogErrorKind);
    }
    EXPECT_EQ(std::string(r.Text), std::string(c.record.Text)) << "separators restored";
    EXPECT_EQ(Links(links), c.links);
    DbCloseFile(links);
  }
}

// An empty default folder strips nothing, not even a leading separator.
TEST_F(LinkOpsTest, AnEmptyDefaultFolderKeepsTheName) {
  // Every name begins with an empty folder, so without the check for one "\a.avi" would lose its
  // separator and become "a.avi".
  DefaultVideo[0] = '\0';
  for (const std::string name : {"a.avi", "\\a.avi", "/a.avi"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LinkFileName(name, 1), name);
  }
  EXPECT_EQ(LinkFileName("..\\sound\\b.wav", 2), "b.wav");
}

// The degree still decides where the search starts. Fear's bell link has degree 2: a record with
// degree 1 lands on it and deletes it, while one with degree 3 starts past it, finds nothing and
// still counts as applied.
TEST_F(LinkOpsTest, ALinkIsDeletedByItsKeyWhateverItsDegree) {
  // Description and file name stay empty because a delete does not read them.
  auto del = [](const std::string& symptom, const char* remedy, const char* degree, const char* type) {
    return Link(15, symptom, remedy, "kent", degree, type, "", "");
  };
  const std::vector<std::string> pictureOnly = {kFearLinks[0]};
  // For Anxiety the search does land on a link, Fear's first, and only the comparison of the
  // symptom number keeps it from being deleted.
  const std::vector<LinkCase> cases = {
      {"the link's own key", del(kFear, "bell", "2", "1"), 0, 0, 0, pictureOnly},
      {"a lower degree: the link after the key agrees on the rest", del(kFear, "bell", "1", "1"), 0, 0, 0,
       pictureOnly},
      {"a higher degree: the search passes the link", del(kFear, "bell", "3", "1"), 0, 0, 0, kFearLinks},
      {"another type", del(kFear, "bell", "2", "3"), 0, 0, 0, kFearLinks},
      {"a symptom without links", del(kAnxiety, "bell", "2", "1"), 0, 0, 0, kFearLinks},
      {"no remedy and no author", Link(15, kFear, "0", "0", "0", "3", "", ""), 0, 0, 0, {kFearLinks[1]}},
      {"remedy unknown: 2736", del(kFear, "xyz", "2", "1"), 0, kRlogError, kMsgRemedyUnknown, kFearLinks},
      {"a failed delete: 3425", del(kFear, "bell", "2", "1"), 1, kRlogError, kMsgLinkNotDeleted, kFearLinks},
  };
  int index = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZulHandle links = FreshLinks("delete" + std::to_string(index++));
    ASSERT_NE(links, 0u);
    if (c.failingSave != 0) ZulFaultFailSave(ZulLinkKind(), (base_ / "link").c_str(), c.failingSave);
    RlogRecord r = c.record;
    LastRlogErrorMsgId = 0;
    EXPECT_EQ(RlogDeleteLink(r, errors_, symptoms_, links, 0, 1), c.verdict);
    ZulFaultDisarm();
    EXPECT_EQ(LastRlogErrorMsgId, c.message);
    EXPECT_EQ(std::string(r.Text), std::string(c.record.Text)) << "separators restored";
    EXPECT_EQ(Links(links), c.links);
    DbCloseFile(links);
  }
}

// The error entry of a link record names its link.
TEST_F(LinkOpsTest, TheEntryShowsTheLink) {
  const ZulHandle links = FreshLinks("entry");
  // 300 characters exceed the description field, so the record is refused before the table is
  // touched, yet the entry must show the description uncut.
  RlogRecord r = Link(14, kFear, "bell", "kent", "2", "1", std::string(300, 'd'), "a.avi");
  EXPECT_EQ(ApplyRlogOperation(r, errors_, symptoms_, 0, 0, 0, 0, links, 0, 0, 0, 1, "", 0), kRlogError);
  const std::string text = ErrorText();
  EXPECT_NE(text.find("ERROR: Text too long for its field (H-0)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bell by kent degree 2\nLink 1 " + std::string(300, 'd') + " a.avi\n"), std::string::npos)
      << text;
}

}  // namespace
