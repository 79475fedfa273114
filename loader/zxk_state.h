// The CGM state every sheet owns while it is read: VDC and colour set-up of
// the metafile, the colour table, the modal attributes of lines, edges,
// fills, markers, texts and symbols, and the figure state; plus the element
// callbacks that change it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "loader/zxk_types.h"
#include "model/ob_attr.h"
#include "model/ob_metafile.h"

struct IMG_ColorMap;
struct OB_ColorEntry;
struct OB_Object;
struct OB_PatternEntry;
struct OB_Sheet;
struct OB_SheetDefaults;
struct UT_Dict;
struct ZXK_LoadContext;
struct ZXK_PictureSettings;

// Copies the attribute part (bundles, figure state, symbol and text
// settings) of `from` into `to`.
int ZXK_CopyAttributeState(ZXK_MetafileState* to, const ZXK_MetafileState* from);
// Copies the set-flags and attribute part of `source` into `target` (with
// the flag also the descriptor part: VDC type, colour value extent, font and
// character-set lists duplicated, the table sized like the source's); the
// target keeps its table size otherwise, takes the source's entries as far
// as both reach, and the sheet's colour-index cache is emptied. 1 done, 0
// no memory.
int ZXK_CopyMetafileState(OB_Sheet* sheet, ZXK_MetafileState* target,
                          const ZXK_MetafileState* source, int withDescriptor);
// A new colour map of the colour table read with the metafile, components
// scaled by its colour value extent; null when there is none.
IMG_ColorMap* ZXK_MetafileColorMap(ZXK_MetafileState* state);

// The sheet's group of that name becomes the group of the objects that
// follow; an unknown name leaves the current group as it is.
void ZXK_SelectCurrentGroup(ZXK_LoadContext* context, const char* name);

// Registers the attribute and picture-state callbacks on an open file.
void ZXK_RegisterStateCallbacks(int fileIndex);
// Picture, control and pattern callbacks (loader/zxk_picture.cpp).
void ZXK_RegisterPictureCallbacks(int fileIndex);
// Metafile descriptor callbacks (loader/zxk_descriptor.cpp).
void ZXK_RegisterDescriptorCallbacks(int fileIndex);
// The colour attribute elements (line, marker, text, fill, edge and symbol
// colour): the sheet's colour override first, else the resolved colour; an
// unresolvable colour keeps the previous one.
int ZXK_ColorAttributeCallback(RTI_ElementInfo* info, void* record);
// COLOUR TABLE: with shared colours a sheet other than the default sheet
// takes the default sheet's table; entries past the table are cut with a
// diagnostic. 0 without a sheet.
int ZXK_ColorTable(RTI_ElementInfo* info, void* record);

// A picture starts from the defaults: their attribute part replaces the
// sheet state's. 0 done (or nothing to do), 1 no memory.
int ZXK_ResetPictureState(OB_Sheet* sheet);
// The first picture's settings: character expansion, spacing and height of
// the defaults and of the sheet's state multiplied by the factors; the
// restricted text type from the box type unless the picture gave one.
void ZXK_ApplyPictureSettings(OB_Sheet* sheet, const ZXK_PictureSettings* settings);

// Picture begin and end on a sheet's state (loader/zxk_picture.cpp).
// The picture body fix-ups: what the picture did not give is derived from
// its VDC extent. 0 done, 1 without a state.
int ZXK_PictureBodyFixups(ZXK_MetafileState* state);
// Start of a later picture's read: the kept character-set list replaces
// the state's. 0 done, 1 no memory.
int ZXK_StartPictureState(ZXK_MetafileState* state);
// After a picture was read: the sheet's default bundles become the state's
// (shared with the block *kept holds when equal, and kept there for the
// next picture; null: the sheet's own) and the picture's polymarkers get
// their extents.
void ZXK_EndPictureFixups(OB_Sheet* sheet, ZXK_LoadContext* context, OB_SheetDefaults** kept);
// Measures the extents of the picture's polymarkers, the `count` made in
// `markers` in that order, against the sheet's VDC size and grows the
// sheet's extent (and a hotspot's holding one) by them: the polymarkers
// among the sheet's objects from the first made one on, and those of
// hotspots among them.
void ZXK_FixMarkerExtents(OB_Sheet* sheet, OB_Object* const* markers, size_t count);
// Replaces the character-set list kept for later pictures by a copy. 0 done.
int ZXK_KeepCharsetList(const ZXK_CharsetList* list);

