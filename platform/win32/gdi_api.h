// The GDI subset of our Win32 layer: device contexts over 32-bit pixel
// buffers, pens, brushes, regions, bitmaps, device-independent bitmap
// transfers, palettes and printer pages. Names, constants and meanings are
// those the drawing device, the hit regions, printing and the rubber bands
// use. Everything runs on the user-interface thread.
#pragma once

#include "platform/win32/win_types.h"

// ---- Records ---------------------------------------------------------------

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;  // hatch style, or the bitmap handle of BS_PATTERN
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

// The colour table follows the header; its entries are RGBQUADs
// (DIB_RGB_COLORS), 16-bit palette indexes (DIB_PAL_COLORS) or, for
// BI_BITFIELDS, three 32-bit masks.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

struct DOCINFOA {
  int cbSize;
  const char* lpszDocName;
  const char* lpszOutput;  // the PDF file the pages go to; null: the DC's own
  const char* lpszDatatype;
  DWORD fwType;
};

// The printer settings our printer DCs read.
struct DEVMODEA {
  char dmDeviceName[32];
  char dmFormName[32];
  DWORD dmFields;
  short dmOrientation;   // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
  short dmPaperSize;     // DMPAPER_* code
  short dmPaperLength;   // tenths of a millimetre, with DM_PAPERLENGTH
  short dmPaperWidth;    // tenths of a millimetre, with DM_PAPERWIDTH
  short dmPrintQuality;  // dots per inch when positive
  short dmYResolution;   // dots per inch
};

// ---- Constants -------------------------------------------------------------

// Binary raster operations (mix modes) 1..16.
enum : int {
  R2_BLACK = 1,
  R2_NOTMERGEPEN = 2,
  R2_MASKNOTPEN = 3,
  R2_NOTCOPYPEN = 4,
  R2_MASKPENNOT = 5,
  R2_NOT = 6,
  R2_XORPEN = 7,
  R2_NOTMASKPEN = 8,
  R2_MASKPEN = 9,
  R2_NOTXORPEN = 10,
  R2_NOP = 11,
  R2_MERGENOTPEN = 12,
  R2_COPYPEN = 13,
  R2_MERGEPENNOT = 14,
  R2_MERGEPEN = 15,
  R2_WHITE = 16,
};

// Ternary raster operations of the blits.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Pen styles.
constexpr DWORD PS_SOLID = 0;
constexpr DWORD PS_DASH = 1;
constexpr DWORD PS_DOT = 2;
constexpr DWORD PS_DASHDOT = 3;
constexpr DWORD PS_DASHDOTDOT = 4;
constexpr DWORD PS_NULL = 5;
constexpr DWORD PS_INSIDEFRAME = 6;
constexpr DWORD PS_USERSTYLE = 7;
constexpr DWORD PS_ALTERNATE = 8;
constexpr DWORD PS_STYLE_MASK = 0x0000000F;
constexpr DWORD PS_ENDCAP_ROUND = 0x00000000;
constexpr DWORD PS_ENDCAP_SQUARE = 0x00000100;
constexpr DWORD PS_ENDCAP_FLAT = 0x00000200;
constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
constexpr DWORD PS_JOIN_ROUND = 0x00000000;
constexpr DWORD PS_JOIN_BEVEL = 0x00001000;
constexpr DWORD PS_JOIN_MITER = 0x00002000;
constexpr DWORD PS_JOIN_MASK = 0x0000F000;
constexpr DWORD PS_COSMETIC = 0x00000000;
constexpr DWORD PS_GEOMETRIC = 0x00010000;
constexpr DWORD PS_TYPE_MASK = 0x000F0000;

// Brush styles and hatch styles.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_PALETTE = 15;

// Background modes, fill modes, map modes, arc directions.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// PolyDraw point types.
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

// Regions.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Device-independent bitmaps.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr int GDI_ERROR_INT = -1;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// GetDeviceCaps indexes and values.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// Printer settings.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_LEGAL = 5;
constexpr short DMPAPER_A3 = 8;
constexpr short DMPAPER_A4 = 9;
constexpr short DMPAPER_A5 = 11;

// ---- Device contexts -------------------------------------------------------

