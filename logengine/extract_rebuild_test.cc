// The extraction rebuild against the chains the appliers keep, its blocks
// and their limit, and that every stop leaves the old table whole.
#include "extract_rebuild.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "engine_state.h"
#include "inverse_list.h"
#include "kit.h"
#include "progress.h"
#include "run_engine.h"
#include "table.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;

// One remedy entry of one symptom, in flat form. The same list can go to MakeSymptoms, as input of
// the rebuild, and to MakeChains, as the result to compare with.
struct Entry {
  uint32_t number;
  uint16_t position;
  uint16_t remedy;
  uint8_t degree;
  // May carry the personal bit 0x8000, which the symptom lists keep and the extraction chains
  // drop.
  uint16_t author;
  // Reaches the symptom lists only: MakeChains stores 0 instead, which is why Key has no mask.
  uint16_t mask;
};

using Key = std::tuple<uint32_t, uint16_t, uint8_t, uint16_t>;  // number, position, degree, author

// Saves inside the open group, committing when a map asks to grow.
int16_t GroupSave(const std::function<int16_t()>& save) {
  int16_t rc = save();
  // The refused record was not added. The commit empties the group's maps but leaves the group
  // open, so the caller can go on saving; a second refusal is returned to it.
  if (rc == kZulRedo) {
    ZulGroupCommit(0, 0);
    rc = save();
  }
  return rc;
}