// Colours, patterns and bundles (loader/zxk_colors.cpp).
// The entry of a metafile colour in the sheet's colour table, found or
// made: 1, or 0 when it cannot be resolved (negative index, no table).
int ZXK_ResolveColor(OB_Sheet* sheet, OB_ColorEntry** entry, const CGM_Colour* colour);
// 1 with the entry when the sheet's colour property overrides all colours.
int ZXK_SheetColorOverride(OB_Sheet* sheet, OB_ColorEntry** entry);
// The entry a colour element sets: the sheet's override, else the
// element's colour as ZXK_ResolveColor finds it; 0 when neither answers.
int ZXK_ElementColor(OB_Sheet* sheet, const CGM_Colour* colour, OB_ColorEntry** entry);
// Empties the colour-index cache for a table of `slots` entries (made anew
// when smaller); 1 done, 0 no memory.
int ZXK_ResetColorCache(OB_Sheet* sheet, int slots);
void ZXK_FreeColorCache(void);
// Forgets the cached entries (the next look-up empties the cache for its
// sheet) but keeps the cache's block: every picture does this, and a block
// freed and made again per picture costs more than the picture's colours.
void ZXK_ForgetColorCache(void);
// The background becomes entry 0 of the state table and of the cache.
void ZXK_SetBackgroundEntry(OB_Sheet* sheet, OB_ColorEntry* entry, const int32_t* rgb);
// Replaces every colour entry the state refers to by the entry of the same
// value in the sheet's own table (added when missing).
void ZXK_RehomeStateColors(OB_Sheet* sheet, ZXK_MetafileState* state);
// Re-resolves the auxiliary colour into every bundle of the state.
void ZXK_UpdateAuxColor(OB_Sheet* sheet, ZXK_MetafileState* state);
int ZXK_AddPatternIndex(int index, OB_PatternEntry* entry);
OB_PatternEntry* ZXK_FindPatternIndex(int index);
void ZXK_FreePatternIndexTable(void);
// ESCAPE 500 text "index:percent"; 1 done or ignored, 0 no memory.
int ZXK_AddShading(const char* text);
// The fraction of a shaded pattern index, or -1 when it has none.
float ZXK_FindShading(int index);
void ZXK_FreeShadingTable(void);
// Colour c shaded by fraction f (0..1): 1 done, 0 for a fraction outside.
int ZXK_ShadeColor(int32_t* out, const int32_t* colour, float fraction);
// PATTERN TABLE: the pattern joins the sheet's table and its index the
// pattern index table. 1 go on, 0 fail (outside a sheet, failed conversion).
int ZXK_PatternTableCallback(ZXK_LoadContext* context, const RTI_PatternTable* element);
// Frees the cache, pattern index and shading tables and the kept
// character-set list: the end of a load.
void ZXK_FreeAttributeTables(void);
// Bundles for a primitive from the state (copies; 1 done, 0 failure).
// Line mode 1 takes the edge attributes, 2 the line attributes (edge also
// whenever a figure is open).
int ZXK_LineBundleFromState(OB_Sheet* sheet, OB_LineAttributes* out, int mode);
int ZXK_FillBundleFromState(OB_Sheet* sheet, UT_Dict* colors, OB_FillAttributes* out);
// Both, with the fill's colours from the sheet's colour table: what an
// outline (line or filled figure) takes from the state in one look.
// `bound` (may be null) tells whether every colour and pattern entry of the
// two is the sheet's own (OB_BundlesBound), so that inserting the object
// needs no rebind nor the check for one.
int ZXK_OutlineBundlesFromState(OB_Sheet* sheet, OB_LineAttributes* line, OB_FillAttributes* fill,
                                int mode, bool* bound = nullptr);
// The same from the state the sheet's objects take their attributes from
// (ZXK_CurrentState of the load, as the primitive builders have it).
int ZXK_OutlineBundlesOfState(OB_Sheet* sheet, const ZXK_MetafileState* state,
                              OB_LineAttributes* line, OB_FillAttributes* fill, int mode,
                              bool* bound = nullptr);
int ZXK_MarkerBundleFromState(OB_Sheet* sheet, OB_MarkerAttributes* out);
int ZXK_TextBundleFromState(OB_Sheet* sheet, OB_TextAttributes* out);
// A new copy of the current font name, or null.
char* ZXK_CurrentFontName(OB_Sheet* sheet);
// A new 8-bit colour map of the state table mapped by scale and offset.
IMG_ColorMap* ZXK_ColorTableToColorMap(const ZXK_MetafileState* state);
