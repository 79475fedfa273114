// Picture structures of the export: PictureProperties of a sheet or of a
// picture marker, Preferences from the preference record and PageProperties
// from the page record of the options.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "loader/ap_preferences.h"
#include "loader/cgmx_aps.h"
#include "loader/cgmx_aps_attribute.h"
#include "loader/cgmx_state.h"
#include "loader/cgmx_structs.h"
#include "model/ob_sheet.h"

using cgmx::ApsAttribute;

namespace {

CGMX_ExportState* S() {
  return CGMX_GetExportState();
}

// The text, or `instead` when it is missing, empty or the placeholder.
const char* Or(const char* text, const char* instead, const char* placeholder = nullptr) {
  // The null test has to come first, since the other two read the text. Without a placeholder the
  // comparison is skipped: Or("NO DATE", "Unknown", "NO DATE") gives "Unknown", Or("NO DATE",
  // "Unknown") gives "NO DATE". The result is one of the arguments and not a copy, so it lives no
  // longer than they do.
  if (!text || !*text || (placeholder && std::strcmp(text, placeholder) == 0)) return instead;
  return text;
}

// Gate shared by the sheet and the marker writer. Version 4 is a must; after that either reason is
// enough, so the file name flag alone brings the structure out even when its type is not among the
// exported ones.
bool PicturePropertiesDue() {
  CGMX_ExportState* s = S();
  if (s->options.version != 4) return false;
  return OB_IsExportedApsType(s, "PictureProperties") || s->options.fileNameFlag;
}

int WritePictureProperties(const char* identifier, const std::vector<ApsAttribute>& attributes) {
  return cgmx::WriteEmptyStructure(identifier, "PictureProperties", attributes);
}

// Preference keys in the order written, with their types.
enum PreferenceType { kIF32, kUI32, kR, kSF, kRGB };
// One row ties an attribute name to a field of AP_Preferences by its byte offset. The type also
// decides how many bytes PreferenceAttribute reads there: four for the integers, a float for kR,
// three for kRGB and a bounded text for kSF. It must therefore fit the field's declaration.
struct PreferenceKey {
  const char* name;
  PreferenceType type;
  size_t offset;
};

// Taking the offset from the member's name lets the fields of AP_Preferences move without touching
// the table. The type is not checked against the member and has to be changed by hand with it.
#define PW_PREF(n, t, f) \
  { n, t, offsetof(AP_Preferences, f) }

// CGMX_WritePreferences walks the rows from top to bottom, so moving a row moves its attribute in
// the output.
const PreferenceKey kPreferenceKeys[] = {
    PW_PREF("SavePreferences", kIF32, savePreferences),
    PW_PREF("ZoomInc", kR, zoomInc),
    PW_PREF("CalloutHalos", kIF32, calloutHalos),
    PW_PREF("CalloutArrows", kIF32, calloutArrows),
    PW_PREF("Crosshair", kIF32, crosshair),
    PW_PREF("CursorCrosshair", kIF32, cursorCrosshair),
    PW_PREF("DisplayCoords", kIF32, displayCoords),
    PW_PREF("MagnifierType", kUI32, magnifierType),
    PW_PREF("CgmEncoding", kUI32, cgmEncoding),
    PW_PREF("CgmVdcSize", kUI32, cgmVdcSize),
    PW_PREF("CgmVersion", kUI32, cgmVersion),
    PW_PREF("ProfileId", kSF, profileId),
    PW_PREF("ConstraintAngle", kR, constraintAngle),
    PW_PREF("GridVisible", kIF32, gridVisible),
    PW_PREF("GridXSpace", kR, gridXSpace),
    PW_PREF("GridYSpace", kR, gridYSpace),
    PW_PREF("GridXOrigin", kR, gridXOrigin),
    PW_PREF("GridYOrigin", kR, gridYOrigin),
    PW_PREF("GravityOn", kIF32, gravityOn),
    PW_PREF("PointOn", kIF32, pointOn),
    PW_PREF("MidPointOn", kIF32, midPointOn),
    PW_PREF("PolymarkerOn", kIF32, polymarkerOn),
    PW_PREF("TouchOn", kIF32, touchOn),
    PW_PREF("IntersectionOn", kIF32, intersectionOn),
    PW_PREF("AngleOn", kIF32, angleOn),
    PW_PREF("GridOn", kIF32, gridOn),
    PW_PREF("EqualOn", kIF32, equalOn),
    PW_PREF("GravityRadius", kIF32, gravityRadius),
    PW_PREF("SelectionMask", kUI32, selectionMask),
    PW_PREF("SelectionType", kUI32, selectionType),
    PW_PREF("SelectionMode", kUI32, selectionMode),
    PW_PREF("SelectionFlag", kUI32, selectionFlag),
    PW_PREF("SelectColor", kSF, selectColor),
    PW_PREF("PaintBrush", kSF, paintBrush),
    PW_PREF("EraseBrush", kSF, eraseBrush),
    PW_PREF("FilterBrush", kSF, filterBrush),
    PW_PREF("FilterType", kIF32, filterType),
    PW_PREF("PaintColor", kRGB, paintColor),
    PW_PREF("PaintApplication", kIF32, paintApplication),
    PW_PREF("PaintDistribution", kIF32, paintDistribution),
    PW_PREF("PaintStrength", kIF32, paintStrength),
    PW_PREF("PaintOpacity", kIF32, paintOpacity),
    PW_PREF("BackupLimit", kIF32, backupLimit),
    PW_PREF("SymbolScaleX", kR, symbolScaleX),
    PW_PREF("SymbolScaleY", kR, symbolScaleY),
    PW_PREF("SymbolRotation", kR, symbolRotation),
    PW_PREF("SymbolColor", kSF, symbolColor),
    PW_PREF("ImageDPI", kIF32, imageDpi),
    PW_PREF("ImageCompression", kIF32, imageCompression),
    PW_PREF("ImageAliasMode", kIF32, imageAliasMode),
    PW_PREF("ImageAliasQuality", kIF32, imageAliasQuality),
    PW_PREF("ImageDitherMode", kIF32, imageDitherMode),
    PW_PREF("ImageJPEGQuality", kIF32, imageJpegQuality),
    PW_PREF("RedlineSaveAsSingle", kIF32, redlineSaveAsSingle),
    PW_PREF("GroupSelectionPolicy", kIF32, groupSelectionPolicy),
    PW_PREF("DisplayStructureView", kIF32, displayStructureView),
    PW_PREF("DecorationName", kSF, decorationName),
    PW_PREF("DecorationPosition", kIF32, decorationPosition),
    PW_PREF("DecorationScale", kR, decorationScale),
    PW_PREF("FlashDuration", kR, flashDuration),
    PW_PREF("NativeDuration", kR, nativeDuration),
    PW_PREF("PageVisible", kIF32, pageVisible),
    PW_PREF("CoordinateSystem", kIF32, coordinateSystem),
    PW_PREF("SelectionTolerance", kIF32, selectionTolerance),
    PW_PREF("RegexMode", kIF32, regexMode),
    PW_PREF("CoordinateSystemOrigin", kIF32, coordinateSystemOrigin),
    PW_PREF("CaterpillarLineStyles", kIF32, caterpillarLineStyles),
};
// A row added or dropped by accident stops the build; a deliberate change has to update the count
// too.
static_assert(sizeof kPreferenceKeys / sizeof kPreferenceKeys[0] == 67);

#undef PW_PREF

// Turns one table row into an attribute by reading the raw bytes at the row's offset. The record
// must really be an AP_Preferences, as nothing here can check it.
ApsAttribute PreferenceAttribute(const AP_Preferences* record, const PreferenceKey& key) {
  const auto* field = reinterpret_cast<const unsigned char*>(record) + key.offset;
  ApsAttribute a(key.name);
  int32_t word = 0;
  float real = 0;
  switch (key.type) {
    case kIF32:
    case kUI32:
      // Copied bytewise because the field is reached through a byte pointer, which makes a direct
      // read as another type invalid. Both integer types share this path: the bits stay the same
      // and the type tag alone differs.
      std::memcpy(&word, field, sizeof word);
      a.Ints(key.type == kIF32 ? cgmx::kTypeIF32 : cgmx::kTypeUI32, {word});
      break;
    case kR:
      std::memcpy(&real, field, sizeof real);
      a.Reals({real});
      break;
    case kSF: {
      // Texts hold at most AP_PREFERENCE_TEXT_SIZE bytes with their end.
      const char* text = reinterpret_cast<const char*>(field);
      // The bound keeps a text that fills its field without an end from running on into the next
      // member; it is cut to one byte less than the field.
      a.Strings({std::string(text, strnlen(text, AP_PREFERENCE_TEXT_SIZE - 1))});
      break;
    }
    case kRGB:
      a.Ints(cgmx::kTypeUI8, {field[0], field[1], field[2]});
      break;
  }
  return a;
}

}  // namespace

