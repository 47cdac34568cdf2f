// The entries a replay writes for each record it rejects, skips or
// applies, and the per-message counts of a run's rejections.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fill.h"
#include "rlog_text.h"

// Kinds of an entry. Applied records are written with kind 0 and message
// kAppliedRecordMsg.
inline constexpr int kRlogErrorKind = 1;
inline constexpr int kRlogWarningKind = 2;
inline constexpr long kAppliedRecordMsg = 5383;
// A failed step of the chain rule undid the record; the entry's message
// names the record's remedy (field 2).
inline constexpr long kMsgChainNotChanged = 9831;

// Message and kind of the last entry asked for, written or not.
extern int32_t LastRlogErrorMsgId;
extern int32_t LastRlogErrorKind;

// One message of a run's statistics; a slot whose count is 0 is free.
struct RunErrorCount {
  int32_t Count;
  int32_t MsgId;
  int32_t Kind;
};
inline constexpr size_t kRunErrorSlots = 25;
extern std::array<RunErrorCount, kRunErrorSlots> RunErrorCounts;

// The text of a message in the configured language (empty while the
// message table is not open).
std::string RlogMessageText(long id);

// The lines of one entry, each ended by a line feed. The record's text is
// split with offsets; libraryError is the code shown as "(H-%d)".
std::string RlogErrorEntry(long msgId, const RlogRecord& record, const RlogFieldOffsets& offsets, int kind,
                           int libraryError);

// Remembers msgId and kind; with a file, appends the record's entry and
// flushes. With no offsets the record's text is split here and left split.
// KovraError is the same after the call as before it.
void ReportRlogError(std::FILE* file, long msgId, RlogRecord& record, const RlogFieldOffsets* offsets, int kind);

// Frees every slot (at the start of a run).
void ClearRunErrorCounts();
// Counts the last entry's message and kind; a 26th distinct pair is not
// counted.
void CountRunError();

// A message of the table filled with the record's values through the one
// template filler, sized to fit (a note's texts run to thousands of
// characters); a text that asks for more, fewer or other values than it is
// given still fills without reading past them.
template <class... Args>
std::string RlogFormat(std::string_view tmpl, const Args&... args) {
  return FillTemplate(tmpl, {FillArg(args)...});
}
