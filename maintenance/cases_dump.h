// The text dump of a cases file: dump base + "1.txt" holds a line per
// case header, dump base + "2.txt" a line per case entry followed by a line
// per remedy entry. Fields are parted by '|', lines end with a line feed,
// and the texts are escaped ('\' as "\\", '|' as "\p", CR as "\r", LF as
// "\n"), so that any text comes back whole and no text can add a line or
// a field. Only the repair writes and reads these files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zul.h"

namespace cases_dump {

// Header lines have 25 fields, entry lines 17, remedy lines 3. An entry
// line has at least 31 characters, a remedy line at most 15: a line of
// fewer than 30 characters after an entry line is one of its remedies.
inline constexpr size_t kHeaderFields = 25;
inline constexpr size_t kEntryFields = 17;
inline constexpr size_t kRemedyFields = 3;
inline constexpr size_t kRemedyLineBelow = 30;
// A Value16 above this comes back as kValue16Replacement.
inline constexpr long kValue16Limit = 20000;
inline constexpr uint16_t kValue16Replacement = 444;

std::string Escape(std::string_view text);
// Unknown escapes stay as written.
std::string Unescape(std::string_view text);

// The download's checks, on the record on its way into the dump.
void ApplyDownloadChecks(Cas2Record& entry);

// The lines of a header, and of an entry with its remedies, each ended by
// a line feed, appended to out.
void AppendHeaderLine(const Cas1Record& header, std::string& out);
void AppendEntryLines(const Cas2Record& entry, std::string& out);

// The names of the fields that a reload cut to their room.
using Cuts = std::vector<std::string>;

// A header line into a cleared record. False for a line that is not one
// (a wrong number of fields).
bool ParseHeaderLine(std::string_view line, Cas1Record& header, Cuts& cuts);
// An entry line into a cleared record (its list is left alone) and its
// remedy count. False for a line that is not one, and for a count that is
// not a number from 0 to 65535.
bool ParseEntryLine(std::string_view line, Cas2Record& entry, uint32_t& remedyCount, Cuts& cuts);
// A remedy line; the Value16 rule applied.
Cas2Remed ParseRemedyLine(std::string_view line);

}  // namespace cases_dump