int CGMX_WriteSheetPictureProperties(const OB_Sheet* sheet) {
  // Having nothing to write returns 0 before any attribute is built, so a caller cannot tell a
  // missing sheet from a structure that is not due.
  if (!sheet || !PicturePropertiesDue()) return 0;
  OB_SheetProperties p;
  OB_ViewSheetProperties(sheet, &p);
  // A sheet type other than the three tested counts as a base graphic.
  const char* type = p.type == OB_SHEET_OVERLAY   ? "Overlay"
                     : p.type == OB_SHEET_REDLINE ? "Redline"
                     : p.type == OB_SHEET_HOTSPOT ? "Hotspot"
                                                  : "BaseGraphic";
  std::vector<ApsAttribute> attributes;
  // emplace_back hands back the new element, so each value is set in place. The attributes are
  // written in the order of these lines.
  attributes.emplace_back("Type").String(type);
  attributes.emplace_back("Creator").String(Or(p.creator, "Unknown"));
  attributes.emplace_back("Date").String(Or(p.date, "Unknown"));
  attributes.emplace_back("Description").String(Or(p.description, "Unknown"));
  // A sheet without a colour name gets "native" here, where the marker writer falls back to
  // "Unknown".
  attributes.emplace_back("Color").String(Or(p.colorName, "native"));
  attributes.emplace_back("Visibility").String(p.visibility ? "Visible" : "Invisible");
  if (S()->options.fileNameFlag)
    attributes.emplace_back("FileName").String(Or(p.fileName, "Unknown"));
  return WritePictureProperties(Or(p.name, "Unknown"), attributes);
}