// Gives each test its own folder with a remedy catalogue and a message table, and points the
// current catalogue at it. The symptom table and the old extraction table are left to the test.
// The helpers are public because the case lambdas below call them through a reference.
class ExtractRebuild : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/extract-rebuild-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", (dir_ / "remedy").string().c_str());
    const ZulHandle remedies = ZulCreateRemed(RemedyCatalogName, 0, 1);
    ASSERT_NE(remedies, 0u);
    // The numbers have gaps, so a remedy's number is not its place in the rebuild's array: 3161 is
    // at index 10. A search for the absent 4 lands on 5, which must not be taken for it.
    for (uint16_t n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 3161}) {
      RemedyRecord r;
      ZulClearRemed(&r);
      r.RemedyNumber = n;
      std::snprintf(r.Abbrev, sizeof r.Abbrev, "r%u", n);
      ASSERT_EQ(ZulSaveRemed(remedies, &r, kZulAdd), 0);
    }
    DbCloseFile(remedies);
    CatalogRecord& c = CurrentCatalog;
    c = CatalogRecord{};
    std::snprintf(c.Repertory.SymptomPath, 101, "%s", (dir_ / "symptom").string().c_str());
    std::snprintf(c.Repertory.ExtractPath, 101, "%s", (dir_ / "extract").string().c_str());
    // Ends in a slash because the rebuild appends the work file's name directly.
    std::snprintf(c.Repertory.Folder, 101, "%s/", dir_.string().c_str());
    const std::string messages = (dir_ / "message").string();
    const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "common" / "messages.txt";
    const std::string command = std::string(ZULTOOL_PATH) + " load message " + messages + " <" + source.string();
    // system returns a wait status, so the exit code has to be unpacked before it is compared.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    MessageTable = MsgOpen(messages.c_str(), 0, 1);
    Language = 1;
    ProgressRegisterResources();
  }
  void TearDown() override {
    DbCloseFile(MessageTable);
    MessageTable = 0;
    // Closes what a test that stopped at an ASSERT left open, before the folder goes.
    ZulCloseAllTables();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Extract() const { return CurrentCatalog.Repertory.ExtractPath; }

  // The symptom table of these entries (grouped by symptom, in any order),
  // committed with the checkpoint.
  void MakeSymptoms(const std::vector<Entry>& entries, uint32_t checkpoint = 0) {
    // Gathers the scattered entries of one symptom and sorts the symptoms by number and position.
    // Within a symptom the entries keep the order they were given in.
    std::map<std::pair<uint32_t, uint16_t>, SymptomRemedList> lists;
    for (const Entry& e : entries) {
      lists[{e.number, e.position}].push_back({e.remedy, e.degree, 0, e.author, e.mask});
    }
    const ZulHandle t = ZulCreateSymptom(CurrentCatalog.Repertory.SymptomPath, 0, 1);
    ASSERT_NE(t, 0u);
    // Everything goes through one group, because the checkpoint is given to its last commit.
    ASSERT_EQ(ZulGroupBegin(), 0);
    ASSERT_EQ(ZulGroupJoin(t), 0);
    uint32_t id = 0;
    for (auto& [key, list] : lists) {
      SymptomRecord s;
      ZulClearSymptom(&s);
      s.SymptomNumber = key.first;
      s.SymptomPosition = key.second;
      s.Level = 1;
      s.UniqueId = ++id;
      std::snprintf(s.Text1, sizeof s.Text1, "s%u", id);
      // Every walk over a remedy list stops at this mark, so a list without it would be read past
      // its end.
      list.push_back(kSymptomRemedEnd);
      s.Remeds = list;
      ASSERT_EQ(GroupSave([&] { return ZulSaveSymptom(t, &s, kZulAdd); }), 0);
    }
    ASSERT_EQ(ZulGroupCommit(checkpoint, 1), 0);
    DbCloseFile(t);
  }

  // An extraction table at base holding the entries as the appliers put
  // them, one insertion at a time.
  void MakeChains(const std::string& base, const std::vector<Entry>& entries) {
    // Inserts one entry after another in the order given, so the chains don't depend on the
    // rebuild's own code. An empty list leaves an empty table.
    const ZulHandle t = ZulCreateExtract(base.c_str(), 0, 1);
    ASSERT_NE(t, 0u);
    for (const Entry& e : entries) {
      ExtractRecord buffer;
      ZulClearExtract(&buffer);
      buffer.RemedyNumber = e.remedy;
      // Clears the personal bit, as the rebuild does when it writes its blocks.
      const ExtractSymptom entry{e.number, e.position, e.degree, static_cast<uint16_t>(e.author & 0x7FFF), 0};
      ASSERT_EQ(InverseListInsert<ExtractChain>(t, buffer, entry), 0);
    }
    DbCloseFile(t);
  }

  // Per remedy, its entries in chain order.
  std::map<uint16_t, std::vector<Key>> Chains(const std::string& base) {
    // The table is read in key order, so the continuation records of a remedy follow one another
    // and appending their entries yields the whole chain.
    std::map<uint16_t, std::vector<Key>> chains;
    const ZulHandle t = ZulOpenExtract(base.c_str(), 0, 1);
    EXPECT_NE(t, 0u) << KovraError;
    ExtractRecord r;
    ZulClearExtract(&r);
    for (int rc = ZulFindFullExtract(t, &r, 0, kZulFirst, nullptr); rc == 0;
         rc = ZulFindFullExtract(t, &r, 0, kZulNext, nullptr)) {
      for (int i = 0; ZulIsLastExtractSymptom(&r.Symptoms[i]) == 1; ++i) {
        const ExtractSymptom& e = r.Symptoms[i];
        chains[r.RemedyNumber].emplace_back(e.SymptomNumber, e.SymptomPosition, e.Degree, e.AuthorNumber);
      }
    }
    DbCloseFile(t);
    return chains;
  }

  // Every record of the table: remedy, continuation, entry count.
  std::string Dump(const std::string& base) {
    // Makes two states of a table comparable as strings: "8/0:1,7" is remedy 8, continuation 0,
    // one entry, symptom 7. Degrees, authors and masks are not part of it.
    std::string dump;
    const ZulHandle t = ZulOpenExtract(base.c_str(), 0, 1);
    EXPECT_NE(t, 0u) << KovraError;
    ExtractRecord r;
    ZulClearExtract(&r);
    int entries = 0;
    for (int rc = ZulFindFullExtract(t, &r, 0, kZulFirst, &entries); rc == 0;
         rc = ZulFindFullExtract(t, &r, 0, kZulNext, &entries)) {
      dump += std::to_string(r.RemedyNumber) + "/" + std::to_string(r.Continuation) + ":" + std::to_string(entries);
      for (int i = 0; i < entries; ++i) dump += "," + std::to_string(r.Symptoms[i].SymptomNumber);
      dump += "\n";
    }
    DbCloseFile(t);
    return dump;
  }

  // Runs the rebuild headless; cancel, when given, is asked at each
  // progress line with its percentage.
  std::vector<std::string> Rebuild(std::function<bool(int)> cancel = {}) {
    std::vector<std::string> notes;
    kit::UseHeadless({}, [&](const std::string& line) {
      if (line.starts_with("note: ")) notes.push_back(line.substr(6));
      if (line.starts_with("progress: ") && cancel) {
        // Takes the number before the last " %": for a line ending in "91 %" the search from end -
        // 1 skips the space before the sign and finds the one before 91.
        const size_t end = line.rfind(" %");
        const size_t start = line.rfind(' ', end - 1);
        // Clearing the flag works as a Cancel: the rebuild looks at it before the next symptom or
        // block, so the step being reported is still finished.
        if (cancel(std::stoi(line.substr(start + 1, end - start - 1)))) ProgressContinue = 0;
      }
    });
    RebuildExtractTable();
    // Checked after every run, since the window must also be closed when the rebuild stops early.
    EXPECT_EQ(ProgressWindow, NULL_WIN);
    return notes;
  }

  bool TempLeft() const {
    const std::string temp = ExtractWorkTable(Extract());
    return fs::exists(temp + ".dat") || fs::exists(temp + ".idx");
  }

  fs::path dir_;
};

