// repgen: a repertory's tables in zultool's text form.
//
// A GenRepertory is the symptom tree in key order (pre-order, numbers
// 1, 2, 3 ... at position 0) with its remedy lists, notes, links and
// views. The derived tables (extraction, word index 1 and 2) are worked
// out from the symptoms alone, so they always agree with them:
//   - extraction: per remedy the symptoms whose list holds it, ascending
//     by (number, position), at most 255 entries a record as the
//     extraction rebuild writes them;
//   - word tables: per lower-case word of a symptom's text (the word
//     scanner of the word index: 13 delimiters, no stop list, a word twice
//     in a text entered twice), the symptom with the end key of its
//     subtree, ascending.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "chain_records.h"
#include "symptom_records.h"

struct GenSymptom {
  uint32_t Number = 0;
  uint16_t Position = 0;
  uint32_t ParentNumber = 0;
  uint16_t ParentPosition = 0;
  uint8_t Chapter = 0;
  uint8_t Level = 0;
  uint16_t ChildCount = 0;
  uint32_t UniqueId = 0;
  std::string Text1, Text2, RefA1, RefA2, RefB1, RefB2;  // Windows-1252
  std::vector<SymptomRemed> Remeds;                     // without the end entry
  // Related symptoms of the paired repertory, by their first-language
  // path in display form ("Head - Pain - morning").
  std::vector<std::string> Related;
};

struct GenNote {
  uint32_t Number = 0;
  uint16_t Position = 0;
  uint16_t Remedy = 0;
  uint8_t Degree = 0;
  uint16_t Author = 0;
  uint8_t Type = 1;
  std::string Text1, Text2;
};

struct GenLink {
  uint32_t Number = 0;
  uint8_t Type = 3;
  std::string Description, FileName;
};

struct GenRepertory {
  std::vector<GenSymptom> Symptoms;  // in key order
  std::vector<GenNote> Notes;
  std::vector<GenLink> Links;
  std::map<unsigned, std::vector<unsigned>> Views;  // view -> authors
};

// Remedy or author abbreviations by number, from a catalogue's text form
// (NUMBER TAB ABBREV ...). False with a message when the file is unreadable.
bool ReadAbbreviations(const std::string& path, std::map<std::string, uint16_t>& byAbbrev,
                       std::string& error);

// Parses the outline (format at the top of sample/data/vel92/outline.txt).
// False with "line N: ..." in error.
bool ParseOutline(std::string_view text, const std::map<std::string, uint16_t>& remedies,
                  const std::map<std::string, uint16_t>& authors, GenRepertory& out, std::string& error);

// The words of a text as the word index keys them, in text order.
std::vector<std::string> SymptomWords(std::string_view text);

// End key of symptoms[i]'s subtree, for every symptom (the word index rule).
std::vector<std::pair<uint32_t, uint16_t>> SubtreeEndKeys(const std::vector<GenSymptom>& symptoms);

// Table writers: one zultool line a record. Chain writers fail (false,
// error) when a chain would need more than 256 records.
void WriteSymptoms(const GenRepertory& rep, std::ostream& out);
bool WriteExtract(const GenRepertory& rep, std::ostream& out, std::string& error);
bool WriteWords(const GenRepertory& rep, int language, std::ostream& out, std::string& error);
void WriteNotes(const GenRepertory& rep, std::ostream& out);
void WriteLinks(const GenRepertory& rep, std::ostream& out);
void WriteViews(const GenRepertory& rep, std::ostream& out);

// The first- or second-language path of symptoms[i] in display form.
std::string DisplayPath(const std::vector<GenSymptom>& symptoms, size_t i, int language);

// The relation table of a pair, held by the 'C' repertory: direction 1
// under each symptom of c its related symptoms of s, direction 2 the
// reverse. False when a related path names no symptom of s.
bool WriteRelations(const GenRepertory& c, const GenRepertory& s, std::ostream& out, std::string& error);

// Writes symptom, note, link, view, extract, word1, word2 .txt into dir,
// and extrspt.txt (the relation table) when the paired 'S' repertory is
// given.
bool WriteRepertoryTables(const GenRepertory& rep, const std::string& dir, std::string& error,
                          const GenRepertory* paired = nullptr);

// The mapping of an upgrade step: old first-language display path ->
// its new path ("<deleted>", or empty for a symptom without a place).
// A line maps the symptom and, by its path's beginning, its subtree;
// a nearer line overrides it. Unmapped symptoms keep their path.
using AtMapping = std::map<std::string, std::string>;

// Parses "OLD PATH => NEW PATH" lines ('#' comments, blank lines). False
// with "line N: ..." in error.
bool ParseAtMapping(std::string_view text, AtMapping& out, std::string& error);

// The At tables of the step from oldRep to newRep, first and second
// language, one node a symptom of oldRep in key order. False when a
// mapped or kept path names no symptom of newRep, or a mapping line no
// symptom of oldRep.
bool WriteAtTables(const GenRepertory& oldRep, const GenRepertory& newRep, const AtMapping& mapping,
                   std::ostream& first, std::ostream& second, std::string& error);

struct SynthOptions {
  uint32_t Symptoms = 500;
  uint64_t RemedyEntries = 5000;
  uint32_t LogRecords = 100;
  uint32_t Seed = 1;
  // Notes: with any, note.txt too. One note in four repeats its section
  // under the separator line, one in eight holds two different sections.
  uint32_t Notes = 0;
  // Positions a number holds: symptoms in key order fill number 1 at
  // positions 0 to Run - 1, then number 2, and so on (1: every symptom at
  // position 0 of its own number).
  uint32_t Run = 1;
  // With any, link.txt: one multimedia link on every so many symptoms.
  uint32_t Links = 0;
  // With any, extrspt.txt: relations between two random symptoms of the
  // repertory itself, in both directions.
  uint32_t Relations = 0;
  // With any, the patient file's patient, consultation, diag and prem .txt:
  // three consultations a patient, a diagnosis and a remedy each.
  uint32_t Patients = 0;
};
// A synthetic repertory: symptom, extract, word1, word2, remed, author and
// rlog .txt in dir (and note.txt with notes, and the links, relations and
// patient file when asked for), the same for the same options; the notes,
// links, relations and patients draw on generators of their own, so the
// other tables do not depend on their counts.
bool WriteSynthetic(const SynthOptions& options, const std::string& dir, std::string& error);

struct CasesOptions {
  uint32_t Cases = 1000;  // 1 to 65535, numbered from 1
  uint64_t Entries = 20000;
  uint32_t Seed = 1;
};
// A synthetic cases file: cases1.txt (kind cas1, the headers, their counts
// those of the entries) and cases2.txt (kind cas2, the entries, in key
// order) in dir, the same for the same options. Every tenth case text
// holds a line break and a '|'.
bool WriteSyntheticCases(const CasesOptions& options, const std::string& dir, std::string& error);
