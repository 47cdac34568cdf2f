#include "link_ops.h"

#include <cstdio>
#include <cstring>

#include "config.h"
#include "dispatch.h"
#include "engine_state.h"
#include "error_report.h"
#include "record_unit.h"
#include "remedy_ops.h"
#include "run_lookups.h"

namespace {


// The key fields a link record names: remedy (field 2), author (3),
// degree (4) and type (5).
struct LinkKey {
  uint16_t Remedy = 0;
  uint16_t Author = 0;
  uint8_t Degree = 0;
  uint8_t Type = 0;
};

// A verdict other than 0 has written its entry.
int ResolveKey(RlogRecord& record, std::FILE* errorFile, const RlogPrologue& p, LinkKey& key) {
  if (FindRlogRemedyAndAuthor(record, errorFile, p, 2, 3, true, kRlogErrorKind, &key.Remedy, &key.Author) != 0) {
    return kRlogError;
  }
  if (!RlogByteField(p.Field(record, 4), key.Degree) || !RlogByteField(p.Field(record, 5), key.Type)) {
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
