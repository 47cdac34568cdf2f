// The view kind: ViewRecord at its 2085 bytes.
#include <charconv>
#include <cstring>

#include "fields.h"
#include "repertory_records.h"
#include "textform.h"
#include "typed_calls.h"

namespace {

// The stored size is fixed: 36 bytes ahead of the bitmap and 2049 bytes of bitmap. The assertion
// stops the build if ViewRecord::Authors changes size, which would change the file format.
constexpr size_t kViewSize = 2085;
constexpr size_t kBitmapOffset = 36;
static_assert(kBitmapOffset + sizeof(ViewRecord::Authors) == kViewSize);

const ViewRecord& AsView(const void* r) { return *static_cast<const ViewRecord*>(r); }

// Writes four zero bytes, the number at offset 4, zeros up to offset 36, then the bitmap.
// UnpackView must skip and read the same lengths.
void PackView(const void* record, std::string& out) {
  const ViewRecord& v = AsView(record);
  ZulWriter w(out);
  w.Zeros(4);
  w.U8(v.Number);
  w.Zeros(kBitmapOffset - 5);
  w.Bytes(v.Authors, sizeof v.Authors);
}

void ClearView(void* record) { memset(record, 0, sizeof(ViewRecord)); }

bool UnpackView(std::span<const uint8_t> bytes, void* record) {
  // Clearing comes before the size check, so bytes of a wrong length leave a zeroed record. The
  // skipped bytes are not looked at, and packing the record again writes them as zeros.
  ClearView(record);
  ViewRecord& v = *static_cast<ViewRecord*>(record);
  if (bytes.size() != kViewSize) return false;
  ZulReader r(bytes);
  r.Skip(4);
  v.Number = r.U8();
  r.Skip(kBitmapOffset - 5);
  r.Bytes(v.Authors, sizeof v.Authors);
  return r.ok() && r.AtEnd();
}

// Keys 0 and 1: the view number, unique (a view number names one view).
// The program walks key 1; key 0 finds one view by its number.
void NumberKey(const void* record, std::string& out) { ZulKeyBuilder(out).U8(AsView(record).Number); }

// The last bit of the bitmap: 2049 * 8 - 1 = 16391.
constexpr unsigned kMaxAuthor = sizeof(ViewRecord::Authors) * 8 - 1;

// NUMBER, AUTHORS: the view's author numbers ascending, comma-separated.
void ViewToLine(const void* record, std::string& line) {
  const ViewRecord& v = AsView(record);
  ZulLineWriter w;
  w.Number(v.Number);
  std::string authors;
  // Walking the numbers upwards gives the same text for the same set, whatever order the authors
  // were added in.
  for (unsigned n = 0; n <= kMaxAuthor; ++n) {
    if (!ZulViewHasAuthor(v, n)) continue;
    if (!authors.empty()) authors += ',';
    authors += std::to_string(n);
  }
  // The digits and commas hold no NUL, so the whole list is written; a view without authors gives
  // an empty field.
  w.Text(authors.c_str(), authors.size());
  line = w.line();
}

bool ViewFromLine(std::string_view line, void* record, std::string& error) {
  ClearView(record);
  ViewRecord& v = *static_cast<ViewRecord*>(record);
  ZulLineReader r(line);
  // The limit of 0xFF makes the cast lossless.
  v.Number = static_cast<uint8_t>(r.Number("NUMBER", 0xFF));
  const std::string authors = r.List("AUTHORS", "author number 0.." + std::to_string(kMaxAuthor));
  // Line errors are settled before the list is parsed, because a failed List answers an empty
  // string, which would pass as a view without authors.
  if (!r.Finish()) {
    error = r.error();
    return false;
  }
  // Takes one entry per turn. An empty entry between commas fails in from_chars, and so does
  // anything left after the digits. Order is free, and a repeated number just sets its bit again.
  // On failure the authors before the bad entry are already set in the record.
  for (size_t start = 0; start < authors.size();) {
    size_t end = authors.find(',', start);
    if (end == std::string::npos) end = authors.size();
    unsigned n = 0;
    const auto [p, ec] = std::from_chars(authors.data() + start, authors.data() + end, n);
    if (ec != std::errc() || p != authors.data() + end || n > kMaxAuthor) {
      error = "AUTHORS: not an author number: \"" + authors.substr(start, end - start) + "\"";
      return false;
    }
    ZulViewSetAuthor(v, n, true);
    start = end + 1;
  }
  return true;
}

}  // namespace

// Bits run from the highest down: author 10 is byte 1, bit 0x20. A number past the bitmap is no
// member.
bool ZulViewHasAuthor(const ViewRecord& view, unsigned author) {
  if (author / 8 >= sizeof view.Authors) return false;
  return (view.Authors[author / 8] & (0x80u >> (author % 8))) != 0;
}

void ZulViewSetAuthor(ViewRecord& view, unsigned author, bool member) {
  // A number past the bitmap is ignored without a sign to the caller, so ViewFromLine checks the
  // range itself.
  if (author / 8 >= sizeof view.Authors) return;
  const auto bit = static_cast<uint8_t>(0x80u >> (author % 8));
  uint8_t& byte = view.Authors[author / 8];
  byte = static_cast<uint8_t>(member ? byte | bit : byte & ~bit);
}

const ZulRecordKind& ZulViewKind() {
  // Built on the first call and shared from then on. Both keys use the same builder and are
  // unique, so they order the views alike.
  static const ZulRecordKind kind{"view",      ".dat", ".idx", sizeof(ViewRecord), &PackView, &UnpackView,
                                  &ClearView,  {{true, &NumberKey}, {true, &NumberKey}},
                                  &ViewToLine, &ViewFromLine};
  return kind;
}

ZulHandle ZulOpenView(const char* base, int access, int indexed) {
  return ZulOpenTable(ZulViewKind(), base, access, indexed);
}
ZulHandle ZulCreateView(const char* base, int access, int indexed) {
  return ZulCreateTable(ZulViewKind(), base, access, indexed);
}
int16_t ZulFindFullView(ZulHandle table, ViewRecord* record, int key, int mode) {
  return ZulFindTyped(ZulViewKind(), table, record, key, mode);
}
int16_t ZulSaveView(ZulHandle table, const ViewRecord* record, int mode) {
  return ZulSaveTyped(ZulViewKind(), table, record, mode);
}
int16_t ZulDeleteView(ZulHandle table) { return ZulDeleteTyped(ZulViewKind(), table); }
void ZulClearView(ViewRecord* record) {
  if (record) ClearView(record);
}
// The two flags are accepted but have no effect on the rebuild.
int ZulRebuildView(const char* base, int /*access*/, int /*indexed*/) {
  return ZulRebuildTable(ZulViewKind(), base);
}
