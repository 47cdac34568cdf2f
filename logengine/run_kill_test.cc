// A log run killed by the data library's fault hook at a counted save
// (anywhere in a checkpoint, chain splits among them) or at a counted file
// commit (inside the commit window), then looked at and run again.
//
// The repertory is made for the purpose: every remedy's extraction chain
// starts as 40 records of 249 entries (full: the next entry splits them)
// and a short last one, and the log adds pairs the lists lack, one
// addition a split every twelfth record, so that a split with its
// renumbering of the later records is never far from a kill. Each round
// kills a fresh copy in a child process started anew from this test
// program (no table is open across the fork); the exit the parent waits
// for is the kill itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "catalog_choice.h"
#include "config.h"
#include "fault_hook.h"
#include "file_services.h"
#include "frame.h"
#include "kit.h"
#include "localize.h"
#include "progress.h"
#include "repertory_fixture_test_util.h"
#include "run_engine.h"
#include "run_options.h"
#include "run_test_support.h"
#include "window_helpers.h"

namespace {

namespace fs = std::filesystem;

constexpr char kChildVariable[] = "KALVANE_RUN_KILL_CHILD";
constexpr char kSeedVariable[] = "KALVANE_RUN_KILL_SEED";
constexpr int kKilled = 77;  // the child's exit status when the hook ended it

constexpr uint32_t kFirstSymptom = 2;  // children of Mind (1): 2 to 1501
constexpr uint32_t kLastSymptom = 1501;
constexpr uint16_t kRemedies = 6;
constexpr uint16_t kAuthors = 10;
constexpr int kFullRecords = 40;  // of each chain, at the start
constexpr int kRecordSize = 249;  // entries of a record that splits at the next
constexpr int kLogRecords = 3000;
constexpr int kSplitEvery = 12;

const char* const kRemedyAbbrevs[kRemedies] = {"acon", "ars", "bell", "calc", "lyc", "sulph"};

std::string AuthorAbbrev(uint16_t a) {
  char s[8];
  std::snprintf(s, sizeof s, "au%02u", static_cast<unsigned>(a));
  return s;
}

// A pair of the repertory: remedy, symptom, author (without the personal
// bit).
using Pair = std::tuple<uint16_t, uint32_t, uint16_t>;

// The pairs the loaded repertory has: two in three.
bool Loaded(uint16_t r, uint32_t s, uint16_t a) { return (s + 2u * r + a) % 3 != 0; }

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The repertory's text form, loaded with zultool, and the log. Answers the
// log's pairs in record order (record i + 1 adds pairs[i]).
std::vector<Pair> MakeRepertory(const fs::path& dir, std::mt19937& rng) {
  std::ostringstream remedies, authors, symptoms, extracts;
  for (uint16_t r = 1; r <= kRemedies; ++r) remedies << r << '\t' << kRemedyAbbrevs[r - 1] << "\tRemedy " << r << '\n';
  for (uint16_t a = 1; a <= kAuthors; ++a) authors << a << '\t' << AuthorAbbrev(a) << "\tAuthor " << a << '\n';
  symptoms << "1\t0\t0\t0\t0\t0\t1\t1\t0\t" << (kLastSymptom - kFirstSymptom + 1) << "\t0\t101\t0\t0\tMind\tGemuet\t\t\t\t\t\n";
  for (uint32_t s = kFirstSymptom; s <= kLastSymptom; ++s) {
    std::string list;
    std::set<uint16_t> distinct;
    for (uint16_t r = 1; r <= kRemedies; ++r) {
      for (uint16_t a = 1; a <= kAuthors; ++a) {
        if (!Loaded(r, s, a)) continue;
        if (!list.empty()) list += ',';
        list += std::to_string(r) + ":2:" + std::to_string(a) + ":0";
        distinct.insert(r);
      }
    }
    symptoms << s << "\t0\t0\t0\t1\t0\t1\t2\t" << distinct.size() << "\t0\t0\t" << 100 + s << "\t0\t0\tS" << s << "\tT" << s
             << "\t\t\t\t\t" << list << '\n';
  }

  // The chains, and for each record the additions that land in it: a
  // symptom inside its range (above its first symptom, which the record
  // before may share).
  struct Slot {
    uint16_t remedy;
    int record;
  };
  std::map<std::pair<uint16_t, int>, std::vector<Pair>> lands;
  for (uint16_t r = 1; r <= kRemedies; ++r) {
    std::vector<std::pair<uint32_t, uint16_t>> entries;
    for (uint32_t s = kFirstSymptom; s <= kLastSymptom; ++s) {
      for (uint16_t a = 1; a <= kAuthors; ++a) {
        if (Loaded(r, s, a)) entries.emplace_back(s, a);
      }
    }
    const int records = static_cast<int>((entries.size() + kRecordSize - 1) / kRecordSize);
    EXPECT_GT(records, kFullRecords);
    for (int c = 0; c < records; ++c) {
      const size_t from = static_cast<size_t>(c) * kRecordSize;
      const size_t to = std::min(entries.size(), from + kRecordSize);
      extracts << r << '\t' << c << '\t';
      for (size_t i = from; i < to; ++i) {
        extracts << (i > from ? "," : "") << entries[i].first << ":0:2:" << entries[i].second << ":0";
      }
      extracts << '\n';
      const uint32_t first = entries[from].first;
      const uint32_t last = c + 1 == records ? kLastSymptom : entries[to - 1].first;
      std::vector<Pair>& free = lands[{r, c}];
      for (uint32_t s = first + 1; s <= last; ++s) {
        for (uint16_t a = 1; a <= kAuthors; ++a) {
          if (!Loaded(r, s, a)) free.emplace_back(r, s, a);
        }
      }
      std::shuffle(free.begin(), free.end(), rng);
    }
  }
  WriteText(dir / "remedy.txt", remedies.str());
  WriteText(dir / "author.txt", authors.str());
  WriteText(dir / "symptom.txt", symptoms.str());
  WriteText(dir / "extract.txt", extracts.str());
  for (const char* kind : {"remedy", "author", "symptom", "extract"}) {
    const std::string base = (dir / kind).string();
    EXPECT_EQ(Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt"), 0) << kind;
    fs::remove(base + ".txt");
  }
  const fs::path messages = fs::path(__FILE__).parent_path() / "testdata" / "run_messages.txt";
  EXPECT_EQ(Shell(std::string(ZULTOOL_PATH) + " load message " + (dir / "message").string() + " <" + messages.string()),
            0);
  DbCloseFile(ZulCreateWord((dir / "word1").string().c_str(), 0, 1));
  DbCloseFile(ZulCreateWord((dir / "word2").string().c_str(), 0, 1));

  // The log: every twelfth record the first addition to a full record (a
  // split), in a random order of the records; the others to records that
  // have split already or to a chain's last record, so that no full
  // record splits before its turn.
  std::vector<Slot> full;
  for (uint16_t r = 1; r <= kRemedies; ++r) {
    for (int c = 0; c < kFullRecords; ++c) full.push_back({r, c});
  }
  std::shuffle(full.begin(), full.end(), rng);
  std::vector<std::pair<uint16_t, int>> open;
  for (const auto& [key, free] : lands) {
    if (key.second >= kFullRecords) open.push_back(key);
  }
  std::vector<Pair> log;
  size_t nextFull = 0;
  while (log.size() < static_cast<size_t>(kLogRecords)) {
    std::pair<uint16_t, int> key;
    if (log.size() % kSplitEvery == 0 && nextFull < full.size()) {
      key = {full[nextFull].remedy, full[nextFull].record};
      ++nextFull;
      open.push_back(key);
    } else {
      key = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(rng)];
    }
    std::vector<Pair>& free = lands[key];
    if (free.empty()) continue;
    log.push_back(free.back());
    free.pop_back();
  }

  const ZulHandle rlog = ZulCreateRlog((dir / "run").string().c_str(), 0, 1, 3);
  EXPECT_NE(rlog, 0u);
  for (size_t i = 0; i < log.size(); ++i) {
    const auto [r, s, a] = log[i];
    const RlogRecord record =
        // Appended, not "S" + ...: g++ 12 at -O3 sees a false overlap there.
        fixture::Record(3, {"0", fixture::Path("Mind", std::string("S").append(std::to_string(s))),
                            kRemedyAbbrevs[r - 1], AuthorAbbrev(a), "2"},
                        0, 5, static_cast<int32_t>(i + 1));
    EXPECT_EQ(ZulSaveRlog(rlog, &record, kZulAdd), 0);
  }
  DbCloseFile(rlog);
  return log;
}

std::string Base(const fs::path& dir, const char* name) { return (dir / name).string(); }

// The run's globals as the options dialog and the frame leave them for a
// run of dir's log on dir's repertory.
void PrepareRun(const fs::path& dir) {
  std::snprintf(RemedyCatalogName, sizeof RemedyCatalogName, "%s", Base(dir, "remedy").c_str());
  std::snprintf(AuthorCatalogName, sizeof AuthorCatalogName, "%s", Base(dir, "author").c_str());
  std::snprintf(CatalogCatalogName, sizeof CatalogCatalogName, "%s", Base(dir, "nocatalog").c_str());
  std::snprintf(NetLogFileDir, sizeof NetLogFileDir, "%s", dir.string().c_str());
  std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", Base(dir, "run").c_str());
  CatalogRecord& c = CurrentCatalog;
  c = CatalogRecord{};
  c.CatalogNumber = 1;
  c.CatalogKind = 1;
  std::strcpy(c.CatalogAbbrev, "SREP");
  auto put = [](char* field, const std::string& value) { std::snprintf(field, 101, "%s", value.c_str()); };
  put(c.Repertory.SymptomPath, Base(dir, "symptom"));
  put(c.Repertory.ExtractPath, Base(dir, "extract"));
  put(c.Repertory.Word1Path, Base(dir, "word1"));
  put(c.Repertory.Word2Path, Base(dir, "word2"));
  put(c.Repertory.Folder, dir.string() + "/");
  run_test::UsePlainRunOptions();
  ProgressRegisterResources();
  MessageTable = MsgOpen(Base(dir, "message").c_str(), 0, 1);
}

// One run of dir's log in the headless progress window; answers what it
// showed.
std::vector<std::string> RunLog(const fs::path& dir) {
  PrepareRun(dir);
  EXPECT_NE(MessageTable, 0u);
  std::vector<std::string> lines;
  kit::UseHeadless(kit::Script().Ask(2), [&lines](const std::string& line) { lines.push_back(line); });
  ProgressCreate([](WINDOW) { ApplyRlogFile(); });
  DbCloseFile(MessageTable);
  MessageTable = 0;
  ZulCloseAllTables();
  return lines;
}

enum class Where { kSave, kCommit };

// The child's side: the log run with the fault armed. Ends at the kill,
// or returns when k lies past the run's end.
void ChildRun(const std::string& order) {
  char where = 0;
  int k = 0;
  char dir[4096] = "";
  ASSERT_EQ(std::sscanf(order.c_str(), "%c %d %4095[^\n]", &where, &k, dir), 3) << order;
  if (where == 's') {
    ZulFaultExitAfterGroupSave(k, kKilled);
  } else {
    ZulFaultExitAfterFileCommit(k, kKilled);
  }
  RunLog(dir);
}

// What the tables hold after a run: the lists and the chains, walked as
// the chain rule reads them.
struct Tables {
  std::multiset<std::tuple<uint16_t, uint32_t, uint16_t, uint8_t>> lists, chains;
  std::vector<std::string> gaps;  // "remedy R: record C where D was due"
  int chainRecords = 0;
  uint32_t symptomCheckpoint = 0, extractCheckpoint = 0;
};

Tables ReadTables(const fs::path& dir) {
  Tables t;
  const ZulHandle symptoms = ZulOpenSymptom(Base(dir, "symptom").c_str(), 0, 1);
  const ZulHandle extracts = ZulOpenExtract(Base(dir, "extract").c_str(), 0, 1);
  EXPECT_NE(symptoms, 0u) << KovraError;
  EXPECT_NE(extracts, 0u) << KovraError;
  if (symptoms == 0 || extracts == 0) return t;
  t.symptomCheckpoint = ZulTableCheckpoint(symptoms);
  t.extractCheckpoint = ZulTableCheckpoint(extracts);
  SymptomRecord s;
  ZulClearSymptom(&s);
  s.SymptomNumber = kFirstSymptom;
  for (int rc = ZulFindFullSymptom(symptoms, &s, 0, kZulAtOrAfter); rc == 0;
       rc = ZulFindFullSymptom(symptoms, &s, 0, kZulNext)) {
    for (const SymptomRemed* e = s.Remeds.data(); ZulIsLastSymptomRemed(e) == 1; ++e) {
      t.lists.emplace(e->RemedyNumber, s.SymptomNumber, e->AuthorNumber & ~kPersonalAuthorBit, e->Degree);
    }
  }
  for (uint16_t r = 1; r <= kRemedies; ++r) {
    ExtractRecord x;
    ZulClearExtract(&x);
    x.RemedyNumber = r;
    int expected = 0;
    for (int rc = ZulFindFullExtract(extracts, &x, 0, kZulAtOrAfter, nullptr); rc == 0 && x.RemedyNumber == r;
         rc = ZulFindFullExtract(extracts, &x, 0, kZulNext, nullptr), ++expected) {
      ++t.chainRecords;
      if (x.Continuation != expected) {
        t.gaps.push_back("remedy " + std::to_string(r) + ": record " + std::to_string(x.Continuation) + " where " +
                         std::to_string(expected) + " was due");
        expected = x.Continuation;
      }
      for (int i = 0; ZulIsLastExtractSymptom(&x.Symptoms[i]) == 1; ++i) {
        const ExtractSymptom& e = x.Symptoms[i];
        t.chains.emplace(r, e.SymptomNumber, e.AuthorNumber, e.Degree);
      }
    }
  }
  ZulCloseAllTables();
  return t;
}

// The records whose pair the set holds, as the count n when they are
// exactly records 1 to n, else -1.
template <class Set>
long Prefix(const Set& set, const std::vector<Pair>& log) {
  long n = 0;
  while (n < static_cast<long>(log.size())) {
    const auto [r, s, a] = log[static_cast<size_t>(n)];
    if (set.count({r, s, a, 2}) == 0) break;
    ++n;
  }
  for (size_t i = static_cast<size_t>(n); i < log.size(); ++i) {
    const auto [r, s, a] = log[i];
    if (set.count({r, s, a, 2}) != 0) return -1;
  }
  return n;
}

// The records the applied-records file lists, as a count when they are
// records 1 to n, else -1.
long AppliedListed(const fs::path& dir) {
  std::ifstream in(Base(dir, "run") + ".edt");
  std::vector<long> ids;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Record ")) ids.push_back(std::strtol(line.c_str() + 7, nullptr, 10));
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != static_cast<long>(i + 1)) return -1;
  }
  return static_cast<long>(ids.size());
}