// Entries in a scattered order: symptoms 1 to 400 at positions 0 and 1,
// remedies of the catalogue, personal authors, a remedy twice in one
// symptom under two authors.
std::vector<Entry> Scattered() {
  const uint16_t remedies[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 3161};
  std::vector<Entry> entries;
  // A fixed seed gives the same entries in every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped
    // before the values are reduced with %.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (uint32_t n = 1; n <= 400; ++n) {
    const uint16_t position = static_cast<uint16_t>(n % 7 == 0 ? 1 : 0);
    const int count = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < count; ++k) {
      const uint16_t remedy = remedies[next() % 11];
      // Authors 0 to 29, about a third of them with the personal bit.
      const uint16_t author = static_cast<uint16_t>((next() % 30) | (next() % 3 == 0 ? 0x8000 : 0));
      entries.push_back({n * 3, position, remedy, static_cast<uint8_t>(1 + next() % 4), author, 0xFFFF});
      if (k == 0 && n % 11 == 0) {
        // Adding 40 gives authors 40 to 69, which can't meet one of 0 to 29, so this is a second
        // entry of the same remedy under another author.
        entries.push_back({n * 3, position, remedy, 2, static_cast<uint16_t>(author + 40), 1});
      }
    }
  }
  // The appliers' order is the log's, not the symptoms'.
  for (size_t i = entries.size() - 1; i > 0; --i) std::swap(entries[i], entries[next() % (i + 1)]);
  return entries;
}

