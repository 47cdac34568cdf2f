/*
 * Checks the note, link, view and At record kinds and the table resources at two levels. The
 * RepertoryCodecs tests work in memory: RoundTrip sends a record through pack and unpack, then
 * through the text line, and hands back the packed bytes so that sizes and offsets can be checked.
 * The RepertoryTables tests write tables into a temporary folder and walk them by key, some after
 * a close and rebuild. Finds there use one record both as search key and as result, so a test
 * fills in the key fields before the first find.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "repertory_records.h"
#include "table.h"
#include "test_kind.h"

namespace {

// Packs, unpacks and goes through the text form; answers the packed bytes.
template <class Record>
std::string RoundTrip(const ZulRecordKind& kind, const Record& r) {
  std::string bytes, line, error;
  kind.pack(&r, bytes);
  // Left uninitialised on purpose: memcmp also covers padding and the bytes behind a text's NUL,
  // so unpack must set the whole record. For the same reason r has to start out zeroed.
  Record back;
  EXPECT_TRUE(kind.unpack({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &back));
  EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
  kind.toLine(&r, line);
  Record fromLine;
  EXPECT_TRUE(kind.fromLine(line, &fromLine, error)) << error;
  EXPECT_EQ(memcmp(&fromLine, &r, sizeof r), 0);
  return bytes;
}

// Position, degree and the second text are fixed; the size checks below count on the 6 characters
// of "zweite".
NoteRecord Note(uint32_t number, uint16_t remedy, uint16_t author, uint8_t type, const char* text) {
  NoteRecord n{};
  n.Number = number;
  n.Position = 2;
  n.Remedy = remedy;
  n.Degree = 3;
  n.Author = author;
  n.Type = type;
  strcpy(n.Text1, text);
  strcpy(n.Text2, "zweite");
  return n;
}

// Two links made with the same number differ in their file name alone.
LinkRecord Link(uint32_t number, const char* file) {
  LinkRecord l{};
  l.Number = number;
  l.Position = 1;
  l.Remedy = 12;
  l.Degree = 2;
  l.Author = 5;
  l.Type = 3;
  strcpy(l.Description, "picture");
  strcpy(l.FileName, file);
  return l;
}

TEST(RepertoryCodecs, PackAtTheirOffsetsAndRoundTrip) {
  NoteRecord note = Note(0x01020304, 0x0506, 7, 3, "line\nwith\ttab");
  std::string bytes = RoundTrip(ZulNoteKind(), note);
  // Both texts are packed without a NUL: 28 + 13 + 6 = 47 bytes here.
  ASSERT_EQ(bytes.size(), 28u + strlen(note.Text1) + 6);
  // Numbers are stored low byte first, so 0x01020304 begins with 0x04.
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[10], 0x06);
  EXPECT_EQ(bytes[12], 3);
  EXPECT_EQ(bytes[14], 7);
  EXPECT_EQ(bytes[16], 3);
  EXPECT_EQ(static_cast<size_t>(bytes[20]), strlen(note.Text1));
  // Fills 8192 bytes; the last one keeps its zero from Note and ends the text.
  memset(note.Text1, 'a', kNoteTextSize - 1);  // a note text at its full length
  EXPECT_EQ(RoundTrip(ZulNoteKind(), note).size(), 28u + kNoteTextSize - 1 + 6);

  LinkRecord link = Link(9, "img\\x.png");
  bytes = RoundTrip(ZulLinkKind(), link);
  ASSERT_EQ(bytes.size(), 786u);
  EXPECT_EQ(bytes[16], 3);
  EXPECT_EQ(bytes.substr(17, 8), std::string("picture\0", 8));
  // The description takes 256 bytes from offset 17, so the file name starts at 273 and its 513
  // bytes end the record at 786.
  EXPECT_EQ(bytes.substr(273, 3), "img");

  ViewRecord view{};
  view.Number = 4;
  ZulViewSetAuthor(view, 9, true);
  ZulViewSetAuthor(view, 0, true);
  // Author 984 is bit 0x80 of byte 123, well behind the first bytes of the set.
  ZulViewSetAuthor(view, 984, true);
  bytes = RoundTrip(ZulViewKind(), view);
  ASSERT_EQ(bytes.size(), 2085u);
  EXPECT_EQ(bytes[4], 4);
  EXPECT_EQ(static_cast<uint8_t>(bytes[36 + 1]), 0x40);  // author 9: byte 1, bit 0x40
  EXPECT_EQ(static_cast<uint8_t>(bytes[36]), 0x80);
  EXPECT_TRUE(ZulViewHasAuthor(view, 984));
  // Author 8 shares byte 1 with author 9 but has bit 0x80, which was not set.
  EXPECT_FALSE(ZulViewHasAuthor(view, 8));
  std::string error;
  // An author that is not a number must make the whole line fail.
  EXPECT_FALSE(ZulViewKind().fromLine("1\t3,x", &view, error));

  AtRecord at{};
  at.Number = 100;
  at.Position = 1;
  at.ParentNumber = 50;
  at.ParentPosition = 0;
  strcpy(at.Text, "Headache");
  strcpy(at.NewPath, "Head \x02 Pain");
  bytes = RoundTrip(ZulAtKind(), at);
  // The fixed part ends at 26 + 101 = 127; unlike the note texts, the path is packed with its NUL.
  EXPECT_EQ(bytes.size(), 127u + strlen(at.NewPath) + 1);
  EXPECT_EQ(bytes.substr(26, 8), "Headache");
  memset(at.NewPath, 'p', kAtPathSize - 1);
  RoundTrip(ZulAtKind(), at);
  AtRecord back;
  // bytes still holds the first At record, and 100 bytes end inside its level text.
  EXPECT_FALSE(ZulAtKind().unpack({reinterpret_cast<const uint8_t*>(bytes.data()), 100}, &back));
}

TEST(RepertoryCodecs, AtTextKeyIgnoresCaseWithAStableTieBreak) {
  // In key order: case variants next to each other, upper-case raw bytes first.
  const char* ordered[] = {"ABC", "Abc", "abc", "abd", "\xC9t\xE9", "\xE9t\xE9"};
  // Starts empty, so the first key must not be empty. The strict comparison also proves that case
  // variants get different keys; std::string compares as unsigned bytes, which puts 0xC9 behind
  // the ASCII letters.
  std::string previous;
  for (const char* text : ordered) {
    AtRecord a{};
    a.ParentNumber = 1;
    strcpy(a.Text, text);
    std::string key;
    ZulAtKind().keys[1].build(&a, key);
    EXPECT_LT(previous, key) << text;
    previous = key;
  }
}

class RepertoryTables : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the tables are closed by the time their folder goes.
  void TearDown() override { ZulCloseAllTables(); }
  TempFolder dir_;
};

TEST_F(RepertoryTables, NotesOfASymptomAndRemedyFollowEachOther) {
  ZulHandle h = ZulCreateNote((dir_ / "Note").c_str(), 0, 1);
  ASSERT_NE(h, 0u);
  // Saved out of key order, with two notes ("a" and "double") that agree in all but the text.
  for (const NoteRecord& n : {Note(10, 5, 2, 1, "b"), Note(10, 0, 0, 1, "symptom"), Note(10, 5, 1, 3, "a"),
                              Note(10, 5, 1, 3, "double"), Note(11, 5, 1, 1, "other")}) {
    ASSERT_EQ(ZulSaveNote(h, &n, kZulAdd), 0);
  }
  DbCloseFile(h);
  ASSERT_EQ(ZulRebuildNote((dir_ / "Note").c_str(), 0, 1), 0);
  h = ZulOpenNote((dir_ / "Note").c_str(), 0, 1);
  NoteRecord n;
  // The key fields left at zero sort lowest, so the search lands on the first note of remedy 5 and
  // skips the symptom's own note, whose remedy is 0.
  ZulClearNote(&n);
  n.Number = 10;
  n.Position = 2;
  n.Remedy = 5;
  std::vector<std::string> texts;
  for (int rc = ZulFindFullNote(h, &n, 0, kZulAtOrAfter); rc == 0 && n.Number == 10 && n.Remedy == 5;
       rc = ZulFindFullNote(h, &n, 0, kZulNext)) {
    texts.push_back(n.Text1);
  }
  // Author 1 precedes author 2 although its type is higher, and the two equal keys keep the order
  // in which they were saved, even after the rebuild.
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "double", "b"}));
  // A rewrite of the text while walking key 1 keeps the walk going.
  int count = 0;
  for (int rc = ZulFindFullNote(h, &n, 1, kZulFirst); rc == 0; rc = ZulFindFullNote(h, &n, 1, kZulNext)) {
    strcat(n.Text1, "!");
    ASSERT_EQ(ZulSaveNote(h, &n, kZulRewrite), 0);
    ++count;
  }
  // A walk that lost its place through the longer text would give another count than the five
  // notes saved.
  EXPECT_EQ(count, 5);
}

TEST_F(RepertoryTables, ASecondLinkOfTheSameKeyIsAccepted) {
  ZulHandle h = ZulCreateLink((dir_ / "Link").c_str(), 0, 1);
  const LinkRecord first = Link(3, "one.png"), second = Link(3, "two.png");
  ASSERT_EQ(ZulSaveLink(h, &first, kZulAdd), 0);
  ASSERT_EQ(ZulSaveLink(h, &second, kZulAdd), 0);
  LinkRecord l = first;
  // Emptied so that the name compared below can only come from the table.
  l.FileName[0] = '\0';
  ASSERT_EQ(ZulFindFullLink(h, &l, 0, kZulAtOrAfter), 0);
  EXPECT_STREQ(l.FileName, "one.png");
  ASSERT_EQ(ZulFindFullLink(h, &l, 0, kZulNext), 0);
  EXPECT_STREQ(l.FileName, "two.png");
  // Delete takes no record; it acts on the one the last find reached.
  ASSERT_EQ(ZulDeleteLink(h), 0);
  EXPECT_EQ(DbCountEntries(h), 1);
}

TEST_F(RepertoryTables, ViewsInOrderAndAtNodesByText) {
  ZulHandle views = ZulCreateView((dir_ / "View").c_str(), 0, 1);
  for (uint8_t number : {3, 1, 2}) {
    ViewRecord v{};
    v.Number = number;
    ASSERT_EQ(ZulSaveView(views, &v, kZulAdd), 0);
  }
  ViewRecord v{};
  v.Number = 2;
  EXPECT_EQ(ZulSaveView(views, &v, kZulAdd), kZulDuplicateKey);
  std::vector<int> order;
  // Key 1 gives the views by number, whatever order they were saved in.
  for (int rc = ZulFindFullView(views, &v, 1, kZulFirst); rc == 0; rc = ZulFindFullView(views, &v, 1, kZulNext)) {
    order.push_back(v.Number);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  ZulHandle at = ZulCreateAt((dir_ / "At").c_str(), 0, 1);
  const char* texts[] = {"fever", "Cold", "cold"};
  for (uint32_t i = 0; i < 3; ++i) {
    AtRecord a{};
    // "fever" becomes 20, "Cold" 21 and "cold" 22.
    a.Number = 20 + i;
    a.ParentNumber = 7;
    strcpy(a.Text, texts[i]);
    strcpy(a.NewPath, i == 0 ? "<deleted>" : "Chill");
    ASSERT_EQ(ZulSaveAt(at, &a, kZulAdd), 0);
  }
  AtRecord a;
  ZulClearAt(&a);
  a.ParentNumber = 7;
  // Apart from case this equals both "Cold" and "cold", and its raw bytes sort before theirs, so
  // the search stops at 21, then 22, and "fever" follows.
  strcpy(a.Text, "COLD");
  ASSERT_EQ(ZulFindFullAtByText(at, &a, kZulAtOrAfter), 0);
  EXPECT_EQ(a.Number, 21u);
  ASSERT_EQ(ZulFindFullAtByText(at, &a, kZulNext), 0);
  EXPECT_EQ(a.Number, 22u);
  ASSERT_EQ(ZulFindFullAtByText(at, &a, kZulNext), 0);
  EXPECT_STREQ(a.NewPath, "<deleted>");
  ZulClearAt(&a);
  a.Number = 21;
  ASSERT_EQ(ZulFindFullAt(at, &a, 0, kZulEqual), 0);
  EXPECT_STREQ(a.Text, "Cold");
  // The handle is open but belongs to a view table, so the typed At call must refuse it.
  EXPECT_EQ(ZulFindFullAt(views, &a, 0, kZulFirst), kZulBadHandle);
}

// Length leaves out the NUL; text must be shorter than 256 characters.
ResourceRecord Resource(uint32_t id, uint32_t subId, const char* text) {
  ResourceRecord r{};
  r.Id = id;
  r.SubId = subId;
  r.Length = static_cast<uint32_t>(strlen(text));
  strcpy(r.Text, text);
  return r;
}

TEST_F(RepertoryTables, ResourcesAddUpdateAndSurviveReopenAndRebuild) {
  const std::string base = dir_ / "Note";
  ZulHandle h = ZulCreateNote(base.c_str(), 0, 1);
  ResourceRecord r = Resource(69452, 1, "");
  EXPECT_EQ(DbGetResource(h, &r, &r, 2), kZulEndOfTable);  // none yet
  EXPECT_EQ(DbUpdateResource(h, &r), kZulEndOfTable);

  const ResourceRecord counter = Resource(69452, 1, "1"), other = Resource(65537, 2, "x");
  ASSERT_EQ(DbAddResource(h, &counter), 0);
  ASSERT_EQ(DbAddResource(h, &other), 0);
  EXPECT_EQ(DbAddResource(h, &counter), kZulDuplicateKey);
  // Longer than the stored "1", so the update has to replace the length as well as the text.
  const ResourceRecord raised = Resource(69452, 1, "12");
  ASSERT_EQ(DbUpdateResource(h, &raised), 0);
  const NoteRecord n = Note(1, 0, 0, 1, "note");
  ASSERT_EQ(ZulSaveNote(h, &n, kZulAdd), 0);
  DbCloseFile(h);
  ZulCloseAllTables();

  // The rebuild must carry the resources over along with the records.
  ASSERT_EQ(ZulRebuildNote(base.c_str(), 0, 1), 0);
  h = ZulOpenNote(base.c_str(), 0, 1);
  ASSERT_NE(h, 0u);
  ResourceRecord got{};
  const ResourceRecord key = Resource(69452, 1, "");
  ASSERT_EQ(DbGetResource(h, &key, &got, 2), 0);
  EXPECT_EQ(got.Length, 2u);
  EXPECT_STREQ(got.Text, "12");
  ResourceRecord same = Resource(65537, 2, "");
  ASSERT_EQ(DbGetResource(h, &same, &same, 2), 0);
  EXPECT_STREQ(same.Text, "x");
  // Id 65537 exists with sub-id 2 only; both parts have to match.
  ResourceRecord missing = Resource(65537, 3, "");
  EXPECT_EQ(DbGetResource(h, &missing, &missing, 2), kZulEndOfTable);
  EXPECT_EQ(ZulCheckTable(ZulNoteKind(), base.c_str()), 0);  // the resources are not records
  EXPECT_EQ(DbCountEntries(h), 1);
  EXPECT_EQ(DbGetResource(0, &key, &got, 2), kZulBadHandle);
}

}  // namespace
