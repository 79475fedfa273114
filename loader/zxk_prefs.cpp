// The preference and page records of a load and the attribute callbacks of
// the "Preferences" and "PageProperties" structures.
#include "loader/zxk_prefs.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ut_error.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"

namespace {

// The kind fixes both the storage and the accepted value: kInt is a 32-bit integer, kReal a float
// read from a double, kText a character array of AP_PREFERENCE_TEXT_SIZE, and kColor three bytes.
// The reset and the attribute callback both branch on it, so a new kind needs a case in each.
enum KeyKind { kInt, kReal, kText, kColor };

// One preference: the attribute name that selects it and the place in AP_Preferences where it is
// stored. Values are copied in as raw bytes at `offset`, so nothing but this row ties the kind to
// the field's real type.
struct Key {
  const char* name;
  KeyKind kind;
  size_t offset;
  double number;  // default of int and real keys
  const char* text;
};

// The macros take the field name once and derive its offset. A REAL row for an integer field would
// still compile and store float bits there.
#define PW_KEY_INT(n, f, d) \
  { n, kInt, offsetof(AP_Preferences, f), d, nullptr }
#define PW_KEY_REAL(n, f, d) \
  { n, kReal, offsetof(AP_Preferences, f), d, nullptr }
#define PW_KEY_TEXT(n, f, d) \
  { n, kText, offsetof(AP_Preferences, f), 0, d }

// Names are compared exactly, including case. PaintColor is written out by hand because it has
// neither a number nor a text as default; it starts as the zeros of the reset.
const Key kKeys[] = {
    PW_KEY_INT("SavePreferences", savePreferences, 1),
    PW_KEY_REAL("ZoomInc", zoomInc, 2.0),
    PW_KEY_INT("CalloutHalos", calloutHalos, 0),
    PW_KEY_INT("CalloutArrows", calloutArrows, 1),
    PW_KEY_INT("Crosshair", crosshair, 0),
    PW_KEY_INT("CursorCrosshair", cursorCrosshair, 1),
    PW_KEY_INT("DisplayCoords", displayCoords, 1),
    PW_KEY_INT("MagnifierType", magnifierType, 0),
    PW_KEY_INT("CgmEncoding", cgmEncoding, 0),
    PW_KEY_INT("CgmVdcSize", cgmVdcSize, 0),
    PW_KEY_INT("CgmVersion", cgmVersion, 1),
    PW_KEY_TEXT("ProfileId", profileId, "none"),
    PW_KEY_REAL("ConstraintAngle", constraintAngle, 30.0),
    PW_KEY_INT("GridVisible", gridVisible, 0),
    PW_KEY_REAL("GridXSpace", gridXSpace, 1.0),
    PW_KEY_REAL("GridYSpace", gridYSpace, 1.0),
    PW_KEY_REAL("GridXOrigin", gridXOrigin, 0),
    PW_KEY_REAL("GridYOrigin", gridYOrigin, 0),
    PW_KEY_INT("GravityOn", gravityOn, 1),
    PW_KEY_INT("PointOn", pointOn, 1),
    PW_KEY_INT("MidPointOn", midPointOn, 1),
    PW_KEY_INT("PolymarkerOn", polymarkerOn, 1),
    PW_KEY_INT("TouchOn", touchOn, 1),
    PW_KEY_INT("IntersectionOn", intersectionOn, 1),
    PW_KEY_INT("AngleOn", angleOn, 1),
    PW_KEY_INT("GridOn", gridOn, 1),
    PW_KEY_INT("EqualOn", equalOn, 1),
    PW_KEY_INT("GravityRadius", gravityRadius, 20),
    PW_KEY_INT("SelectionMask", selectionMask, 1791),
    PW_KEY_INT("SelectionType", selectionType, 0),
    PW_KEY_INT("SelectionMode", selectionMode, 2),
    PW_KEY_INT("SelectionFlag", selectionFlag, 0),
    PW_KEY_TEXT("SelectColor", selectColor, "red"),
    PW_KEY_TEXT("PaintBrush", paintBrush, "0"),
    PW_KEY_TEXT("EraseBrush", eraseBrush, "0"),
    PW_KEY_TEXT("FilterBrush", filterBrush, "0"),
    PW_KEY_INT("FilterType", filterType, 0),
    {"PaintColor", kColor, offsetof(AP_Preferences, paintColor), 0, nullptr},
    PW_KEY_INT("PaintApplication", paintApplication, 0),
    PW_KEY_INT("PaintDistribution", paintDistribution, 0),
    PW_KEY_INT("PaintStrength", paintStrength, 255),
    PW_KEY_INT("PaintOpacity", paintOpacity, 255),
    PW_KEY_INT("BackupLimit", backupLimit, 0),
    PW_KEY_REAL("SymbolScaleX", symbolScaleX, 1.0),
    PW_KEY_REAL("SymbolScaleY", symbolScaleY, 1.0),
    PW_KEY_REAL("SymbolRotation", symbolRotation, 0),
    PW_KEY_TEXT("SymbolColor", symbolColor, "native"),
    PW_KEY_INT("ImageDPI", imageDpi, 300),
    PW_KEY_INT("ImageCompression", imageCompression, 4),
    PW_KEY_INT("RedlineSaveAsSingle", redlineSaveAsSingle, 0),
    PW_KEY_INT("GroupSelectionPolicy", groupSelectionPolicy, 1),
    PW_KEY_INT("DisplayStructureView", displayStructureView, 1),
    PW_KEY_TEXT("DecorationName", decorationName, "none"),
    PW_KEY_INT("DecorationPosition", decorationPosition, 0),
    PW_KEY_REAL("DecorationScale", decorationScale, 10.0),
    PW_KEY_REAL("FlashDuration", flashDuration, 2.0),
    PW_KEY_REAL("NativeDuration", nativeDuration, 2.0),
    PW_KEY_INT("ImageAliasMode", imageAliasMode, 2),
    PW_KEY_INT("ImageAliasQuality", imageAliasQuality, 50),
    PW_KEY_INT("ImageDitherMode", imageDitherMode, 2),
    PW_KEY_INT("PageVisible", pageVisible, 1),
    PW_KEY_INT("CoordinateSystem", coordinateSystem, 0),
    PW_KEY_INT("SelectionTolerance", selectionTolerance, 1),
    PW_KEY_INT("RegexMode", regexMode, 0),
    PW_KEY_INT("ImageJPEGQuality", imageJpegQuality, 75),
    PW_KEY_INT("CoordinateSystemOrigin", coordinateSystemOrigin, 0),
    PW_KEY_INT("CaterpillarLineStyles", caterpillarLineStyles, 0),
};
// A row added to or removed from the table must change this count as well, or the build stops.
static_assert(sizeof kKeys / sizeof kKeys[0] == 67);

// Each record has a pending flag: its reset sets the flag to 1 and the first successful take sets
// it back to 0. Storing an attribute does not touch it.
struct Records {
  AP_Preferences preferences;
  int32_t preferencesPending;
  ZXK_PageProperties page;
  int32_t pagePending;
};
// The single static instance behind every pointer handed out here. It starts zeroed, so a take
// before any reset finds nothing pending, and a later reset overwrites what an earlier taker still
// points to.
Records gRecords;

// Hands out a pending record once: 0 with the record, 1 when there is none
// (or it was taken already).
template <typename Record>
int TakeOnce(Record* record, int32_t* pending, Record** out) {
  if (!out) return 1;
  *out = nullptr;
  if (!*pending) return 1;
  *pending = 0;
  *out = record;
  return 0;
}

// Valid for offsets made by offsetof on AP_Preferences, as the rows of kKeys are.
unsigned char* Field(const Key& key) {
  return reinterpret_cast<unsigned char*>(&gRecords.preferences) + key.offset;
}

// The attribute's name as a C string; false when it cannot be converted.
bool AttributeName(const RTI_ApsAttribute* attribute, std::string* name) {
  char* text = nullptr;
  // A conversion that succeeds without text gives an empty name, which matches no key and ends up
  // reported as unknown.
  if (!attribute || CVT_CgmString2CString(&text, &attribute->type) != 0) return false;
  *name = text ? text : "";
  std::free(text);
  return true;
}

// The first member when it holds at least `count` values of the value kind
// asked for; integers of either signedness count as integers.
const CGM_SdrMember* FirstMember(const RTI_ApsAttribute* attribute, int kind, int count) {
  // Later members of the attribute are not looked at, even when the first has the wrong kind.
  if (attribute->count < 1 || !attribute->members) return nullptr;
  const CGM_SdrMember* m = &attribute->members[0];
  if (m->count < count || !m->values) return nullptr;
  bool integers = m->kind == CGM_SDR_INT || m->kind == CGM_SDR_UNSIGNED;
  // Asking for integers accepts CGM_SDR_INT and CGM_SDR_UNSIGNED; any other request needs the
  // exact kind, so an integer member does not serve a real key.
  if (kind == CGM_SDR_INT ? !integers : m->kind != kind) return nullptr;
  return m;
}

// Call this only on a member that FirstMember returned for CGM_SDR_INT; the cast itself checks
// nothing. Reals has the same condition with CGM_SDR_REAL.
const int32_t* Ints(const CGM_SdrMember* m) {
  return static_cast<const int32_t*>(m->values);
}
const double* Reals(const CGM_SdrMember* m) {
  return static_cast<const double*>(m->values);
}

// A value that the attribute does not hold is refused with one line.
int Refuse(const char* function, const std::string& name, const char* what) {
  UT_Diagnostic("[%s] %s needs %s\n", function, name.c_str(), what);
  // The result is the same 1 as for a stored value; 0 is kept for text that cannot be converted.
  return 1;
}

}  // namespace

