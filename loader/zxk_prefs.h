// Preference and page records a metafile load fills: a "Preferences"
// structure fills the preference record, a "PageProperties" structure the
// page record. Each is marked pending when its structure begins and is taken
// once by the application core.
#pragma once

#include <cstdint>

#include "cgmgen/cgm_records.h"
#include "loader/ap_preferences.h"

struct ZXK_LoadContext;

struct ZXK_PageProperties {
  float paperWidth;
  float paperHeight;
  float pageBorder[4];
  float printExtent[4];
  int32_t pageOrientation;
  int32_t outputUnits;
};

// Structure callbacks: the begin functions switch the attribute and end
// callbacks of the structure reader; 1 when both were installed.
int ZXK_BeginPreferences(ZXK_LoadContext* context);
int _ZXK_AppPrefStructAttrib(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_EndPreferences(ZXK_LoadContext* context);
int ZXK_BeginPageProperties(ZXK_LoadContext* context);
int _ZXK_PageDefStructAttrib(ZXK_LoadContext* context, const RTI_ApsAttribute* attribute);
int ZXK_EndPageProperties(ZXK_LoadContext* context);

// 0 with the pending record (still the loader's) and the pending flag
// cleared; 1 with null when nothing is pending.
int ZXK_TakePreferences(AP_Preferences** out);
AP_Preferences* ZXK_GetPreferenceRecord(void);
// Defaults, marked pending.
void ZXK_ResetPreferences(void);
int ZXK_TakePageProperties(ZXK_PageProperties** out);
ZXK_PageProperties* ZXK_GetPageRecord(void);
void ZXK_ResetPageProperties(void);
