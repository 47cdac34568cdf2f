// Fonts, drawing and images. The core keeps each window's pen, brush,
// colours and font; the back-end paints.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "core.h"

using namespace kit;

namespace {

// Keeps values under number ids that callers hold as opaque pointers and never dereference.
// Numbering starts at 1, so no id is the null handle, and it only grows, so an id that was dropped
// finds nothing instead of a newer value.
template <typename T>
struct Table {
  std::map<uintptr_t, T> items;
  uintptr_t next = 1;
  uintptr_t Add(T value) {
    items.emplace(next, std::move(value));
    return next++;
  }
  // The pointer stays good while other values come and go, since map nodes do not move; it dies
  // with Drop of the same id.
  T* Get(const void* id) {
    auto it = items.find(reinterpret_cast<uintptr_t>(id));
    return it == items.end() ? nullptr : &it->second;
  }
  void Drop(const void* id) { items.erase(reinterpret_cast<uintptr_t>(id)); }
};

// Built at the first call, so a font can be made even while other globals are still being set up.
Table<Font>& Fonts() {
  static Table<Font> fonts;
  return fonts;
}
Table<ImageData>& Images() {
  static Table<ImageData> images;
  return images;
}

// The gate for painting calls: a control, a window being destroyed or a dead handle gives null,
// and the caller then does nothing.
Obj* Drawable(WINDOW win) {
  Obj* obj = Find(win);
  if (obj == nullptr || obj->destroying || obj->kind == ObjKind::Control) return nullptr;
  return obj;
}

// Takes the text only as a whole: "12" gives 12, while "12x" and "" fail and leave *out as it was.
bool ParseInt(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  *out = value;
  return true;
}

// Reads a little-endian number from its last byte down: 36 04 00 00 (hex) gives 0x436, or 1078. It
// does not check the range, so callers test the size of data first. The cast to unsigned char
// keeps bytes above 0x7F from spreading their sign.
uint32_t Le(const std::string& data, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

// Uncompressed BMP files of 1, 4, 8, 24 or 32 bits per pixel.
std::optional<ImageData> DecodeBmp(const std::string& data) {
  // 54 bytes are the 14-byte file header and the 40-byte info header; the fixed fields read below
  // all end before that.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const uint32_t offset = Le(data, 10, 4);
  const uint32_t header = Le(data, 14, 4);
  if (header < 40) return std::nullopt;
  const int32_t width = static_cast<int32_t>(Le(data, 18, 4));
  const int32_t raw_height = static_cast<int32_t>(Le(data, 22, 4));
  const int bits = static_cast<int>(Le(data, 28, 2));
  const uint32_t compression = Le(data, 30, 4);
  // The limit of 32767 keeps both sides within the short that RCT and xvt_image_get_dimensions
  // use.
  if (width <= 0 || raw_height == 0 || width > 32767 || (compression != 0 && compression != 3)) {
    return std::nullopt;
  }
  // A positive height means the file stores its bottom row first, a negative one its top row
  // first.
  const bool bottom_up = raw_height > 0;
  const int height = bottom_up ? raw_height : -raw_height;
  if (height > 32767) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  // Zero in the header stands for a full palette: 16 colours at 4 bits.
  uint32_t colors = Le(data, 46, 4);
  if (bits <= 8 && colors == 0) colors = 1u << bits;
  const size_t palette_at = 14 + header;
  // Rows are padded to a multiple of four bytes. A width of 5 at 24 bits is 120 bits: (120 + 31) /
  // 32 = 4 words, so 16 bytes for 15 bytes of pixels.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Tested once for all the rows, because the pixel loop reads them without further checks.
  if (offset + stride * static_cast<size_t>(height) > data.size()) return std::nullopt;
  if (bits <= 8 && palette_at + colors * 4 > data.size()) return std::nullopt;
  ImageData image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The image is kept top row first. With 3 rows stored bottom-up, y = 0 reads file row 2.
    const size_t row = offset + stride * static_cast<size_t>(bottom_up ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      uint32_t argb = 0xFF000000u;
      if (bits >= 24) {
        const size_t p = row + static_cast<size_t>(x) * (bits / 8);
        // Blue, green and red lie in that order, so three little-endian bytes give 0xRRGGBB. A
        // fourth byte at 32 bits is skipped and the pixel stays opaque.
        argb |= Le(data, p, 3);
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        const unsigned byte = static_cast<unsigned char>(data[row + bit / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 has bit = 4, so the shift
        // is 8 - 4 - 4 = 0 and the low half of the byte is taken.
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past the palette leaves the pixel opaque black.
        if (index < colors) argb |= Le(data, palette_at + index * 4, 3);
      }
      image.pixels[static_cast<size_t>(y) * width + x] = argb;
    }
  }
  return image;
}

}  // namespace

// ---- fonts -------------------------------------------------------------------

XVT_FNTID xvt_font_create() { return reinterpret_cast<XVT_FNTID>(Fonts().Add(Font{})); }
// Windows and controls hold copies of the font, so they keep theirs when the id goes.
void xvt_font_destroy(XVT_FNTID font) { Fonts().Drop(font); }

// Changes the font only after every field has passed, so a refused text leaves it whole.
// "01\Arial\1\10\" gives family Arial, style 1 and size 10.
BOOLEAN xvt_font_deserialize(XVT_FNTID font, const char* desc) {
  Font* f = Fonts().Get(font);
  if (f == nullptr || desc == nullptr) return FALSE;
  // "01\family\style\size\": a version, then the fields, each ended by "\".
  std::vector<std::string> fields;
  std::string field;
  for (const char* p = desc; *p != '\0'; ++p) {
    if (*p == '\\') {
      fields.push_back(field);
      field.clear();
    } else {
      field += *p;
    }
  }
  // The last field counts even without its closing "\". Fields after the fourth are ignored.
  if (!field.empty()) fields.push_back(field);
  long style = 0, size = 0;
  if (fields.size() < 4 || fields[0] != "01" || fields[1].empty() || !ParseInt(fields[2], &style) ||
      !ParseInt(fields[3], &size) || size <= 0) {
    return FALSE;
  }
  f->family = fields[1];
  f->style = static_cast<unsigned>(style);
  f->size = static_cast<int>(size);
  return TRUE;
}

// Writes what xvt_font_deserialize reads back, as long as the family is not empty and holds no
// backslash.
std::string xvt_font_serialize(XVT_FNTID font) {
  Font* f = Fonts().Get(font);
  if (f == nullptr) return "";
  return "01\\" + f->family + "\\" + std::to_string(f->style) + "\\" + std::to_string(f->size) + "\\";
}

void xvt_font_set_family(XVT_FNTID font, const char* family) {
  if (Font* f = Fonts().Get(font); f != nullptr && family != nullptr) f->family = family;
}
void xvt_font_set_style(XVT_FNTID font, unsigned style) {
  if (Font* f = Fonts().Get(font)) f->style = style;
}
// Sizes of zero or less are ignored, in line with what xvt_font_deserialize accepts.
void xvt_font_set_size(XVT_FNTID font, int points) {
  if (Font* f = Fonts().Get(font); f != nullptr && points > 0) f->size = points;
}
std::string xvt_font_get_family(XVT_FNTID font) {
  Font* f = Fonts().Get(font);
  return f != nullptr ? f->family : "";
}
unsigned xvt_font_get_style(XVT_FNTID font) {
  Font* f = Fonts().Get(font);
  return f != nullptr ? f->style : 0;
}
int xvt_font_get_size(XVT_FNTID font) {
  Font* f = Fonts().Get(font);
  return f != nullptr ? f->size : 0;
}

// Copies the font's present state into the control. A later change to the font id shows only when
// it is set again.
void xvt_ctl_set_font(WINDOW ctl, XVT_FNTID font) {
  Obj* obj = Find(ctl);
  Font* f = Fonts().Get(font);
  if (obj == nullptr || f == nullptr || obj->kind != ObjKind::Control) return;
  obj->font = *f;
  Current().FontChanged(*obj);
}

// Walks a copy of the handles, so the loop holds even if the window's list changes during the
// calls.
void xvt_win_set_ctl_font(WINDOW win, XVT_FNTID font) {
  Obj* obj = Find(win);
  if (obj == nullptr) return;
  for (uintptr_t h : std::vector<uintptr_t>(obj->controls)) xvt_ctl_set_font(ToWin(h), font);
}

void xvt_dwin_set_font(WINDOW win, XVT_FNTID font) {
  Obj* obj = Drawable(win);
  Font* f = Fonts().Get(font);
  if (obj != nullptr && f != nullptr) obj->draw.font = *f;
}

void xvt_ctl_set_color(WINDOW ctl, int component, COLOR color) {
  Obj* obj = Find(ctl);
  if (obj == nullptr || obj->kind != ObjKind::Control) return;
  obj->colors[component] = color;
  // The back-end learns of new colours through the same call as of a new font.
  Current().FontChanged(*obj);
}

// An answer of 0 is ambiguous: XVT_MAKE_COLOR(0, 0, 0) is 0 as well, while COLOR_BLACK is not.
COLOR xvt_ctl_get_color(WINDOW ctl, int component) {
  Obj* obj = Find(ctl);
  if (obj == nullptr) return 0;
  auto it = obj->colors.find(component);
  return it == obj->colors.end() ? 0 : it->second;
}

// ---- drawing -----------------------------------------------------------------

void xvt_dwin_clear(WINDOW win, COLOR color) {
  if (Obj* obj = Drawable(win)) Current().Clear(*obj, color);
}
void xvt_dwin_set_cpen(WINDOW win, const CPEN* pen) {
  if (Obj* obj = Drawable(win); obj != nullptr && pen != nullptr) obj->draw.pen = *pen;
}
void xvt_dwin_set_cbrush(WINDOW win, const CBRUSH* brush) {
  if (Obj* obj = Drawable(win); obj != nullptr && brush != nullptr) obj->draw.brush = *brush;
}
void xvt_dwin_set_fore_color(WINDOW win, COLOR color) {
  if (Obj* obj = Drawable(win)) obj->draw.fore = color;
}
void xvt_dwin_set_back_color(WINDOW win, COLOR color) {
  if (Obj* obj = Drawable(win)) obj->draw.back = color;
}
void xvt_dwin_draw_rect(WINDOW win, const RCT* rct) {
  if (Obj* obj = Drawable(win); obj != nullptr && rct != nullptr) Current().Rect(*obj, *rct);
}
void xvt_dwin_draw_set_pos(WINDOW win, PNT p) {
  if (Obj* obj = Drawable(win)) obj->draw.pos = p;
}
void xvt_dwin_draw_line(WINDOW win, PNT to) {
  Obj* obj = Drawable(win);
  if (obj == nullptr) return;
  const PNT from = obj->draw.pos;
  // The end becomes the next start, so setting the position to A and drawing to B, then C, gives
  // the lines A-B and B-C.
  obj->draw.pos = to;
  Current().Line(*obj, from, to);
}
void xvt_dwin_draw_text(WINDOW win, int x, int y, const char* text, int len) {
  Obj* obj = Drawable(win);
  if (obj == nullptr || text == nullptr) return;
  // A negative len means the whole text. A larger one than the text is harmless, since strnlen
  // stops at the end: len 10 with "abc" draws three characters.
  const size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
  Current().Text(*obj, x, y, std::string(text, strnlen(text, n)));
}
// Looks the window up with Find, not Drawable, so text can be measured for a control too.
int xvt_dwin_get_text_width(WINDOW win, const char* text, int len) {
  Obj* obj = Find(win);
  if (obj == nullptr || text == nullptr) return 0;
  const size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
  return Current().TextWidth(*obj, std::string(text, strnlen(text, n)));
}
void xvt_dwin_invalidate_rect(WINDOW win, const RCT*) {
  if (Obj* obj = Drawable(win)) Current().Invalidate(*obj);
}

// ---- images --------------------------------------------------------------------

XVT_IMAGE xvt_image_read(const char* path) {
  if (path == nullptr) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The file is read whole, as DecodeBmp jumps about by offset. The extra parentheses keep this
  // from being parsed as a function declaration.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = DecodeBmp(data);
  if (!image) return nullptr;
  return reinterpret_cast<XVT_IMAGE>(Images().Add(std::move(*image)));
}

void xvt_image_destroy(XVT_IMAGE image) { Images().Drop(image); }

// An unknown image answers 0 by 0, and either pointer may be null. The casts lose nothing, as
// DecodeBmp refuses larger sides.
void xvt_image_get_dimensions(XVT_IMAGE image, short* width, short* height) {
  const ImageData* data = Images().Get(image);
  if (width != nullptr) *width = data != nullptr ? static_cast<short>(data->width) : 0;
  if (height != nullptr) *height = data != nullptr ? static_cast<short>(data->height) : 0;
}

void xvt_dwin_draw_image(WINDOW win, XVT_IMAGE image, const RCT* dest, const RCT* source) {
  Obj* obj = Drawable(win);
  const ImageData* data = Images().Get(image);
  if (obj == nullptr || data == nullptr) return;
  // RCT runs top, left, bottom, right, hence height before width. Without dest the image is drawn
  // unscaled at the origin; without source all of it is used.
  const RCT whole{0, 0, static_cast<short>(data->height), static_cast<short>(data->width)};
  Current().Image(*obj, *data, dest != nullptr ? *dest : whole, source != nullptr ? *source : whole);
}