TEST_F(ExtractRebuild, GivesTheChainsTheAppliersKeep) {
  std::vector<Entry> entries = Scattered();
  MakeChains(Extract() + "_appliers", entries);
  // An entry of a remedy the catalogue lacks joins no chain.
  std::vector<Entry> listed = entries;
  // Symptoms 6 and 9 exist already (n = 2 and 3 times 3), so the two unknown remedies sit in lists
  // with valid entries, which must still be taken.
  listed.push_back({6, 0, 999, 1, 7, 0});
  listed.push_back({9, 0, 4, 1, 7, 0});
  MakeSymptoms(listed);
  MakeChains(Extract(), {{1, 0, 1, 1, 1, 0}});  // the old table
  // The orphans are only reported: the rebuild goes through and the note comes at its end.
  EXPECT_EQ(Rebuild(), std::vector<std::string>{
                           "2 remedy entries name no remedy of the catalogue and have no extraction"});
  auto rebuilt = Chains(Extract());
  auto kept = Chains(Extract() + "_appliers");
  // Must hold before the loop, where kept[remedy] would silently add an empty chain for a missing
  // remedy.
  ASSERT_EQ(rebuilt.size(), kept.size());
  for (auto& [remedy, chain] : rebuilt) {
    SCOPED_TRACE(remedy);
    // Ascending keys; entries of one symptom in either order.
    EXPECT_TRUE(std::is_sorted(chain.begin(), chain.end(), [](const Key& a, const Key& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    }));
    for (const Key& k : chain) EXPECT_EQ(std::get<3>(k) & 0x8000, 0);
    // Both sides are sorted by the whole key, because the order of entries within one symptom is
    // free.
    std::sort(chain.begin(), chain.end());
    std::sort(kept[remedy].begin(), kept[remedy].end());
    EXPECT_EQ(chain, kept[remedy]);
  }
  EXPECT_FALSE(TempLeft());
  EXPECT_TRUE(fs::exists(dir_ / "extract.bin"));
}

TEST_F(ExtractRebuild, ARemedyOf600EntriesTakesThreeRecords) {
  std::vector<Entry> entries;
  for (uint32_t n = 1; n <= 600; ++n) entries.push_back({n, 0, 5, 1, 3, 0});
  // This block is started at symptom 7, so it lies second in the work file, before 5/1 and 5/2.
  // The table must still list it last.
  entries.push_back({7, 0, 8, 4, 0x8001, 9});
  MakeSymptoms(entries);
  MakeChains(Extract(), {});
  EXPECT_TRUE(Rebuild().empty());
  const std::string dump = Dump(Extract());
  std::string expected = "5/0:255";
  for (uint32_t n = 1; n <= 255; ++n) expected += "," + std::to_string(n);
  expected += "\n5/1:255";
  for (uint32_t n = 256; n <= 510; ++n) expected += "," + std::to_string(n);
  expected += "\n5/2:90";
  for (uint32_t n = 511; n <= 600; ++n) expected += "," + std::to_string(n);
  expected += "\n8/0:1,7\n";
  EXPECT_EQ(dump, expected);
  // The entry keeps the list's view mask and loses the personal bit.
  const ZulHandle t = ZulOpenExtract(Extract().c_str(), 0, 1);
  ExtractRecord r;
  ZulClearExtract(&r);
  r.RemedyNumber = 8;
  // The cleared record has continuation 0, so the search from there finds the first record of
  // remedy 8.
  ASSERT_EQ(ZulFindFullExtract(t, &r, 0, kZulAtOrAfter, nullptr), 0);
  EXPECT_EQ(r.Symptoms[0].AuthorNumber, 1);
  EXPECT_EQ(r.Symptoms[0].Degree, 4);
  EXPECT_EQ(r.Symptoms[0].ViewMask, 9);
  DbCloseFile(t);
  // Three blocks of remedy 5 and one of remedy 8; a block takes its full 3003 bytes however few
  // entries it holds.
  EXPECT_EQ(fs::file_size(dir_ / "extract.bin"), 4u * 3003u);
}

TEST_F(ExtractRebuild, NoRemedyGivesAnEmptyIndexedTable) {
  MakeSymptoms({});
  MakeChains(Extract(), {{1, 0, 1, 1, 1, 0}});
  EXPECT_TRUE(Rebuild().empty());
  // Dump also expects the open to succeed, so the empty text stands for an empty table and not for
  // a missing one.
  EXPECT_EQ(Dump(Extract()), "");
  EXPECT_EQ(fs::file_size(dir_ / "extract.bin"), 0u);
}

