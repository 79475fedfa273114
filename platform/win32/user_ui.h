// The user-interface part of the USER subset of our Win32 layer: menus,
// message boxes, the common file, print and page set-up dialogs, the
// clipboard and scroll bars. Windows and messages are in user_api.h.
//
// On the headless backend nothing is shown: dialogs and pop-up menus take
// the answers a test or batch script queued (win_window.h), and without one
// a message box answers its default button and the other dialogs are
// cancelled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/gdi_api.h"
#include "platform/win32/user_api.h"

// ---- Menus -----------------------------------------------------------------
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus; a window's menu bar is detached.
BOOL DestroyMenu(HMENU menu);
// TRUE while the handle names a live menu.
BOOL IsMenu(HMENU menu);
// `item` is the command id, or with MF_POPUP the sub-menu (which the menu
// then owns). A sub-menu already owned elsewhere, or the menu itself or
// one of its ancestors, is refused.
BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t item, const char* text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, uintptr_t item, const char* text);
// DeleteMenu destroys a removed sub-menu, RemoveMenu hands it back.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Previous state (MF_CHECKED / MF_GRAYED | MF_DISABLED), -1 without the item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, char* text, int size, UINT flags);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
// Shows the menu at a screen point. With TPM_RETURNCMD answers the chosen
// id (0 when dismissed); otherwise posts WM_COMMAND with it to the owner
// and answers whether an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);

// ---- Message boxes -----------------------------------------------------------
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Answers the button chosen (IDOK...); 0 when the box cannot be shown.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);

// ---- File dialogs ------------------------------------------------------------
typedef uintptr_t (*LPOFNHOOKPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of texts ("CGM Files (*.cgm)", "*.cgm"), ended by an empty one
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // from 1; in: shown first, out: chosen
  char* lpstrFile;     // in: initial name, out: chosen path
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  const char* lpTemplateName;
};

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_NOVALIDATE = 0x100;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The hook procedure of an Explorer-style dialog (OFN_ENABLEHOOK |
// OFN_EXPLORER) is the dialog procedure of a child dialog inside the file
// dialog. It gets WM_INITDIALOG (lparam: the request), then WM_NOTIFY with an
// OFNOTIFYA: CDN_INITDONE once, CDN_FOLDERCHANGE for the first folder and
// each folder opened, CDN_TYPECHANGE when another filter is chosen
// (nFilterIndex holds it), and CDN_FILEOK when a file is chosen (lpstrFile,
// nFileOffset and nFileExtension hold it). Setting DWLP_MSGRESULT non-zero
// and answering non-zero to CDN_FILEOK refuses the file: the dialog stays
// open. Without OFN_EXPLORER the hook gets WM_INITDIALOG only. The hook asks
// the file dialog (its parent) with the CDM_ messages: wparam the buffer's
// size, lparam the buffer; the answer is the text's size with its NUL, which
// is copied only when it fits.
constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  UINT code;
};

struct OFNOTIFYA {
  NMHDR hdr;  // hwndFrom: the file dialog
  OPENFILENAMEA* lpOFN;
  char* pszFile;  // null: no sharing violations here
};

constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

constexpr UINT CDM_FIRST = 0x0400 + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST;            // the chosen file's name
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;    // the chosen file's path
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;  // the folder shown

// TRUE with the chosen path (and its filter index) in the record; FALSE when
// cancelled or failed (CommDlgExtendedError tells which: 0 cancelled).
BOOL GetOpenFileNameA(OPENFILENAMEA* request);
BOOL GetSaveFileNameA(OPENFILENAMEA* request);
DWORD CommDlgExtendedError();

// ---- Printing dialogs ---------------------------------------------------------
// Printer settings are handed over as global memory blocks.
typedef void* HGLOBAL;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GHND = 0x42;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null when freed
size_t GlobalSize(HGLOBAL memory);

struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODEA
  HGLOBAL hDevNames;  // DEVNAMES and its texts
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  void* lpfnPrintHook;
  void* lpfnSetupHook;
  const char* lpPrintTemplateName;
  const char* lpSetupTemplateName;
  void* hPrintTemplate;
  void* hSetupTemplate;
};

constexpr DWORD PD_ALLPAGES = 0x0;
constexpr DWORD PD_PRINTSETUP = 0x40;
constexpr DWORD PD_RETURNDC = 0x100;
constexpr DWORD PD_RETURNDEFAULT = 0x400;
constexpr DWORD PD_USEDEVMODECOPIES = 0x40000;

// Chooses a printer. The printer's settings come back in hDevMode and
// hDevNames (made here when null; the caller frees them with GlobalFree),
// with PD_RETURNDC also a printer DC. PD_RETURNDEFAULT answers the default
// printer without a dialog.
BOOL PrintDlgA(PRINTDLGA* request);