void ZXK_ResetPreferences(void) {
  // Clearing first gives the colour its zeros and removes remains of longer texts from an earlier
  // load.
  std::memset(&gRecords.preferences, 0, sizeof gRecords.preferences);
  for (const Key& key : kKeys) {
    unsigned char* field = Field(key);
    if (key.kind == kInt) {
      int32_t v = static_cast<int32_t>(key.number);
      std::memcpy(field, &v, sizeof v);
    } else if (key.kind == kReal) {
      float v = static_cast<float>(key.number);
      std::memcpy(field, &v, sizeof v);
    } else if (key.kind == kText) {
      std::snprintf(reinterpret_cast<char*>(field), AP_PREFERENCE_TEXT_SIZE, "%s", key.text);
    }
  }
  // Makes the record available to one ZXK_TakePreferences, even if no attribute follows.
  gRecords.preferencesPending = 1;
}

// Leaves the pending flag alone, so looking at the record here does not use up the take.
AP_Preferences* ZXK_GetPreferenceRecord(void) {
  return &gRecords.preferences;
}

int ZXK_TakePreferences(AP_Preferences** out) {
  return TakeOnce(&gRecords.preferences, &gRecords.preferencesPending, out);
}

void ZXK_ResetPageProperties(void) {
  // The initializer is positional and must follow the member order of ZXK_PageProperties. The
  // paper size is on another scale than the boxes: 215.9 and 279.4 are 25.4 times 8.5 and 11.0.
  gRecords.page =
      ZXK_PageProperties{215.9f, 279.4f, {0, 0, 8.5f, 11.0f}, {0.5f, 0.5f, 8.0f, 10.5f}, 0, 0};
  gRecords.pagePending = 1;
}

