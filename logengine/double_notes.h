// The double-notes check: replaying a log twice, or from two sources, can
// leave the same section of a note twice in a row; the check removes the
// repeat from every note's first-language text. RemoveDoubleNotes itself
// is declared with the run that calls it (run_engine.h).
#pragma once

#include <string>

// Removes from text each section that repeats the one after it. Sections
// are parted by a run of ten dashes or more. A text that begins with seven
// dashes is left alone. Two sections are equal when they are equal without
// their trailing blanks and line ends (a CR before a line feed goes with
// it) and without leading line ends; a removal keeps the character just before the later section (the
// line end of the separator, both bytes of a CR LF) and then drops the
// text's trailing line ends and dashes. Answers whether the text changed.
bool RemoveRepeatedSections(std::string& text);
