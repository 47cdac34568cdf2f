/*
 * Turns a log record into a readable entry for the error file and tallies a run's errors by
 * message and kind. ReportRlogError remembers the message and kind, then writes the text that
 * RlogErrorEntry builds from numbered messages and the record's fields. CountRunError counts the
 * remembered pair, so it must follow the report it belongs to.
 */
#include "error_report.h"

#include <cstring>
#include <vector>

#include "engine_state.h"
#include "frame.h"
#include "run_lookups.h"

int32_t LastRlogErrorMsgId = 0;
int32_t LastRlogErrorKind = 0;
// A slot whose Count is 0 is free.
std::array<RunErrorCount, kRunErrorSlots> RunErrorCounts{};

namespace {

constexpr long kOperationNameBase = 2628;  // + operation code: its name
// Codes 1 to 18 lead to messages 2629 to 2646.
constexpr int kMaxOperation = 18;


std::string FillId(long id, const auto&... args) { return RlogFormat(RlogMessageText(id), args...); }

// Detail lines per operation: a message and the fields that fill it.
struct DetailLine {
  long msgId;
  // Indexes of record fields in the order the message takes them, which need not be record order:
  // operation 4 puts field 2 fourth. Entries from count on are unused.
  int fields[5];
  int count;
};

std::vector<DetailLine> DetailsOf(int operation) {
  switch (operation) {
    case 1: return {{2734, {2, 3, 4, 5}, 4}};
    case 2:
    case 3: return {{2742, {2, 3, 4}, 3}};
    case 4: return {{2747, {3, 4, 5, 2, 6}, 5}, {2748, {7}, 1}, {2749, {8}, 1}};
    case 5:
    case 6: return {{2757, {2}, 1}, {2758, {3}, 1}, {2759, {4}, 1}};
    case 7:
      return {{2757, {2}, 1}, {2763, {3}, 1}, {2764, {4}, 1},
              {2757, {5}, 1}, {2763, {6}, 1}, {2764, {7}, 1}};
    case 8:
    case 9: return {{2757, {2}, 1}, {2764, {3}, 1}, {2757, {4}, 1}, {2764, {5}, 1}};
    case 14:
    case 15: return {{2742, {2, 3, 4}, 3}, {3423, {5, 6, 7}, 3}};
    case 16:
    // These two operations bring their own 2733 line with fields 0 and 2, so RlogErrorEntry leaves
    // out the general one with fields 0 and 1.
    case 17: return {{2733, {0, 2}, 2}, {5072, {0, 1}, 2}};
    case 18: return {{5510, {2, 3}, 2}};
    // An unknown code gets no detail lines; its entry shows the bare number.
    default: return {};
  }
}

}  // namespace

std::string RlogMessageText(long id) { return RunMessageText(id); }

std::string RlogErrorEntry(long msgId, const RlogRecord& record, const RlogFieldOffsets& offsets, int kind,
                           int libraryError) {
  auto field = [&](int i) -> const char* { return record.Text + offsets[i]; };
  std::string entry;
  if (msgId == kAppliedRecordMsg) {
    entry += RlogMessageText(kAppliedRecordMsg);
  } else {
    entry += RlogMessageText(kind == kRlogErrorKind ? 2732 : 5548);
    // The record's remedy is a value filled into our text, never a template.
    const std::string text =
        msgId == kMsgChainNotChanged ? RlogFormat(RlogMessageText(msgId), field(2)) : RlogMessageText(msgId);
    entry += RlogFormat("%s (H-%d)", text.c_str(), libraryError);
  }
  entry += '\n';

  char date[64] = "";
  char time[16] = "";
  DateLongToChar(Language, static_cast<long>(record.Date), DateFormat, date);
  TimeLongToChar(Language, static_cast<long>(record.Time), "hh:mm:ss", time);
  entry += FillId(2729, static_cast<long>(record.RlogId), date, time, static_cast<int>(record.User)) + '\n';

  const int operation = record.Operation;
  if (operation != 16 && operation != 17) entry += FillId(2733, field(0), field(1)) + '\n';

  entry += RlogMessageText(2730);
  // The code comes from a file: only 1 to 18 have a name.
  if (operation >= 1 && operation <= kMaxOperation) {
    entry += RlogMessageText(kOperationNameBase + operation);
  } else {
    entry += std::to_string(operation);
  }
  entry += '\n';

  for (const DetailLine& d : DetailsOf(operation)) {
    const int* f = d.fields;
    // The arguments are a parameter pack, so their number must be fixed at compile time and each
    // count needs its own call.
    switch (d.count) {
      case 1: entry += FillId(d.msgId, field(f[0])); break;
      case 2: entry += FillId(d.msgId, field(f[0]), field(f[1])); break;
      case 3: entry += FillId(d.msgId, field(f[0]), field(f[1]), field(f[2])); break;
      case 4: entry += FillId(d.msgId, field(f[0]), field(f[1]), field(f[2]), field(f[3])); break;
      default: entry += FillId(d.msgId, field(f[0]), field(f[1]), field(f[2]), field(f[3]), field(f[4])); break;
    }
    entry += '\n';
  }
  entry += std::string(76, '-') + '\n';
  return entry;
}

void ReportRlogError(std::FILE* file, long msgId, RlogRecord& record, const RlogFieldOffsets* offsets, int kind) {
  // Set before the file is looked at, so errors can be counted even when no file is open.
  LastRlogErrorMsgId = static_cast<int32_t>(msgId);
  LastRlogErrorKind = kind;
  if (file == nullptr) return;
  // Kept so that the entry shows the error being reported and the caller finds it unchanged,
  // whatever the calls below do to it.
  const int saved = KovraError;
  RlogFieldOffsets own{};
  if (offsets == nullptr) {
    GetRlogFieldOffsets(record.Text, own);
    offsets = &own;
  }
  const std::string entry = RlogErrorEntry(msgId, record, *offsets, kind, saved);
  std::fwrite(entry.data(), 1, entry.size(), file);
  // Each entry leaves the buffer at once, so it is not lost if the program stops later in the run.
  std::fflush(file);
  KovraError = saved;
}

void ClearRunErrorCounts() { RunErrorCounts.fill(RunErrorCount{0, 0, 0}); }

void CountRunError() {
  for (RunErrorCount& slot : RunErrorCounts) {
    // The test for a used slot keeps a cleared one, all zeros, from matching message 0 of kind 0.
    if (slot.Count != 0 && slot.MsgId == LastRlogErrorMsgId && slot.Kind == LastRlogErrorKind) {
      ++slot.Count;
      return;
    }
  }
  // Reached only when the pair is new. It takes the first free slot; once all are taken, further
  // new pairs are not counted.
  for (RunErrorCount& slot : RunErrorCounts) {
    if (slot.Count == 0) {
      slot = RunErrorCount{1, LastRlogErrorMsgId, LastRlogErrorKind};
      return;
    }
  }
}
