// The application state: everything global to one running application, kept
// in one record and reached only through these accessors.
#pragma once

// Batch mode: message boxes and questions answer at once without showing.
int AP_GetBatch(void);
void AP_SetBatch(int batch);

// The DisplayModifications preference; reads 0 while the Quiet flag is set.
int AP_GetDisplayModifications(void);
void AP_SetDisplayModifications(int display);

// Quiet suppresses modification marks and structure-view updates. Nothing in
// the application sets it; it keeps its start value 0.
int AP_GetQuiet(void);

// Name of the open modal dialog ("" when none); while it is set, commands for
// a window are refused. The setter keeps at most 256 characters of the text;
// null clears the name. The getter's text belongs to the state.
const char* AP_GetModalDialogName(void);
void AP_SetModalDialogName(const char* name);
