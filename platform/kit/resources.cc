// The resource tables the program's folders register: dialogs, windows,
// menu bars and accelerator tables, kept by id.
#include <map>

#include "core.h"

namespace kit {
namespace {

struct Registry {
  std::map<int, KIT_WINDOW_RES> dialogs, windows;
  std::map<int, std::vector<KIT_MENU_RES>> menus;
  std::map<int, std::vector<KIT_ACCEL_RES>> accels;
};

Registry& R() {
  static Registry registry;
  return registry;
}

template <typename Map>
const typename Map::mapped_type* Lookup(const Map& map, int id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const KIT_WINDOW_RES* FindDialogRes(int id) { return Lookup(R().dialogs, id); }
const KIT_WINDOW_RES* FindWindowRes(int id) { return Lookup(R().windows, id); }
const std::vector<KIT_MENU_RES>* FindMenuRes(int id) { return Lookup(R().menus, id); }
const std::vector<KIT_ACCEL_RES>* FindAccelRes(int id) { return Lookup(R().accels, id); }

MENU_TAG MatchAccel(int key, unsigned mods) {
  const auto* table = FindAccelRes(KIT_TASK_ACCEL);
  if (table == nullptr) return 0;
  for (const auto& entry : *table) {
    if (entry.key == key && entry.mods == mods) return entry.command;
  }
  return 0;
}

}  // namespace kit

// Texts are kept by pointer: resource tables are constants of their folder.
void xvt_res_register_dialog(const KIT_WINDOW_RES& res) { kit::R().dialogs[res.id] = res; }
void xvt_res_register_window(const KIT_WINDOW_RES& res) { kit::R().windows[res.id] = res; }
void xvt_res_register_menubar(int id, const std::vector<KIT_MENU_RES>& menus) {
  kit::R().menus[id] = menus;
}
void xvt_res_register_accel(int id, const std::vector<KIT_ACCEL_RES>& keys) {
  kit::R().accels[id] = keys;
}

namespace {

// a * b / c rounded half away from zero, as the system's dialog layout does.
short MulDiv(int a, int b, int c) {
  const long p = static_cast<long>(a) * b;
  return static_cast<short>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

// 4 units across the dialog font's average character, 8 down its height.
short kit_du_to_px_h(short du) { return MulDiv(du, kit::Current().DialogFont().width, 4); }
short kit_du_to_px_v(short du) { return MulDiv(du, kit::Current().DialogFont().height, 8); }
