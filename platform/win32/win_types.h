// Basic Win32 types, records and handle types shared by the GDI and USER
// subsets of our Win32 layer. Written from what the drawing device, the hit
// regions and the user interface expect of them.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int INT;
typedef DWORD COLORREF;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are opaque words made by the layer's handle table (index and
// generation); they are never pointers to the objects.
#define PW_DECLARE_HANDLE(name) typedef struct name##__* name
PW_DECLARE_HANDLE(HGDIOBJ);
PW_DECLARE_HANDLE(HDC);
PW_DECLARE_HANDLE(HPEN);
PW_DECLARE_HANDLE(HBRUSH);
PW_DECLARE_HANDLE(HBITMAP);
PW_DECLARE_HANDLE(HRGN);
PW_DECLARE_HANDLE(HPALETTE);
PW_DECLARE_HANDLE(HFONT);
PW_DECLARE_HANDLE(HWND);

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// COLORREF layout: 0x00BBGGRR; the high byte marks palette-relative (0x02)
// and palette-index (0x01) colours.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) {
  return 0x02000000u | RGB(r, g, b);
}
constexpr COLORREF PALETTEINDEX(WORD i) {
  return 0x01000000u | i;
}
constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>((c >> 16) & 0xFF);
}

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
