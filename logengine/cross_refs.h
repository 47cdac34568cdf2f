// Cross-reference lists: a reference names another symptom by a level
// digit and level texts joined by " - ", relative to the symptom S whose
// field holds it; a list joins references by " / ".
//
// Digit N says that the first level text names a symptom of level N among
// the children of S's ancestor of level N - 1 (among the chapters for 1).
// Levels are looked up by text among the children (key 1 for the first
// language, key 3 for the second; fieldLanguage 0 is the first, any other
// value the second).
//
// These calls read into records of their own: SymptomBuffer is left alone,
// but the symptom table's position moves, so a caller about to rewrite S
// reads it again first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zul.h"

// The work copy of a list being brought into form; a longer list or
// result is refused by the callers.
inline constexpr size_t kRefWorkChars = 4096;

// Resolves one reference against the tree: 0 with the symptom its last
// level matched in destNumber/destPosition, or 1 (a reference that does
// not begin with 1 to 9, a level that names no child). A level text
// matches the first child in key order whose text begins with it, case
// ignored.
int CheckRefDestination(ZulHandle symptoms, uint32_t number, uint16_t position, std::string_view reference,
                        int fieldLanguage, uint32_t& destNumber, uint16_t& destPosition);

// Style 1: rewrites a list whose first character is 1 to 9 in place, each
// level cut to the shortest unambiguous words of its text, S's own leading
// ancestors left out (the digit raised instead; the last level always
// stays), items joined by separator. caseMode 1 cases the levels: chapter
// upper, level 2 a capital first, deeper lower; 0 keeps the case. An item
// that does not begin with 1 to 9 is copied unchanged. 0 done; 1 when the
// text or the result would pass kRefWorkChars (the text is left as it
// was).
int NormalizeRefText(ZulHandle symptoms, uint32_t number, uint16_t position, std::string& text,
                     std::string_view separator, int fieldLanguage, int caseMode);

// The items of a list: each runs up to the next "/ " (or the end), with
// trailing blanks, then hyphens, then blanks removed; the "/ " is skipped.
// A list that begins with " / " has an empty first item.
std::vector<std::string> SplitRefList(std::string_view text);

// Style 2: every item that resolves (as written, else lower-cased) and has
// more than one level is rewritten from its destination's path: "2" and
// the path below the chapter when the destination lies in S's chapter,
// else "1" and the whole path. A one-level item keeps its text (lower-cased
// when it resolved only so); one that does not resolve stays as written.
void CanonicalizeRefList(ZulHandle symptoms, uint32_t number, uint16_t position, std::vector<std::string>& items,
                         int fieldLanguage);

// Orders the items: the higher first byte first (unsigned), so items that
// begin with a letter come before the references and those that begin
// below '1', such as "(= ...)", after them; equal first bytes by the rest
// upper-cased; empty items last. 1 when the order changed, else 0.
int SortRefList(std::vector<std::string>& items);
