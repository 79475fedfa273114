// Cursors of the USER subset: the shared system cursors, cursors read from
// ".cur" files or from cursor resources, the current cursor and the class
// cursor.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Turns cursor pictures into records behind handles and tracks which handle is current. Files and
// resources go through ParseCur, which yields a checked top-down 32-bit picture, and then
// Register, which hands the record to the handle table; DestroyCursor is the way back. System
// cursors are made on first request and shared from then on. Stored handles are looked up again
// before use, so a destroyed cursor reads as none.
struct Cursor {
  uintptr_t handle = 0;
  int system_id = 0;
  int width = 0, height = 0;
  int hot_x = 0, hot_y = 0;
  std::vector<uint32_t> pixels;
};

struct CursorState {
  std::map<int, HCURSOR> system;  // by IDC_ number
  std::vector<Cursor*> shared;    // their records
  // Raw file bytes that ParseCur has accepted once; LoadCursorA parses them again and makes a new
  // cursor per call.
  std::map<std::pair<HINSTANCE, int>, std::vector<uint8_t>> resources;
  HCURSOR current = nullptr;
  int show_count = 0;
};

// Lives as long as the process, with the shared system cursors it holds.
CursorState& State() {
  static CursorState* s = new CursorState;
  return *s;
}

Cursor* FindCursor(HCURSOR h) {
  return static_cast<Cursor*>(WinHandleGet(reinterpret_cast<uintptr_t>(h), WinHandleKind::kCursor));
}

// The unique_ptr owns the record until the table has issued a handle: on handle 0 the record is
// freed here, otherwise release() leaves it to whoever removes the handle.
HCURSOR Register(std::unique_ptr<Cursor> c) {
  c->handle = WinHandleAdd(WinHandleKind::kCursor, c.get());
  if (c->handle == 0) return nullptr;
  return reinterpret_cast<HCURSOR>(c.release()->handle);
}

uint32_t U16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  // The top byte is widened first, because shifting a byte of 0x80 or more by 24 as a signed int
  // would run into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the first image of a ".cur" file: a DIB of 1, 4, 8, 24 or 32 bits