// Layer extensions (no Win32 counterpart): the pixels a DC draws into; the
// screen size the display DCs report. Window DCs come from GetDC of the USER
// subset (user_api.h).
struct GdiPixels {
  uint32_t* pixels;  // 0x00RRGGBB, row by row
  int width;
  int height;
  int stride;  // in pixels
};
BOOL GdiGetPixels(HDC dc, GdiPixels* out);
// The size of the surface a DC draws into, without making its pixels ready
// to be read (a surface of one colour stays unpainted); FALSE for no surface.
BOOL GdiGetSurfaceSize(HDC dc, int* width, int* height);
// A number that changes whenever the DC's clip does (a new clip region, a
// new surface); 0 for no DC. Equal numbers mean the same clip.
uint64_t GdiClipSerial(HDC dc);
// Draws `count` pixel rows, each four values {x1, y, x2, y} (x2 its last
// pixel) moved by (dx, dy), with the DC's pen: what PolyDraw draws for the
// move-to (x1, y) and line-to (x2 + 1, y) of each row, at the cost of a
// fill. FALSE, drawing nothing, when a row's two y differ.
BOOL GdiPolyRows(HDC dc, const int16_t* rows, int count, int dx, int dy);
// What GdiPolyRows draws with a thin solid pen of `colour` selected, without
// making or selecting the pen.
BOOL GdiPolyRowsIn(HDC dc, const int16_t* rows, int count, int dx, int dy, COLORREF colour);
// One glyph for GdiPolyGlyphRowsIn: `count` runs of three ints {row, first
// column, column after the last}, counted from pixel (x, y). The runs must
// lie within `width` columns and `height` rows of it: a glyph within the
// clip is painted without cutting its runs. `bits`, when not 0, holds the
// same pixels as the runs (bit 8 * row + column for each, the runs within 8
// columns and 8 rows): a small glyph is painted from it under the copy mix.
struct GdiGlyphRows {
  const int* runs;
  int count;
  int x, y;
  int width, height;
  uint64_t bits;
};
// What GdiPolyRowsIn draws for the rows {x + first, y + row, x + last - 1,
// y + row} of each glyph's runs in turn (a run of no columns draws nothing),
// in one pass over the clip: each glyph's pixels straight from its own runs.
// A glyph without runs (none counted or none given) draws nothing. The DC
// takes the mix mode `mix` first, as SetROP2 sets it (an unknown mode
// leaves the DC's own).
BOOL GdiPolyGlyphRowsIn(HDC dc, const GdiGlyphRows* glyphs, int count, COLORREF colour, int mix);
// Paints what Polyline paints with a thin solid pen of `colour` selected
// (under the DC's mix mode and clip), without making or selecting the pen.
BOOL GdiThinPolyline(HDC dc, const POINT* points, int count, COLORREF colour);
// GdiThinPolyline for each of `polylines` polylines in turn, of counts[i]
// points (from `points` on, one after the other) in colours[i]. FALSE,
// painting nothing, when any of them is refused.
BOOL GdiThinPolylines(HDC dc, const POINT* points, const int* counts, const COLORREF* colours,
                      int polylines);
// Paints what Polygon paints with the null pen selected (the DC's brush,
// fill mode, mix mode and clip, no edge) when the box of the points holds
// at most 65536 pixels and lies within the DC's clip box (GetClipBox)
// widened by `margin` pixels on every side, without selecting a pen or
// asking for the clip box: the many small polygons of a large drawing.
// FALSE, painting nothing, otherwise.
BOOL GdiFillSmallPolygon(HDC dc, const POINT* points, int count, int margin);
// Gives `pen` the colour of `brush` when ExtCreatePen would make the same
// pen of these arguments but for its colour, and it is no stock pen, is not
// being deleted and is selected into one DC at most: what a new pen of the
// arguments selected in its place would draw, without making one. FALSE,
// changing nothing, otherwise.
BOOL GdiRecolourPen(HPEN pen, DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dash_count,
                    const DWORD* dashes);
// Gives the solid `brush` the colour `colour` when it is no stock brush, is
// not being deleted and is selected into one DC at most: what a new solid
// brush of that colour selected in its place would paint, without making
// one. FALSE, changing nothing, otherwise.
BOOL GdiRecolourBrush(HBRUSH brush, COLORREF colour);
// For a DC that holds `brush` and `pen` already: sets the mix mode `mix`
// and the fill mode `fill_mode` as SetROP2 and SetPolyFillMode do, and
// gives `brush` the colour `colour` as GdiRecolourBrush does, in one call
// (a large drawing's many shapes filled one after another in the same
// brush). FALSE, changing nothing, when the DC holds another brush or pen,
// a mode is not one of its kind, or GdiRecolourBrush would refuse.
BOOL GdiKeepSolidFill(HDC dc, HBRUSH brush, COLORREF colour, HGDIOBJ pen, int mix, int fill_mode);
void GdiSetScreenSize(int width, int height);
int GdiScreenWidth();
int GdiScreenHeight();

HDC CreateCompatibleDC(HDC dc);
// Printer DCs: driver "WINSPOOL" or null, device the printer name, output
// the PDF file the document is written to. Without output (and without
// lpszOutput in StartDocA) the document goes to the printer queue named by
// `device`: EndDoc hands the finished PDF to the spooler program and fails
// when the spooler does.
HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* mode);
// The spooler program (an absolute path; "/usr/bin/lp" by default), started
// without a shell as: lp -d <queue> [-t <document name>] <pdf file>.
void GdiSetPrintSpooler(const char* path);
// Why the last document begun with StartDocA was not printed, one sentence
// that says what to do; "" when nothing failed.
const char* GdiPrintFailure();
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
int GetObjectA(HGDIOBJ object, int size, void* out);
BOOL UnrealizeObject(HGDIOBJ object);
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_BITMAP = 7;

int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* out);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);

// ---- Pens and brushes ------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD dash_count,
                  const DWORD* dashes);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// ---- Drawing ---------------------------------------------------------------

BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC dc, POINT* out);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL PolyDraw(HDC dc, const POINT* points, const BYTE* types, int count);
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);

// ---- Regions ---------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Makes an existing region the rectangle, as CreateRectRgn makes a new one.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fill_mode);
int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* out);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
int SelectClipRgn(HDC dc, HRGN region);
int GetClipBox(HDC dc, RECT* out);

// ---- Bitmaps and blits -----------------------------------------------------

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int swidth, int sheight, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int swidth,
                  int sheight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Palettes --------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background);
UINT RealizePalette(HDC dc);
BOOL ResizePalette(HPALETTE palette, UINT entries);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);

// ---- Printing --------------------------------------------------------------

int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