bool Shown(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RunKill, EveryKillLeavesWholeChainsAndTheNextRunCompletes) {
  if (const char* child = std::getenv(kChildVariable)) {
    ChildRun(child);
    return;
  }

  const char* seedText = std::getenv(kSeedVariable);
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
  std::printf("run kill seed %u (%s=%u repeats it)\n", seed, kSeedVariable, seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);

  char pattern[] = "/tmp/run-kill-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  std::printf("run kill folder %s (kept when a round fails)\n", root.c_str());
  const fs::path master = root / "master";
  fs::create_directory(master);
  const std::vector<Pair> log = MakeRepertory(master, rng);
  ASSERT_EQ(log.size(), static_cast<size_t>(kLogRecords));
  ASSERT_FALSE(HasFailure());
  const Tables before = ReadTables(master);
  ASSERT_EQ(before.lists, before.chains);
  std::multiset<std::tuple<uint16_t, uint32_t, uint16_t, uint8_t>> complete = before.lists;
  for (const auto& [r, s, a] : log) complete.emplace(r, s, a, 2);

  // The run makes some 18,000 writes in its groups, half of them in the
  // splits (the same log makes about 9,000 without them), and some 36 to
  // 40 file commits in at least four checkpoints of seven data files and
  // the indexes they changed; k stays below both.
  struct Kind {
    Where where;
    int most;  // k from 1 to most
    int rounds;
  };
  struct Round {
    Where where;
    int k;
  };
  std::vector<Round> rounds;
  for (const Kind& kind : {Kind{Where::kSave, 17500, 6}, Kind{Where::kCommit, 34, 6}}) {
    for (int i = 0; i < kind.rounds; ++i) {
      rounds.push_back({kind.where, std::uniform_int_distribution<int>(1, kind.most)(rng)});
    }
  }

  int killed = 0, behindRounds = 0;
  for (size_t n = 0; n < rounds.size(); ++n) {
    const Round& round = rounds[n];
    const bool inWindow = round.where == Where::kCommit;
    const std::string name = std::string(inWindow ? "commit" : "save") + " " + std::to_string(round.k);
    SCOPED_TRACE("round " + std::to_string(n) + ": kill after " + name + ", seed " + std::to_string(seed));
    const fs::path dir = root / ("round" + std::to_string(n));
    fs::copy(master, dir);

    // The child: this program again, on this round's folder only.
    const std::string order = std::string(inWindow ? "c " : "s ") + std::to_string(round.k) + " " + dir.string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv(kChildVariable, order.c_str(), 1);
      // The child's own test report says nothing the parent does not check.
      if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDOUT_FILENO);
      execl("/proc/self/exe", "logengine_tests", "--gtest_filter=RunKill.*", "--gtest_brief=1", nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_TRUE(WEXITSTATUS(status) == kKilled || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    const bool wasKilled = WEXITSTATUS(status) == kKilled;
    killed += wasKilled;

    // What the kill left.
    const Tables after = ReadTables(dir);
    EXPECT_EQ(after.gaps, std::vector<std::string>{});
    EXPECT_EQ(Shell(std::string(ZULTOOL_PATH) + " check extract " + Base(dir, "extract") + " >/dev/null"), 0);
    for (const auto& entry : after.lists) {
      EXPECT_EQ(after.chains.count(entry), 1u) << "remedy " << std::get<0>(entry) << " in " << std::get<1>(entry);
    }
    const long listed = Prefix(after.lists, log), chained = Prefix(after.chains, log);
    const long written = AppliedListed(dir);
    // The tables stop at a record boundary, the outputs too.
    EXPECT_GE(listed, 0);
    EXPECT_GE(chained, 0);
    EXPECT_GE(written, 0);
    const bool behind = after.symptomCheckpoint != after.extractCheckpoint;
    std::printf("round %zu: kill after %s: %s, lists %ld, chains %ld, applied file %ld, checkpoints %u/%u\n", n,
                name.c_str(), wasKilled ? "killed" : "ran to its end", listed, chained, written,
                after.symptomCheckpoint, after.extractCheckpoint);
    if (!inWindow) {
      // A kill inside a checkpoint loses the checkpoint: the tables agree,
      // and the outputs list exactly what they hold.
      EXPECT_EQ(after.lists, after.chains);
      EXPECT_FALSE(behind);
      EXPECT_EQ(written, listed);
    } else {
      // Between the files' commits: the chains may be a checkpoint ahead
      // of the lists, never behind, and the outputs follow the last
      // checkpoint every table committed.
      EXPECT_GE(chained, listed);
      EXPECT_EQ(behind, chained > listed);
      EXPECT_LE(written, listed);
      if (behind) {
        EXPECT_EQ(written, listed);
        EXPECT_EQ(after.symptomCheckpoint + 1, after.extractCheckpoint);
      }
    }
    behindRounds += behind;

    // The same log again, to its end.
    const std::vector<std::string> lines = RunLog(dir);
    if (behind) {
      EXPECT_TRUE(Shown(lines, "note: Tables behind: " + Base(dir, "symptom"))) << ::testing::PrintToString(lines);
      EXPECT_NE(Slurp(Base(dir, "run") + ".err").find("Tables behind: "), std::string::npos);
    } else {
      EXPECT_FALSE(Shown(lines, "note: Tables behind")) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(RunCounters.Read[kRunTotalSlot], kLogRecords);
    EXPECT_EQ(RunCounters.Applied[kRunTotalSlot] + RunCounters.Warnings[kRunTotalSlot], kLogRecords);
    EXPECT_EQ(RunCounters.Applied[kRunTotalSlot], kLogRecords - listed);
    EXPECT_EQ(RunCounters.Errors[kRunTotalSlot], 0);
    const Tables rerun = ReadTables(dir);
    EXPECT_EQ(rerun.gaps, std::vector<std::string>{});
    EXPECT_EQ(rerun.lists, complete);
    // Every record that was full has split.
    EXPECT_GE(rerun.chainRecords, before.chainRecords + kRemedies * kFullRecords);
    std::set<std::tuple<uint16_t, uint32_t, uint16_t, uint8_t>> distinct(rerun.chains.begin(), rerun.chains.end());
    EXPECT_EQ(distinct, (std::set<std::tuple<uint16_t, uint32_t, uint16_t, uint8_t>>(complete.begin(), complete.end())));
    // A rerun over a symptom table behind its chains finds the lost
    // checkpoint's entries in the chains already and adds none twice.
    EXPECT_EQ(rerun.chains.size(), distinct.size()) << (behind ? "tables were behind" : "tables agreed");
    if (!HasFailure()) fs::remove_all(dir);
  }
  std::printf("%d of %zu rounds killed, %d left tables behind\n", killed, rounds.size(), behindRounds);
  EXPECT_GE(killed, static_cast<int>(rounds.size()) / 2);
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