int CGMX_WriteMarkerPictureProperties(const CGMX_PictureMarker* m) {
  if (!m || !PicturePropertiesDue()) return 0;
  std::vector<ApsAttribute> attributes;
  // Type and Visibility go out as the marker holds them. The texts between them pass through Or,
  // which also turns placeholders such as "NO CREATOR" into "Unknown".
  attributes.emplace_back("Type").String(m->type);
  attributes.emplace_back("Creator").String(Or(m->creator, "Unknown", "NO CREATOR"));
  attributes.emplace_back("Date").String(Or(m->date, "Unknown", "NO DATE"));
  attributes.emplace_back("Description").String(Or(m->description, "Unknown", "NO DESCRIPTION"));
  attributes.emplace_back("Color").String(Or(m->color, "Unknown", "NO COLOR"));
  attributes.emplace_back("Visibility").String(m->visibility);
  if (S()->options.fileNameFlag)
    attributes.emplace_back("FileName").String(Or(m->file, "Unknown", "NO NAME"));
  return WritePictureProperties(Or(m->name, "Unknown", "NO NAME"), attributes);
}

int CGMX_WritePreferences(void) {
  CGMX_ExportState* s = S();
  const auto* record = static_cast<const AP_Preferences*>(s->options.preferences);
  // The record pointer comes from the options with a cast to AP_Preferences. Without a record, or
  // in another version than 4, no structure is written and 0 is returned.
  if (s->options.version != 4 || !record) return 0;
  std::vector<ApsAttribute> attributes;
  for (const PreferenceKey& key : kPreferenceKeys)
    attributes.push_back(PreferenceAttribute(record, key));
  return cgmx::WriteEmptyStructure("Preferences", "Preferences", attributes);
}

int CGMX_WritePageProperties(void) {
  CGMX_ExportState* s = S();
  const CGMX_PageRecord* page = s->options.page;
  // There is no version test here as there is for the preferences: a page record and the list of
  // exported types decide.
  if (!page || !OB_IsExportedApsType(s, "PageProperties")) return 0;
  // Reads exactly four floats and widens them to the doubles that the attribute takes, so it must
  // be given an array of at least four.
  auto four = [](const float* v) { return std::vector<double>(v, v + 4); };
  std::vector<ApsAttribute> attributes;
  attributes.emplace_back("PageOrientation").Ints(cgmx::kTypeIF32, {page->orientation});
  attributes.emplace_back("OutputUnits").Ints(cgmx::kTypeIF32, {page->outputUnits});
  attributes.emplace_back("PaperWidth").Reals({page->paperWidth});
  attributes.emplace_back("PaperHeight").Reals({page->paperHeight});
  attributes.emplace_back("PageBorder").Reals(four(page->border));
  attributes.emplace_back("PrintExtent").Reals(four(page->printExtent));
  return cgmx::WriteEmptyStructure("PageProperties", "PageProperties", attributes);
}
