// A synthetic cases file for the benchmarks of the cases repair and merge:
// case headers and entries in zultool's text form, from a seeded
// generator, so runs compare.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "cases_records.h"
#include "repgen.h"

namespace {

constexpr unsigned kRemedies = 1200;  // the synthetic repertory's catalogue

const char* const kWords[] = {"pain", "fever", "cough", "night", "morning", "worse", "better", "warmth",
                              "cold",  "head",  "chest", "skin",  "sleep",   "thirst", "anxiety", "motion"};

// The bounds of the distribution are inclusive, hence size - 1. A count of 0 gives an empty text.
std::string Words(std::mt19937& rng, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += kWords[std::uniform_int_distribution<unsigned>(0, std::size(kWords) - 1)(rng)];
  }
  return text;
}

// Cuts a text that is too long instead of refusing it, and always writes the terminating zero, so
// width must be at least 1.
void Put(char* field, size_t width, const std::string& text) {
  const size_t n = std::min(text.size(), width - 1);
  text.copy(field, n);
  field[n] = '\0';
}

}  // namespace

bool WriteSyntheticCases(const CasesOptions& o, const std::string& dir, std::string& error) {
  // CaseNumber is a 16-bit field counted from 1, which sets the upper limit. The lower limit also
  // keeps the loop's division away from zero.
  if (o.Cases < 1 || o.Cases > 65535) {
    error = "the number of cases must lie from 1 to 65535";
    return false;
  }
  // All random values come from this one generator in a fixed order. Adding, removing or moving a
  // draw changes everything after it, so files made before and after such a change with the same
  // seed no longer match.
  std::mt19937 rng(o.Seed);
  auto pick = [&rng](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  std::ofstream headers(dir + "/cases1.txt", std::ios::binary), entries(dir + "/cases2.txt", std::ios::binary);
  if (!headers || !entries) {
    error = dir + ": cases1.txt or cases2.txt cannot be written";
    return false;
  }
  auto header = std::make_unique<Cas1Record>();
  auto entry = std::make_unique<Cas2Record>();
  std::string line;
  uint64_t entriesLeft = o.Entries;
  for (uint32_t i = 0; i < o.Cases; ++i) {
    // Spread the entries evenly, with some variation; the last case takes
    // the rest.
    const uint64_t share = entriesLeft / (o.Cases - i);
    const uint64_t count = i + 1 == o.Cases ? entriesLeft
                                            : std::min<uint64_t>(entriesLeft, pick(0, static_cast<unsigned>(2 * share)));
    entriesLeft -= count;
    ZulClearCas1(header.get());
    header->CaseNumber = static_cast<uint16_t>(i + 1);
    header->Long1 = static_cast<int32_t>(20200101 + pick(0, 50000));
    char name[kCas1NameSize];
    std::snprintf(name, sizeof name, "Case %05u %s", i + 1, kWords[i % std::size(kWords)]);
    Put(header->Name, sizeof header->Name, name);
    // Every tenth text holds a line break and a '|', as typed texts do.
    std::string text = Words(rng, pick(3, 40));
    if (i % 10 == 0) text += "\r\n" + Words(rng, 3) + " | " + Words(rng, 2);
    Put(header->Text, sizeof header->Text, text);
    const unsigned clipboards = pick(1, static_cast<unsigned>(kCasClipboards));
    for (unsigned c = 0; c < clipboards; ++c) Put(header->ClipboardNames[c], kCas1ClipNameSize, Words(rng, pick(1, 2)));
    // The case's entries in key order: clipboard by clipboard.
    std::vector<uint8_t> inClipboard(count);
    // The clipboards are drawn first and sorted afterwards, so the entries can be written in order
    // without being held in memory.
    for (uint8_t& c : inClipboard) c = static_cast<uint8_t>(pick(0, clipboards - 1));
    std::sort(inClipboard.begin(), inClipboard.end());
    for (const uint8_t clipboard : inClipboard) {
      ZulClearCas2(entry.get());
      entry->CaseNumber = header->CaseNumber;
      entry->Clipboard = static_cast<uint8_t>(clipboard);
      // The count before the increment is the entry's position: from cleared counts, entries in
      // clipboards 0, 0, 1 get positions 0, 1, 0 and leave counts of 2 and 1. The header is
      // therefore complete only after this loop, and its line is written last.
      entry->Position = header->ClipboardCounts[clipboard]++;
      entry->Attr1 = static_cast<int8_t>(pick(0, 10));
      entry->Attr3 = static_cast<uint8_t>(pick(0, 3));
      entry->Attr4 = static_cast<uint8_t>(pick(0, 15));
      entry->Attr5 = static_cast<uint8_t>(pick(0, 15));
      entry->Attr6 = static_cast<uint16_t>(pick(1, 60000));
      entry->Attr8 = static_cast<uint8_t>('A' + pick(0, 25));
      entry->Attr9 = static_cast<int32_t>(pick(0, 1000));
      entry->Attr10 = static_cast<uint8_t>(pick(0, 20));
      entry->Attr11 = static_cast<uint8_t>(pick(0, 20));
      Put(entry->Text1, sizeof entry->Text1, Words(rng, pick(2, 6)));
      if (pick(0, 3) == 0) Put(entry->Text2, sizeof entry->Text2, Words(rng, pick(5, 30)));
      const unsigned remedies = pick(0, 8);
      // One element more than the number of remedies is allocated and the loop does not touch it,
      // so the last element keeps what the allocation gave it. With 0 remedies it is the whole
      // list.
      Cas2RemedList list = ZulAllocCas2SymptomRemed(remedies + 1);
      for (unsigned r = 0; r < remedies; ++r) {
        list[r] = {static_cast<uint16_t>(pick(1, kRemedies)), static_cast<uint16_t>(pick(0, 20000)),
                   static_cast<uint8_t>(pick(1, 4))};
      }
      entry->RemedyList = std::move(list);
      ZulCas2ToLine(*entry, line);
      entries << line << '\n';
    }
    ZulCas1ToLine(*header, line);
    headers << line << '\n';
  }
  // Closing flushes what is still buffered, so the test that follows also catches a write that
  // fails at the very end, such as on a full disk.
  headers.close();
  entries.close();
  if (!headers || !entries) {
    error = dir + ": cases1.txt or cases2.txt cannot be written";
    return false;
  }
  return true;
}