// (twice the height: colour rows, then the 1-bit transparency mask).
std::unique_ptr<Cursor> ParseCur(const uint8_t* data, size_t size) {
  // 22 bytes are the 6-byte header and one 16-byte directory entry; type 2 marks a cursor, where
  // an icon has 1.
  if (size < 22 || U16(data) != 0 || U16(data + 2) != 2 || U16(data + 4) == 0) return nullptr;
  const uint8_t* entry = data + 6;
  // Held in 64 bits so that offset + bytes cannot wrap around before it is compared with the size.
  uint64_t bytes = U32(entry + 8), offset = U32(entry + 12);
  if (offset + bytes > size || bytes < 40) return nullptr;
  const uint8_t* dib = data + offset;
  uint32_t header = U32(dib);
  int32_t width = static_cast<int32_t>(U32(dib + 4));
  int32_t height2 = static_cast<int32_t>(U32(dib + 8));
  uint32_t bpp = U16(dib + 14), compression = U32(dib + 16), used = U32(dib + 32);
  if (header < 40 || header > bytes || width <= 0 || width > 256 || height2 <= 0 || height2 > 512 ||
      height2 % 2 != 0 || compression != 0) {
    return nullptr;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  int height = height2 / 2;
  // A count of 0 means the full palette: 4 bits per pixel give 1 << 4 = 16 entries of 4 bytes.
  uint64_t colours = bpp <= 8 ? (used != 0 ? used : (1u << bpp)) : 0;
  if (colours > 256) return nullptr;
  // Rows are padded to 4 bytes: 32 pixels of 4 bits are 128 bits, so (128 + 31) / 32 * 4 = 16
  // bytes, and the mask row of the same width takes 4.
  uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  uint64_t mask_stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  uint64_t need = header + colours * 4 + stride * height + mask_stride * height;
  // Palette, colour rows and mask must all lie within the entry; the pixel loops below rely on
  // this and check no bounds themselves.
  if (need > bytes) return nullptr;
  const uint8_t* palette = dib + header;
  const uint8_t* colour = palette + colours * 4;
  const uint8_t* mask = colour + stride * height;
  auto c = std::make_unique<Cursor>();
  c->width = width;
  c->height = height;
  // In a cursor's directory entry these two fields hold the hot spot. It is clamped into the
  // picture, so a width of 32 allows 31 at most.
  c->hot_x = std::min<int>(static_cast<int>(U16(entry + 4)), width - 1);
  c->hot_y = std::min<int>(static_cast<int>(U16(entry + 6)), height - 1);
  c->pixels.resize(static_cast<size_t>(width) * height);
  bool has_alpha = false;
  for (int y = 0; y < height; ++y) {
    // The rows are stored bottom-up, so output row y is read from stored row height - 1 - y.
    const uint8_t* row = colour + stride * (height - 1 - y);
    const uint8_t* mrow = mask + mask_stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb, alpha = 0xFF;
      if (bpp <= 8) {
        uint32_t bit = static_cast<uint32_t>(x) * bpp;
        // Pixels are packed from the high bits down: at 4 bits, x = 3 starts at bit 12, so byte 1
        // is shifted by 8 - 4 - 4 = 0 and its low half is the index.
        uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // An index beyond a shortened palette takes the last colour instead of reading on into the
        // pixel rows.
        const uint8_t* q = palette + 4 * std::min<uint64_t>(index, colours - 1);
        rgb = (q[2] << 16) | (q[1] << 8) | q[0];
      } else {
        const uint8_t* q = row + static_cast<size_t>(x) * (bpp / 8);
        rgb = (q[2] << 16) | (q[1] << 8) | q[0];
        if (bpp == 32) {
          alpha = q[3];
          has_alpha = has_alpha || alpha != 0;
        }
      }
      bool transparent = (mrow[x / 8] >> (7 - x % 8)) & 1;
      uint32_t a = bpp == 32 ? alpha : (transparent ? 0 : 0xFF);
      c->pixels[static_cast<size_t>(y) * width + x] = (a << 24) | rgb;
    }
  }
  if (bpp == 32 && !has_alpha) {  // no alpha channel: the mask decides
    for (int y = 0; y < height; ++y) {
      const uint8_t* mrow = mask + mask_stride * (height - 1 - y);
      for (int x = 0; x < width; ++x) {
        bool transparent = (mrow[x / 8] >> (7 - x % 8)) & 1;
        uint32_t& p = c->pixels[static_cast<size_t>(y) * width + x];
        p = (p & 0xFFFFFFu) | (transparent ? 0u : 0xFF000000u);
      }
    }
  }
  return c;
}

// A plain 16 x 16 stand-in picture for a system cursor: a black cross or
// arrow outline is all tests and the headless backend need; real backends
// show their own cursor for the id.
std::unique_ptr<Cursor> SystemCursor(int id) {
  auto c = std::make_unique<Cursor>();
  c->system_id = id;
  c->width = c->height = 16;
  c->pixels.assign(256, 0);
  for (int i = 0; i < 16; ++i) {
    // Id 32515 gets a cross through row and column 8; the others get column 0 and the diagonal.
    // The remaining pixels stay 0, fully transparent.
    c->pixels[static_cast<size_t>(i) * 16 + (id == 32515 ? 8 : 0)] = 0xFF000000u;
    c->pixels[static_cast<size_t>(id == 32515 ? 8 : i) * 16 + i] = 0xFF000000u;
  }
  if (id == 32515) c->hot_x = c->hot_y = 8;
  return c;
}

bool KnownSystemCursor(int id) {
  static const int kIds[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                             32644, 32645, 32646, 32648, 32649, 32650};
  for (int k : kIds) {
    if (k == id) return true;
  }
  return false;
}

}  // namespace

