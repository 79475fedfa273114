// The redline road of saving: a new redline sheet becomes a new numbered
// file beside its drawing. The file is created under its number only when
// no file has that name; when another window or process took the number
// meanwhile, the sheet takes the next free number and tries again. A save
// that fails keeps the mark-up: the sheet stays modified and editable. The
// redline sheet of a drawing that came from a server is sent to the
// server's redline folder instead.
#pragma once

struct OB_Sheet;

// 1 saved (or nothing to save), 0 failed with the reason shown.
int AP_SaveRedlineSheet(OB_Sheet* sheet, int questionMode, int keepVdc);
// Why the last redline save failed ("it could not be written to PATH",
// "the redline server of URL did not take it ..."), or null when it did not.
const char* AP_RedlineSaveFailure(void);