struct PAGESETUPDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  DWORD Flags;
  POINT ptPaperSize;  // thousandths of an inch or hundredths of a millimetre
  RECT rtMinMargin;
  RECT rtMargin;
  HINSTANCE hInstance;
  LPARAM lCustData;
  void* lpfnPageSetupHook;
  void* lpfnPagePaintHook;
  const char* lpPageSetupTemplateName;
  void* hPageSetupTemplate;
};
constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x4;
constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x8;
constexpr DWORD PSD_RETURNDEFAULT = 0x400;
BOOL PageSetupDlgA(PAGESETUPDLGA* request);

// The default printer's name; FALSE without one.
BOOL GetDefaultPrinterA(char* name, DWORD* size);

// ---- Clipboard --------------------------------------------------------------
constexpr UINT CF_BITMAP = 2;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Deletes what the clipboard holds; the opener becomes its owner.
BOOL EmptyClipboard();
// The clipboard takes the bitmap over (it deletes it when emptied); only
// while opened, and only CF_BITMAP.
void* SetClipboardData(UINT format, void* data);
void* GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();

// ---- Scroll bars ------------------------------------------------------------
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = 0x17;

constexpr UINT ESB_ENABLE_BOTH = 0x0;
constexpr UINT ESB_DISABLE_LTUP = 0x1;
constexpr UINT ESB_DISABLE_RTDN = 0x2;
constexpr UINT ESB_DISABLE_BOTH = 0x3;

struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};

// The position is kept within min .. max - page + 1 (min .. max without
// page). Answers the new position.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
// Answers the previous position.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);
BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);

// ---- Dialog boxes -------------------------------------------------------------
// Dialogs are top-level windows of the class "#32770" made from templates
// that the program registers (WinAddDialogTemplate, win_window.h), with
// child controls of the built-in classes "BUTTON", "STATIC", "EDIT",
// "LISTBOX" and "COMBOBOX". Controls keep their texts and lists; they draw
// nothing of their own.
typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

constexpr UINT BN_CLICKED = 0;
// A button's style: the default push button answers Return in its dialog.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT LB_ERR = -1;

constexpr WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>((static_cast<uint32_t>(high) & 0xFFFF) << 16 |
                             (static_cast<uint32_t>(low) & 0xFFFF));
}

// A modeless dialog: shown when its template has WS_VISIBLE; its procedure
// gets WM_INITDIALOG with `init`. Null for an unknown template.
HWND CreateDialogParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM init);
// A modal dialog: the owner is disabled while a message loop runs until
// EndDialog; answers EndDialog's result, -1 when the dialog cannot be made.
// On the headless backend the loop takes the queued dialog command
// (WinQueueDialogCommand; without one IDCANCEL), and a dialog still open
// once nothing is left in the queue ends with IDCANCEL.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM init);
// Ends a modal dialog (the loop returns) or destroys a modeless one.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Return and Escape in a dialog become WM_COMMAND IDOK and IDCANCEL; TRUE
// when the message belonged to the dialog (it was then dispatched).
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* text, int size);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// ---- The user tip (layer extension) ------------------------------------------
// A small light-yellow box with a black border and black text lines (split
// at carriage returns and line feeds, at most 30) shown just above a screen
// point: its bottom one pixel above the point, never above the screen's top,
// moved left when it would pass the right edge. It is a top-level window of
// its own; `owner` (may be null) must be a live window. One tip exists at a
// time: a new one replaces the old. It goes on the next mouse move away from
// where the cursor was when it was shown, after `timeout_ms` (0: no
// timeout), or through WinEraseUserTip. Null without text.
HWND WinShowUserTip(HWND owner, const char* text, int screen_x, int screen_y, UINT timeout_ms);
// The tip shown, or null.
HWND WinUserTip();
// Destroys the tip; TRUE (also when none is shown).
BOOL WinEraseUserTip();

// ---- Printers by name ----------------------------------------------------------
// A printer is known when it is the default printer or a value of the
// registry key HKEY_CURRENT_USER\Printers: name=/absolute/file.pdf prints to
// that PDF file, any other value names the spooler queue the PDF goes to.
// Names never name files: an unknown name is refused, whatever it looks like.
PW_DECLARE_HANDLE(HPRINTER);
BOOL OpenPrinterA(const char* name, HPRINTER* printer, void* defaults);
BOOL ClosePrinter(HPRINTER printer);
// mode 0: the size of the printer's DEVMODEA; DM_OUT_BUFFER: its settings
// into `out` (A4 portrait unless the key gives more). Negative on failure.
constexpr DWORD DM_OUT_BUFFER = 2;
LONG DocumentPropertiesA(HWND owner, HPRINTER printer, const char* device, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode);
