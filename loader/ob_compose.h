// Composition of a window's sheets into one temporary sheet for saving: the
// objects of every sheet that takes part are copied with the sheet's
// placement baked in, its groups along, and an annotation text before each
// sheet after the base one carries that sheet's name, type and properties,
// which the export turns back into the start of a new picture.
#pragma once

#include <cstdint>

struct DID_Context;
struct OB_ColorEntry;
struct OB_Sheet;
struct OB_Window;

struct OB_ComposeOptions {
  int32_t annotate;           // 1: an annotation text before each sheet but the base
  int32_t setBackground;      // 1: the context's background becomes the metafile's
  int32_t allSheets;          // 0: only visible sheets that are not placeholders
  int32_t colorOverride;      // 1: copies take their sheet's override colour
  int32_t placeholderFrames;  // not 0: a placeholder sheet gives a frame
};

// A new sheet composed of the sheets (in array order), or null (error 5 when
// the first sheet has no window, 1 for memory; no sheet takes part, a count
// below 1, a copy that fails). The caller destroys it with OB_DestroySheet.
OB_Sheet* OB_ComposeSheets(DID_Context* context, OB_Sheet** sheets, int count,
                           const OB_ComposeOptions* options);
// The sheet's colour entry of the context's background colour, defined as
// "BACKGROUND" when the table has none; "white" when even that fails.
OB_ColorEntry* OB_ComposeBackgroundColor(DID_Context* context, OB_Sheet* sheet);
// The entry of the source sheet's override colour in the composed sheet's
// table (taken over from the window's table when missing); null for no name,
// "native" or a name neither table knows.
int OB_ComposeOverrideColor(OB_Sheet* composed, OB_Sheet* source, OB_Window* window,
                            OB_ColorEntry** entry);
// Appends the frame of a placeholder sheet: the extent's rectangle with both
// diagonals, a box in the background colour and the sheet's name on it. 1
// when all three objects were added.
int OB_ComposePlaceholderFrame(DID_Context* context, OB_Sheet* composed, OB_Sheet* source,
                               OB_ColorEntry* frameColor, OB_ColorEntry* background);
// The annotation string of a sheet, a new copy.
char* OB_ComposeAnnotation(const OB_Sheet* sheet);
