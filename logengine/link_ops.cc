#include "link_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "run_lookups.h"

namespace {

constexpr uint16_t kAuthorMask = 0x7FFF;
constexpr const char* kNone = "0";  // field 2 or 3: no remedy, no author

// The key fields a link record names: remedy (field 2), author (3),
// degree (4) and type (5).
struct LinkKey {
  uint16_t Remedy = 0;
  uint16_t Author = 0;
  uint8_t Degree = 0;
  uint8_t Type = 0;
};

// A number field as decimal text; one outside 0 to 255 does not fit the
// link's byte and is refused rather than wrapped.
bool ByteOf(const char* text, uint8_t& value) {
  const long v = std::strtol(text, nullptr, 10);
  if (v < 0 || v > 255) return false;
  value = static_cast<uint8_t>(v);
  return true;
}

// A verdict other than 0 has written its entry.
int ResolveKey(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, LinkKey& key) {
  if (std::strcmp(p.Field(record, 2), kNone) != 0) {
    ZulClearRemed(&RemedyBuffer);
    std::snprintf(RemedyBuffer.Abbrev, sizeof RemedyBuffer.Abbrev, "%s", p.Field(record, 2));
    if (RunFindRemedByAbbrev(RemedyTable, RemedyBuffer) != 0) {
      ReportRlogError(errorFile, kMsgRemedyUnknown, record, &p.Offsets, kRlogErrorKind);
      return kRlogError;
    }
    key.Remedy = RemedyBuffer.RemedyNumber;
  }
  if (std::strcmp(p.Field(record, 3), kNone) != 0) {
    ZulClearAuthor(&AuthorBuffer);
    std::snprintf(AuthorBuffer.Abbrev, sizeof AuthorBuffer.Abbrev, "%s", p.Field(record, 3));
    if (RunFindAuthorByAbbrev(AuthorTable, AuthorBuffer) != 0) {
      ReportRlogError(errorFile, kMsgAuthorUnknown, record, &p.Offsets, kRlogErrorKind);
      return kRlogError;
    }
    key.Author = AuthorBuffer.AuthorNumber & kAuthorMask;
  }
  if (!ByteOf(p.Field(record, 4), key.Degree) || !ByteOf(p.Field(record, 5), key.Type)) {
    ReportRlogError(errorFile, kMsgDegreeOutOfRange, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  return kRlogApplied;
}

const char* DefaultFolderOf(int type) {
  switch (type) {
    case 1: return DefaultVideo;
    case 2: return DefaultSound;
    case 3: return DefaultImage;
    default: return "";
  }
}

// One change of the link table as the record's unit; a change or a commit
// that fails writes the entry of message.
int ChangeOnce(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, long message, auto change) {
  RecordUnit unit;
  if (change() != kZulOk || unit.Keep() != kZulOk) {
    ReportRlogError(errorFile, message, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  return kRlogApplied;
}

int AddLink(RlogRecord& record, std::FILE* errorFile, ZulHandle linkTable, const RlogPrologue& p) {
  LinkKey key;
  if (const int verdict = ResolveKey(record, errorFile, p, key); verdict != kRlogApplied) return verdict;
  LinkRecord link;
  ZulClearLink(&link);
  const char* description = p.Field(record, 6);
  const std::string_view file = LinkFileName(p.Field(record, 7), key.Type);
  // Each text keeps its NUL within its field.
  if (std::strlen(description) >= sizeof link.Description || file.size() >= sizeof link.FileName) {
    ReportRlogError(errorFile, kMsgLinkTextTooLong, record, &p.Offsets, kRlogErrorKind);
    return kRlogError;
  }
  link.Number = p.Number;
  link.Position = p.Position;
  link.Remedy = key.Remedy;
  link.Author = key.Author;
  link.Degree = key.Degree;
  link.Type = key.Type;
  std::memcpy(link.Description, description, std::strlen(description) + 1);
  std::memcpy(link.FileName, file.data(), file.size());
  link.FileName[file.size()] = '\0';
  // An equal link already there does not stop the addition: the table
  // keeps both.
  return ChangeOnce(record, errorFile, p, kMsgLinkNotAdded, [&] { return ZulSaveLink(linkTable, &link, kZulAdd); });
}

int DeleteLink(RlogRecord& record, std::FILE* errorFile, ZulHandle linkTable, const RlogPrologue& p) {
  LinkKey key;
  if (const int verdict = ResolveKey(record, errorFile, p, key); verdict != kRlogApplied) return verdict;
  LinkRecord link;
  ZulClearLink(&link);
  link.Number = p.Number;
  link.Position = p.Position;
  link.Remedy = key.Remedy;
  link.Degree = key.Degree;
  link.Author = key.Author;
  link.Type = key.Type;
  // The degree leads the search but does not decide: the first link at
  // or after the key goes when it agrees on the other four.
  if (ZulFindFullLink(linkTable, &link, 0, kZulAtOrAfter) != kZulOk || link.Number != p.Number ||
      link.Position != p.Position || link.Remedy != key.Remedy || link.Author != key.Author ||
      link.Type != key.Type) {
    return kRlogApplied;
  }
  return ChangeOnce(record, errorFile, p, kMsgLinkNotDeleted, [&] { return ZulDeleteLink(linkTable); });
}

}  // namespace

std::string_view LinkFileName(std::string_view name, int type) {
  const std::string_view folder = DefaultFolderOf(type);
  if (folder.empty() || name.size() <= folder.size() || !name.starts_with(folder)) return name;
  const char next = name[folder.size()];
  if (next != '\\' && next != '/') return name;
  return name.substr(folder.size() + 1);
}

int RlogAddLink(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle linkTable,
                ZulHandle /*atTable*/, int /*flag*/) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? AddLink(record, errorFile, linkTable, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}

int RlogDeleteLink(RlogRecord& record, std::FILE* errorFile, ZulHandle symptomTable, ZulHandle linkTable,
                   ZulHandle /*atTable*/, int /*flag*/) {
  RlogPrologue p;
  const int verdict = RlogApplierPrologue(record, errorFile, symptomTable, p) == 0
                          ? DeleteLink(record, errorFile, linkTable, p)
                          : kRlogError;
  RestoreRlogSeparators(record.Text, p.Length);
  return verdict;
}
