// List boxes and combo boxes: lines, sorted insertion and selection.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core.h"

using namespace kit;

namespace {

// Gives null for an unknown handle, for an object that is not a control and for one already being
// destroyed; the calls below turn that into FALSE, 0, -1, null or no action.
Obj* ListCtl(WINDOW ctl) {
  Obj* obj = Find(ctl);
  if (obj == nullptr || obj->kind != ObjKind::Control || obj->destroying) return nullptr;
  return obj;
}

// Sorted lists order as the system's lists do: without regard to case.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool ShowsSelection(const Obj& ctl) {
  return ctl.ctl_kind == WC_LISTEDIT || ctl.ctl_kind == WC_LISTBUTTON;
}

}  // namespace

BOOLEAN xvt_list_add(WINDOW ctl, int index, const char* text) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr || text == nullptr) return FALSE;
  size_t at = obj->items.size();
  if (obj->flags & CTL_FLAG_SORTED) {
    // The caller's index is ignored in a sorted list. upper_bound puts a new line after its
    // equals: adding "PEAR" to "apple", "Pear" gives position 2.
    at = static_cast<size_t>(
        std::upper_bound(obj->items.begin(), obj->items.end(), std::string(text), LessNoCase) -
        obj->items.begin());
  } else if (index >= 0 && static_cast<size_t>(index) < obj->items.size()) {
    // A negative or too large index leaves the position at the end: with three lines, -1 and 3
    // both append, while 1 inserts before the second line.
    at = static_cast<size_t>(index);
  }
  obj->items.insert(obj->items.begin() + static_cast<long>(at), text);
  // The selection marks run parallel to the lines, so both vectors change at the same position;
  // otherwise marks would slide to other lines.
  obj->selected.insert(obj->selected.begin() + static_cast<long>(at), false);
  Current().ListChanged(*obj);
  return TRUE;
}

BOOLEAN xvt_list_rem(WINDOW ctl, int index) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr || index < 0 || static_cast<size_t>(index) >= obj->items.size()) return FALSE;
  obj->items.erase(obj->items.begin() + index);
  obj->selected.erase(obj->selected.begin() + index);
  Current().ListChanged(*obj);
  return TRUE;
}

void xvt_list_clear(WINDOW ctl) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr) return;
  obj->items.clear();
  obj->selected.clear();
  Current().ListChanged(*obj);
}

int xvt_list_count_all(WINDOW ctl) {
  Obj* obj = ListCtl(ctl);
  return obj != nullptr ? static_cast<int>(obj->items.size()) : 0;
}

int xvt_list_count_sel(WINDOW ctl) {
  Obj* obj = ListCtl(ctl);
  return obj != nullptr ? static_cast<int>(std::count(obj->selected.begin(), obj->selected.end(), true))
                        : 0;
}

char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, long size) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr || index < 0 || static_cast<size_t>(index) >= obj->items.size() ||
      buf == nullptr || size <= 0) {
    return nullptr;
  }
  const std::string& text = obj->items[static_cast<size_t>(index)];
  // One byte is kept for the terminator: "Pears" with a size of 4 comes back as "Pea".
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return buf;
}

int xvt_list_get_sel_index(WINDOW ctl) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr) return -1;
  for (size_t i = 0; i < obj->selected.size(); ++i) {
    if (obj->selected[i]) return static_cast<int>(i);
  }
  return -1;
}

BOOLEAN xvt_list_is_sel(WINDOW ctl, int index) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr || index < 0 || static_cast<size_t>(index) >= obj->selected.size()) return FALSE;
  return obj->selected[static_cast<size_t>(index)] ? TRUE : FALSE;
}

void xvt_list_set_sel(WINDOW ctl, int index, BOOLEAN select) {
  Obj* obj = ListCtl(ctl);
  if (obj == nullptr) return;
  if (index < 0) {
    // A negative index with select false clears the whole selection; with select true it changes
    // nothing.
    if (!select) std::fill(obj->selected.begin(), obj->selected.end(), false);
  } else if (static_cast<size_t>(index) < obj->selected.size()) {
    // A single-selection list drops its old mark first, so one line at most stays selected.
    if (select && !(obj->flags & CTL_FLAG_MULTIPLE)) {
      std::fill(obj->selected.begin(), obj->selected.end(), false);
    }
    obj->selected[static_cast<size_t>(index)] = select != FALSE;
    // The title holds what a combo box shows. Deselecting a line leaves it as it was.
    if (select && ShowsSelection(*obj)) obj->title = obj->items[static_cast<size_t>(index)];
  }
  Current().SelectionChanged(*obj);
}