ZXK_PageProperties* ZXK_GetPageRecord(void) {
  return &gRecords.page;
}

int ZXK_TakePageProperties(ZXK_PageProperties** out) {
  return TakeOnce(&gRecords.page, &gRecords.pagePending, out);
}

// Defaults go in before the handlers are swapped, so attributes only override them. From here the
// structure's attributes go to the preference callback until ZXK_EndPreferences restores the usual
// ones.
int ZXK_BeginPreferences(ZXK_LoadContext*) {
  ZXK_ResetPreferences();
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  reader->end = ZXK_EndPreferences;
  reader->attribute = _ZXK_AppPrefStructAttrib;
  return 1;
}

// Looks the name up in kKeys and writes the value straight into the shared record. Unknown names
// are reported and passed over with 1; 0 comes back only when the name or a text value fails to
// convert.
int _ZXK_AppPrefStructAttrib(ZXK_LoadContext*, const RTI_ApsAttribute* attribute) {
  std::string name;
  if (!AttributeName(attribute, &name)) return 0;
  const Key* key = nullptr;
  for (const Key& k : kKeys)
    if (name == k.name) key = &k;
  if (!key) {
    UT_Diagnostic("[_ZXK_AppPrefStructAttrib] Unknown id >%s<\n", name.c_str());
    return 1;
  }
  unsigned char* field = Field(*key);
  // A key whose first member holds no value of its kind keeps its value.
  switch (key->kind) {
    case kInt:
      if (const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_INT, 1))
        std::memcpy(field, Ints(m), sizeof(int32_t));
      return 1;
    case kReal:
      if (const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_REAL, 1)) {
        float v = static_cast<float>(Reals(m)[0]);
        std::memcpy(field, &v, sizeof v);
      }
      return 1;
    case kColor: {
      const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_INT, 3);
      if (!m) {
        // One or two integers are reported as too few, while a member of another kind or without
        // values is passed over silently.
        if (FirstMember(attribute, CGM_SDR_INT, 1))
          return Refuse("_ZXK_AppPrefStructAttrib", name, "three integers");
        return 1;
      }
      // Only the low byte is kept: 255 stays 255, 256 becomes 0 and -1 becomes 255.
      for (int i = 0; i < 3; ++i) field[i] = static_cast<unsigned char>(Ints(m)[i] & 0xff);
      return 1;
    }
    case kText: {
      const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_STRING, 1);
      if (!m) return 1;
      char* text = nullptr;
      if (CVT_CgmString2CString(&text, &static_cast<const CGM_Span*>(m->values)[0]) != 0) return 0;
      // An empty text leaves the field as it was, so ProfileId would stay "none". Longer texts are
      // cut to the field size, terminator included.
      if (text && *text)
        std::snprintf(reinterpret_cast<char*>(field), AP_PREFERENCE_TEXT_SIZE, "%s", text);
      std::free(text);
      return 1;
    }
  }
  return 1;
}

