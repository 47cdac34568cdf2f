// The message table: texts by (id, language).
//
// Packed form: id u32, language u8, text 101 bytes.
#include <cstring>

#include "fields.h"
#include "table.h"
#include "textform.h"

namespace {

const MessageRecord& AsMessage(const void* r) { return *static_cast<const MessageRecord*>(r); }

void PackMessage(const void* record, std::string& out) {
  const MessageRecord& m = AsMessage(record);
  ZulWriter w(out);
  w.U32(m.Id);
  w.U8(m.Language);
  w.Text(m.Text, sizeof m.Text);
}

void ClearMessage(void* record) { memset(record, 0, sizeof(MessageRecord)); }

// No length check comes first: short input clears ok() and long input fails AtEnd(). After a
// failure the record may be partly filled; 105 bytes give the id and language but an empty text.
bool UnpackMessage(std::span<const uint8_t> bytes, void* record) {
  ClearMessage(record);
  MessageRecord& m = *static_cast<MessageRecord*>(record);
  ZulReader r(bytes);
  m.Id = r.U32();
  m.Language = r.U8();
  r.Text(m.Text, sizeof m.Text);
  m.Text[sizeof m.Text - 1] = '\0';
  return r.ok() && r.AtEnd();
}

// Five bytes, id first, so the languages of one id lie together: id 1, language 2 gives 00 00 00
// 01 02. The kind marks this key as unique, so an id has one text per language.
void IdAndLanguage(const void* record, std::string& out) {
  ZulKeyBuilder k(out);
  k.U32(AsMessage(record).Id);
  k.U8(AsMessage(record).Language);
}

// ID, LANGUAGE, TEXT.
void MessageToLine(const void* record, std::string& line) {
  const MessageRecord& m = AsMessage(record);
  ZulLineWriter w;
  w.Number(m.Id);
  w.Number(m.Language);
  w.Text(m.Text, sizeof m.Text);
  line = w.line();
}

bool MessageFromLine(std::string_view line, void* record, std::string& error) {
  ClearMessage(record);
  MessageRecord& m = *static_cast<MessageRecord*>(record);
  ZulLineReader r(line);
  m.Id = static_cast<uint32_t>(r.Number("ID", 0xFFFFFFFFu));
  m.Language = static_cast<uint8_t>(r.Number("LANGUAGE", 0xFF));
  r.Text("TEXT", m.Text, sizeof m.Text);
  if (!r.Finish()) error = r.error();
  return r.ok();
}

}  // namespace

const ZulRecordKind& ZulMessageKind() {
  static const ZulRecordKind kind{
      "message",       ".dat",        ".idx", sizeof(MessageRecord), &PackMessage, &UnpackMessage,
      &ClearMessage,   {{true, &IdAndLanguage}}, &MessageToLine, &MessageFromLine};
  return kind;
}

ZulHandle MsgOpen(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulMessageKind(), base, access, indexed);
}

// Fills buffer with the id in four bytes, low byte first, the language in one, then the text, and
// returns a pointer to that text inside buffer. The caller must provide 106 bytes: 5 + 100 + the
// NUL. A message that isn't found gives an empty text, not null.
char* KovraMessage(ZulHandle table, long id, int language, char* buffer) {
  if (!buffer) return nullptr;
  // The callers fill the text with the code of the call before.
  const int saved = KovraError;
  MessageRecord m{};
  m.Id = static_cast<uint32_t>(id);
  m.Language = static_cast<uint8_t>(language);
  const ZulRecordKind* kind = ZulHandleKind(table);
  // The ranges are tested on the uncut arguments, since the casts above would turn language 256
  // into 0 and find the wrong text. Comparing the pack function ensures the handle's records are
  // MessageRecords before the find writes into m.
  const bool found = id >= 0 && id <= 0xFFFFFFFFL && language >= 0 && language <= 0xFF && kind &&
                     kind->pack == &PackMessage && ZulFindRecord(table, &m, 0, kZulEqual) == kZulOk;
  // Must follow the lookup, whose own result code would otherwise replace the caller's.
  KovraError = saved;
  const uint32_t stored = found ? m.Id : static_cast<uint32_t>(id);
  // Id 258 is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>(stored >> (8 * i));
  buffer[4] = static_cast<char>(language);
  char* text = buffer + 5;
  const size_t n = found ? strnlen(m.Text, 100) : 0;
  memcpy(text, m.Text, n);
  text[n] = '\0';
  return text;
}

// Both ignored arguments leave the rebuild to depend on base and the kind alone.
int ZulRebuildMessage(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulMessageKind(), base);
}