TEST_F(ExtractRebuild, TakesTheSymptomTablesCheckpoint) {
  // The 7 is committed with the symptoms, read by the rebuild while that table is open, and
  // recorded again by the last commit of the new table.
  MakeSymptoms(Scattered(), 7);
  MakeChains(Extract(), {{1, 0, 1, 1, 1, 0}});
  EXPECT_EQ(Rebuild().size(), 0u);
  const ZulHandle t = ZulOpenExtract(Extract().c_str(), 0, 1);
  ASSERT_NE(t, 0u) << KovraError;
  EXPECT_EQ(ZulTableCheckpoint(t), 7u);
  DbCloseFile(t);
  // A second rebuild overwrites the work file and gives the same table.
  const std::string first = Dump(Extract());
  EXPECT_EQ(Rebuild().size(), 0u);
  EXPECT_EQ(Dump(Extract()), first);
}

// Each stop keeps the old table as it was and leaves no table beside it.
TEST_F(ExtractRebuild, StopsLeaveTheOldTableWhole) {
  struct Case {
    const char* name;
    std::function<void(ExtractRebuild&)> prepare;
    std::function<bool(int)> cancel;
    std::vector<std::string> notes;
  };
  // Odd symptoms go to remedy 1 and even ones to 89, which makes 500 entries and two blocks for
  // each.
  const auto many = [](ExtractRebuild& t) {
    std::vector<Entry> entries;
    for (uint32_t n = 1; n <= 1000; ++n) {
      entries.push_back({n, 0, static_cast<uint16_t>(n % 2 ? 1 : 89), 1, static_cast<uint16_t>(n), 0});
    }
    t.MakeSymptoms(entries);
  };
  // The cancel points follow from the 1000 symptoms of "many": the total is 1000 + 100 = 1100
  // steps. 20 percent is symptom 220. The scan ends at step 1000, just below 91 percent, and the
  // first of four blocks moves it to 1000 + 45 / 4 = 1011, above 91, so that Cancel falls in the
  // filling.
  const Case cases[] = {
      {"too long",
       [](ExtractRebuild& t) {
         // 65,281 entries of remedy 2: 218 a symptom, under 218 authors.
         std::vector<Entry> entries;
         // A remedy has room for 256 blocks of 255 entries, 65,280 in all; one more would need a
         // block whose number no longer fits in 8 bits.
         for (uint32_t n = 1; entries.size() < 65281; ++n) {
           for (uint16_t a = 0; a < 218 && entries.size() < 65281; ++a) entries.push_back({n, 0, 2, 1, a, 0});
         }
         t.MakeSymptoms(entries);
       },
       {},
       {"Remedy 2 has more than 65280 entries: the extractions were not rebuilt"}},
      {"no symptom table", [](ExtractRebuild&) {}, {}, {}},
      {"cancel in the scan", many, [](int percent) { return percent >= 20; }, {}},
      {"cancel in the filling", many, [](int percent) { return percent >= 91; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The cases share one folder, and the one without a symptom table must not find that of the
    // case before it.
    fs::remove(CurrentCatalog.Repertory.SymptomPath + std::string(".dat"), ec);
    fs::remove(CurrentCatalog.Repertory.SymptomPath + std::string(".idx"), ec);
    fs::remove(Extract() + ".dat", ec);
    fs::remove(Extract() + ".idx", ec);
    MakeChains(Extract(), {{1, 0, 1, 1, 1, 0}, {4, 2, 89, 3, 5, 0}});
    const std::string before = Dump(Extract());
    c.prepare(*this);
    std::vector<std::string> expected = c.notes;
    // This note contains the path in the temporary folder, so it is put together here and not in
    // the table.
    if (std::string(c.name) == "no symptom table") {
      expected = {"Error 12 while opening symptom table " + std::string(CurrentCatalog.Repertory.SymptomPath)};
    }
    // The whole list is compared, so a cancelled run must end without any note.
    EXPECT_EQ(Rebuild(c.cancel), expected);
    EXPECT_EQ(Dump(Extract()), before);
    EXPECT_FALSE(TempLeft());
    // 500 entries fill one block of 255 and a second with 245, for each of the two remedies: 4 *
    // 3003 = 12,012 bytes.
    if (std::string(c.name) == "cancel in the filling") {
      // The scan had ended: the work file holds every block.
      EXPECT_EQ(fs::file_size(dir_ / "extract.bin"), 2u * 3003u * 2u);
    }
  }
}

}  // namespace
