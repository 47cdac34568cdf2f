// Table resources in the program's record form: id, sub-id, length, text.
#include <algorithm>
#include <cstring>

#include "fields.h"
#include "repertory_records.h"
#include "table.h"

namespace {

// Stored as the length (32 bits) and the text's bytes.
std::string PackResource(const ResourceRecord& r) {
  // Caps the length at 255, so a Length of 300 neither reads past Text nor stores something
  // DbGetResource would reject as too long.
  const size_t length = std::min<size_t>(r.Length, sizeof r.Text - 1);
  std::string out;
  ZulWriter w(out);
  w.U32(static_cast<uint32_t>(length));
  w.Bytes(r.Text, length);
  return out;
}

}  // namespace

int16_t DbGetResource(ZulHandle table, const ResourceRecord* key, ResourceRecord* out, int /*mode*/) {
  if (!key || !out) return static_cast<int16_t>(KovraError = kZulBadArgument);
  // Copied first, because key and out may be the same record and the memset below would wipe them.
  const uint32_t id = key->Id, subId = key->SubId;
  std::string bytes;
  if (int rc = ZulGetTableResource(table, id, subId, bytes)) return static_cast<int16_t>(rc);
  ZulReader r({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  const uint32_t length = r.U32();
  // The stored length must leave room for the NUL and match the bytes that follow exactly: "12" is
  // stored as 6 bytes, 4 of length and 2 of text. Until this passes, out is untouched.
  if (!r.ok() || length >= sizeof out->Text || r.Remaining() != length) {
    return static_cast<int16_t>(KovraError = kZulCorrupt);
  }
  memset(out, 0, sizeof *out);
  out->Id = id;
  out->SubId = subId;
  out->Length = length;
  r.Bytes(out->Text, length);
  return kZulOk;
}

int16_t DbUpdateResource(ZulHandle table, const ResourceRecord* resource) {
  if (!resource) return static_cast<int16_t>(KovraError = kZulBadArgument);
  std::string existing;
  // ZulPutTableResource also creates entries, as DbAddResource relies on, so this lookup is what
  // keeps an update from adding one.
  if (int rc = ZulGetTableResource(table, resource->Id, resource->SubId, existing)) return static_cast<int16_t>(rc);
  return static_cast<int16_t>(ZulPutTableResource(table, resource->Id, resource->SubId, PackResource(*resource)));
}

int16_t DbAddResource(ZulHandle table, const ResourceRecord* resource) {
  if (!resource) return static_cast<int16_t>(KovraError = kZulBadArgument);
  std::string existing;
  const int rc = ZulGetTableResource(table, resource->Id, resource->SubId, existing);
  if (rc == kZulOk) return static_cast<int16_t>(KovraError = kZulDuplicateKey);
  // Only "not there" allows the add; another error, such as a bad handle, goes back to the caller.
  if (rc != kZulEndOfTable) return static_cast<int16_t>(rc);
  return static_cast<int16_t>(ZulPutTableResource(table, resource->Id, resource->SubId, PackResource(*resource)));
}