int ZXK_EndPreferences(ZXK_LoadContext*) {
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  // The guard keeps the depth from going below zero when the reader is counting levels.
  if (reader->counting && reader->depth > 0) reader->depth--;
  // Without this, attributes of the structures that follow would still be read as preferences or
  // page properties.
  ZXK_RestoreStructureCallbacks();
  return 1;
}

int ZXK_BeginPageProperties(ZXK_LoadContext*) {
  ZXK_ResetPageProperties();
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  reader->end = ZXK_EndPageProperties;
  reader->attribute = _ZXK_PageDefStructAttrib;
  return 1;
}

// Unlike the preference callback, this one reports every known name whose value is missing or of
// the wrong kind, and leaves the field unchanged.
int _ZXK_PageDefStructAttrib(ZXK_LoadContext*, const RTI_ApsAttribute* attribute) {
  std::string name;
  if (!AttributeName(attribute, &name)) return 0;
  ZXK_PageProperties& page = gRecords.page;
  const char* self = "_ZXK_PageDefStructAttrib";
  if (name == "PageOrientation" || name == "OutputUnits") {
    const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_INT, 1);
    if (!m) return Refuse(self, name, "an integer");
    (name == "PageOrientation" ? page.pageOrientation : page.outputUnits) = Ints(m)[0];
  } else if (name == "PaperWidth" || name == "PaperHeight") {
    const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_REAL, 1);
    if (!m) return Refuse(self, name, "a real");
    (name == "PaperWidth" ? page.paperWidth : page.paperHeight) = static_cast<float>(Reals(m)[0]);
  } else if (name == "PageBorder" || name == "PrintExtent") {
    // All four reals must be there before any is stored; with three, the box keeps its previous
    // values instead of being half replaced.
    const CGM_SdrMember* m = FirstMember(attribute, CGM_SDR_REAL, 4);
    if (!m) return Refuse(self, name, "four reals");
    float* to = name == "PageBorder" ? page.pageBorder : page.printExtent;
    for (int i = 0; i < 4; ++i) to[i] = static_cast<float>(Reals(m)[i]);
  } else {
    UT_Diagnostic("[_ZXK_PageDefStructAttrib] Unknown id >%s<\n", name.c_str());
  }
  return 1;
}

// Both structures swap the same two handlers, so the preference ending undoes this one as well.
int ZXK_EndPageProperties(ZXK_LoadContext* context) {
  return ZXK_EndPreferences(context);
}
