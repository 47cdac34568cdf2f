/*
 * Checks the At tables in three ways: on small outlines held in the code, on faulty mappings, and
 * on the sample repertories in the source tree. The small cases run text through ParseOutline,
 * ParseAtMapping and WriteAtTables, then read the lines back with the At kind's own reader and
 * compare them as short strings. The sample cases compare freshly made tables with the kept files
 * and look up the paths of a sample log among the symptoms of the edition it belongs to. The tests
 * share no changing state; each builds its own mapping and outlines.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "repertory_records.h"
#include "repgen.h"
#include "table.h"
#include "textform.h"

namespace {

const std::string kSource = REPGEN_SOURCE_DIR;

// Reads in binary, so line ends reach the comparisons unchanged. A file that cannot be opened
// gives an empty string, not a failure of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The abbreviation maps are empty, so a text passed here cannot carry remedies or author lines.
// EXPECT does not stop the test: after a parse error the outline read so far is returned.
GenRepertory Outline(std::string_view text) {
  GenRepertory rep;
  std::string error;
  EXPECT_TRUE(ParseOutline(text, {}, {}, rep, error)) << error;
  return rep;
}

// Remedy and author numbers come from the sample system's lists, which serve all the sample
// outlines.
GenRepertory SampleOutline(const std::string& name) {
  std::map<std::string, uint16_t> remedies, authors;
  std::string error;
  EXPECT_TRUE(ReadAbbreviations(kSource + "/sample/system/remed.txt", remedies, error)) << error;
  EXPECT_TRUE(ReadAbbreviations(kSource + "/sample/system/author.txt", authors, error)) << error;
  GenRepertory rep;
  EXPECT_TRUE(ParseOutline(ReadFile(kSource + "/sample/data/" + name + "/outline.txt"), remedies, authors, rep, error))
      << name << ": " << error;
  return rep;
}

// "NUMBER TEXT NEWPATH" of each node, through the At kind's own reader.
std::vector<std::string> Nodes(const std::string& lines) {
  std::vector<std::string> out;
  std::istringstream in(lines);
  std::string line, error;
  auto node = std::make_unique<AtRecord>();
  while (std::getline(in, line)) {
    EXPECT_TRUE(ZulAtKind().fromLine(line, node.get(), error)) << line << ": " << error;
    // The number after '<' is the parent's: "3<2 night = Mind - Anxiety - night" is symptom 3
    // under symptom 2, and a top level symptom has parent 0.
    out.push_back(std::to_string(node->Number) + "<" + std::to_string(node->ParentNumber) + " " + node->Text +
                  " = " + node->NewPath);
  }
  return out;
}

// Symptoms are numbered in line order, so the expected nodes below run from Mind as 1 through
// night 3, Gone 5 and away 6 to Head as 8.
const char kOld[] =
    "Mind | Gemuet\n"
    "  Anguish | Seelenangst\n"
    "    night | nachts\n"
    "    morning | morgens\n"
    "  Gone | Fort\n"
    "    away | weg\n"
    "  Fear | Furcht\n"
    "Head | Kopf\n";
// Against kOld, Anguish is now Anxiety, its morning has a new text, and Gone is dropped with its
// child. The night line stays the same, so it can be found only through its parent's mapping.
const char kNew[] =
    "Mind | Gemuet\n"
    "  Anxiety | Angst\n"
    "    night | nachts\n"
    "    in the morning | am Morgen\n"
    "  Fear | Furcht\n"
    "Head | Kopf\n";

TEST(AtTables, MappingMovesSubtreesAndKeepsTheRest) {
  AtMapping mapping;
  std::string error;
  // The comment, the blank line and the carriage return must all be passed over. Anguish is
  // mapped, and so is its child morning, which shows that the deeper mapping wins, while night
  // follows the parent's.
  ASSERT_TRUE(ParseAtMapping("# step\n\nMind - Anguish => Mind - Anxiety\r\n"
                             "Mind - Anguish - morning => Mind - Anxiety - in the morning\n"
                             "Mind - Gone => <deleted>\n",
                             mapping, error))
      << error;
  std::ostringstream first, second;
  ASSERT_TRUE(WriteAtTables(Outline(kOld), Outline(kNew), mapping, first, second, error)) << error;
  EXPECT_EQ(Nodes(first.str()), (std::vector<std::string>{
                                    "1<0 Mind = Mind",
                                    "2<1 Anguish = Mind - Anxiety",
                                    "3<2 night = Mind - Anxiety - night",
                                    "4<2 morning = Mind - Anxiety - in the morning",
                                    "5<1 Gone = <deleted>",
                                    "6<5 away = <deleted>",
                                    "7<1 Fear = Mind - Fear",
                                    "8<0 Head = Head",
                                }));
  EXPECT_EQ(Nodes(second.str()), (std::vector<std::string>{
                                     "1<0 Gemuet = Gemuet",
                                     "2<1 Seelenangst = Gemuet - Angst",
                                     "3<2 nachts = Gemuet - Angst - nachts",
                                     "4<2 morgens = Gemuet - Angst - am Morgen",
                                     "5<1 Fort = <deleted>",
                                     "6<5 weg = <deleted>",
                                     "7<1 Furcht = Gemuet - Furcht",
                                     "8<0 Kopf = Kopf",
                                 }));
}

TEST(AtTables, DisagreementWithEitherEditionFails) {
  const struct {
    const char* mapping;
    const char* error;  // beginning of the message
  } cases[] = {
      // Anguish and its subtree kept: the new edition has no such path.
      {"Mind - Gone => <deleted>\n", "Mind - Anguish: no symptom \"Mind - Anguish\""},
      {"Mind - Anguish => Mind - Anxiety\nMind - Gone => <deleted>\n",
       "Mind - Anguish - morning: no symptom \"Mind - Anxiety - morning\""},
      {"Mind - Anguish => Mind - Anxiety\nMind - Anguish - morning => \nMind - Gone => <deleted>\n"
       "Mind - Lost => <deleted>\n",
       "mapping: no symptom \"Mind - Lost\" in the old edition"},
  };
  for (const auto& c : cases) {
    AtMapping mapping;
    std::string error;
    ASSERT_TRUE(ParseAtMapping(c.mapping, mapping, error)) << error;
    std::ostringstream first, second;
    EXPECT_FALSE(WriteAtTables(Outline(kOld), Outline(kNew), mapping, first, second, error)) << c.mapping;
    // The message goes on after the part given in the table, so just its beginning is compared.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

TEST(AtTables, MalformedMappingLines) {
  // In turn: no arrow, an arrow without an old path, and the same old path on two lines.
  for (const char* text : {"Mind - Anguish\n", " => Mind\n", "Mind => Head\nMind => Mind\n"}) {
    AtMapping mapping;
    std::string error;
    EXPECT_FALSE(ParseAtMapping(text, mapping, error)) << text;
    EXPECT_TRUE(error.starts_with("line ")) << error;
  }
}

// The kept tables of both upgrade steps are what repgen makes of the
// outlines and mappings now.
TEST(AtTables, SampleTablesAreCurrent) {
  const struct {
    const char *from, *to, *map, *first, *second;
  } steps[] = {
      {"vel90", "vel92", "vel90-svel92.map", "at9092e.txt", "at9092d.txt"},
      {"vel88", "vel90", "vel88-vel90.map", "at8890e.txt", "at8890d.txt"},
  };
  const std::string at = kSource + "/sample/data/at/";
  for (const auto& s : steps) {
    AtMapping mapping;
    std::string error;
    ASSERT_TRUE(ParseAtMapping(ReadFile(at + s.map), mapping, error)) << s.map << ": " << error;
    std::ostringstream first, second;
    ASSERT_TRUE(WriteAtTables(SampleOutline(s.from), SampleOutline(s.to), mapping, first, second, error))
        << s.map << ": " << error;
    // Both sides are whole files byte for byte, so a changed line end or order of lines counts as
    // stale too.
    EXPECT_EQ(first.str(), ReadFile(at + s.first)) << s.first << " is stale: rerun repgen at (see README.txt)";
    EXPECT_EQ(second.str(), ReadFile(at + s.second)) << s.second << " is stale: rerun repgen at (see README.txt)";
  }
}

// Every path of the VEL90 log names a symptom of VEL90, apart from the
// records that are meant not to: a level VEL90 never had, a record made
// on VEL88, and the paired repertory's path that begins 16 and 17.
TEST(AtTables, SampleLogNamesTheOldEdition) {
  const GenRepertory vel90 = SampleOutline("vel90");
  std::set<std::string> paths[2];
  // paths[0] holds the first language and paths[1] the second, while DisplayPath counts languages
  // from 1.
  for (size_t i = 0; i < vel90.Symptoms.size(); ++i) {
    for (int language : {1, 2}) paths[language - 1].insert(DisplayPath(vel90.Symptoms, i, language));
  }
  const std::set<std::string> deliberate = {"Stomach - Nausea - morning - on waking", "Mind - Anguish - night"};
  std::istringstream in(ReadFile(kSource + "/sample/log/VEL90.txt"));
  std::string line;
  std::set<int> operations;
  int records = 0, missing = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++records;
    std::vector<std::string> columns;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      // For the last column tab is npos and the length is far too large; substr cuts it at the end
      // of the line. The loop over the fields below relies on the same.
      columns.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    ASSERT_EQ(columns.size(), 9u) << line;
    std::string text, error;
    // Unescaping comes before the split at \x01, because the separators are looked for in the
    // plain text.
    ASSERT_TRUE(ZulUnescapeField(columns[8], text, error)) << error;
    const int operation = std::stoi(columns[1]);
    operations.insert(operation);
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t mark = text.find('\x01', at);
      std::string field = text.substr(at, mark - at);
      // Levels as the display form writes them.
      for (size_t p; (p = field.find(" \x02 ")) != std::string::npos;) field.replace(p, 3, " - ");
      fields.push_back(field);
      if (mark == std::string::npos) break;
      at = mark + 1;
    }
    ASSERT_GE(fields.size(), 2u) << line;
    // The first field chooses the language of the record's paths: "1" is the second language, and
    // other values are taken as the first.
    const std::set<std::string>& known = paths[fields[0] == "1" ? 1 : 0];
    const std::string& own = operation == 16 || operation == 17 ? fields[2] : fields[1];
    // The exceptions are counted and not just skipped, so the check of missing below fails if one
    // of them leaves the log or turns up once more.
    if (deliberate.contains(own)) {
      ++missing;
      continue;
    }
    EXPECT_TRUE(known.contains(own)) << "record " << columns[0] << ": " << own;
  }
  EXPECT_EQ(missing, 2);
  EXPECT_EQ(records, 18);
  // Pins which operations the sample log covers, so that dropping the last record of one kind is
  // noticed.
  EXPECT_EQ(operations, (std::set<int>{1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 17}));
}

}  // namespace