namespace user {

bool SetClassCursor(const Window* w) {
  if (w == nullptr || w->cls->info.hCursor == nullptr) return false;
  SetCursor(static_cast<HCURSOR>(w->cls->info.hCursor));
  return true;
}

}  // namespace user

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  auto word = reinterpret_cast<uintptr_t>(name);
  // A numeric id travels in the pointer itself, so a value below 0x10000 is an id and not an
  // address.
  if (word == 0 || word >= 0x10000) return nullptr;  // named resources are not kept
  int id = static_cast<int>(word);
  CursorState& s = State();
  if (instance == nullptr) {
    if (!KnownSystemCursor(id)) return nullptr;
    // A reference to the map's slot: the handle stored through it is what later calls for the same
    // id return.
    HCURSOR& shared = s.system[id];
    if (FindCursor(shared) == nullptr) {
      auto c = SystemCursor(id);
      // The pointer is noted before the move takes the record away, and removed again if
      // registration fails, because the record is then already freed.
      s.shared.push_back(c.get());
      shared = Register(std::move(c));
      if (shared == nullptr) s.shared.pop_back();
    }
    return shared;
  }
  auto it = s.resources.find({instance, id});
  if (it == s.resources.end()) return nullptr;
  auto c = ParseCur(it->second.data(), it->second.size());
  return c ? Register(std::move(c)) : nullptr;
}

BOOL WinAddCursorResource(HINSTANCE instance, int id, const void* bytes, size_t size) {
  if (instance == nullptr || bytes == nullptr) return FALSE;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Parsed only as a test and thrown away, so a bad resource is refused here and not at its first
  // load.
  if (!ParseCur(p, size)) return FALSE;
  State().resources[{instance, id}] = std::vector<uint8_t>(p, p + size);
  return TRUE;
}

HCURSOR LoadCursorFromFileA(const char* path) {
  if (path == nullptr) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  std::vector<uint8_t> data;
  uint8_t chunk[4096];
  size_t n;
  // Cursor files are small; anything beyond 1 MiB is not one.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() <= (1u << 20)) {
    data.insert(data.end(), chunk, chunk + n);
  }
  std::fclose(f);
  if (data.size() > (1u << 20)) return nullptr;
  auto c = ParseCur(data.data(), data.size());
  return c ? Register(std::move(c)) : nullptr;
}

BOOL DestroyCursor(HCURSOR h) {
  Cursor* c = FindCursor(h);
  if (c == nullptr) return FALSE;
  if (c->system_id != 0) return TRUE;  // shared
  // Must come before the handle is removed: SetCursor then still finds the old cursor as the
  // previous one, sees a change and tells the backend.
  if (State().current == h) SetCursor(nullptr);
  WinHandleRemove(c->handle);
  delete c;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR h) {
  CursorState& s = State();
  HCURSOR previous = FindCursor(s.current) != nullptr ? s.current : nullptr;
  // An unknown handle changes nothing; the result is still the cursor in use.
  if (h != nullptr && FindCursor(h) == nullptr) return previous;
  s.current = h;
  if (h != previous && Backend().cursor != nullptr) Backend().cursor(h);
  return previous;
}

HCURSOR GetCursor() {
  return FindCursor(State().current) != nullptr ? State().current : nullptr;
}

int ShowCursor(BOOL show) {
  return show ? ++State().show_count : --State().show_count;
}

// The pixel pointer handed out leads into the cursor's own storage, so it must not be used after
// DestroyCursor.
BOOL WinGetCursorImage(HCURSOR h, WinCursorImage* out) {
  Cursor* c = FindCursor(h);
  if (c == nullptr || out == nullptr) return FALSE;
  *out = {c->width, c->height, c->hot_x, c->hot_y, c->pixels.data(), c->system_id};
  return TRUE;
}

// Changes the class record the window points to, not the window itself. An index other than the
// two handled changes nothing and gives 0, as an unknown window does.
uintptr_t SetClassLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  uintptr_t previous = 0;
  if (index == GCLP_HCURSOR) {
    previous = reinterpret_cast<uintptr_t>(w->cls->info.hCursor);
    w->cls->info.hCursor = reinterpret_cast<void*>(value);
  } else if (index == GCLP_HBRBACKGROUND) {
    previous = reinterpret_cast<uintptr_t>(w->cls->info.hbrBackground);
    w->cls->info.hbrBackground = reinterpret_cast<HBRUSH>(value);
  }
  return previous;
}

uintptr_t GetClassLongPtrA(HWND h, int index) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  if (index == GCLP_HCURSOR) return reinterpret_cast<uintptr_t>(w->cls->info.hCursor);
  if (index == GCLP_HBRBACKGROUND) return reinterpret_cast<uintptr_t>(w->cls->info.hbrBackground);
  return 0;
}
