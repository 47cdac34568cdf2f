// The run of a text listing (CurrentLogFile): each entry read back into a
// log record and applied as the log run applies its records. The task of
// the progress window, started by OK of dialog 111 in mode 4.
#pragma once

#include <cstddef>
#include <string>

// ApplyTextLogFile is declared with its starter (update_commands.h).

// The note work buffers of a text run, twice the log run's.
inline constexpr size_t kTextRunNoteWorkSize = 8193;
// What the reader leaves in KovraError at the end of its input.
inline constexpr int kTextInputEnd = 101;

// Messages of the text run.
inline constexpr long kMsgYesButton = 65;
inline constexpr long kMsgNoButton = 66;
inline constexpr long kMsgTextRunStarts = 5344;
inline constexpr long kMsgNoSeparator = 5345;     // followed directly by 5346
inline constexpr long kMsgNoSeparatorAsk = 5346;

// The four outputs as the run opens them: the text log (OptTextLogFile, or
// "logtext.txt" in LogFileDir), the applied entries (always "logtext.ok"
// there), the error file (OptErrorFile, or "logtext.err" there) and the
// report (OptStatisticsFile, or CurrentLogFile with ".rpt").
enum class TextRunFile { kTextLog, kApplied, kErrors, kReport };
std::string TextRunOutput(TextRunFile file);

// The first of the four outputs that may not be written: it names the
// listing, a table open now or of the current repertory, or another of the
// outputs; empty when all four may be written.
std::string RefusedTextRunOutput();
