/*
 * Pushes a pending preference record into the application state and the object model, and switches
 * the open profile. AP_ApplyPreferences copies the loader's record and passes it to Apply, which
 * calls AP_OpenProfile among its setters. That function looks the id up in the catalogue built by
 * AP_ScanProfileDirectory, so the scan has to run first or the id is not found. A switch loads the
 * profile sheet, checks the windows and adds the extensions on request, and reports through both
 * its result and UT_LastError.
 */
#include "app/ap_prefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_profile.h"
#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "app/ap_symbol.h"
#include "app/ob_profile.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/ut_string.h"
#include "loader/ap_preferences.h"
#include "loader/ob_load.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_prefs.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_select.h"

namespace {

constexpr const char* kProfileSuffix = ".ext";

// Hands the values on without checking them, and looks at no setter's result.
void Apply(const AP_Preferences& p) {
  AP_SetSavePreferences(p.savePreferences);
  AP_SetZoomInc(p.zoomInc);
  AP_SetCalloutHalos(p.calloutHalos);
  AP_SetCalloutArrows(p.calloutArrows);
  AP_SetCrosshair(p.crosshair);
  AP_SetCursorCrosshair(p.cursorCrosshair);
  AP_SetDisplayCoords(p.displayCoords);
  AP_SetMagnifierType(p.magnifierType);
  AP_SetCgmEncoding(p.cgmEncoding);
  AP_SetCgmVdcSize(p.cgmVdcSize);
  AP_SetCgmVersion(p.cgmVersion);
  // The result is ignored, so a refused profile does not keep the remaining preferences from being
  // applied. Both flags are on: the windows are checked and the extensions are added.
  AP_OpenProfile(p.profileId, 1, 1);
  AP_SetConstraintAngle(p.constraintAngle);
  AP_SetGridVisible(p.gridVisible);
  AP_SetGridXSpace(p.gridXSpace);
  AP_SetGridYSpace(p.gridYSpace);
  AP_SetGridXOrigin(p.gridXOrigin);
  AP_SetGridYOrigin(p.gridYOrigin);
  AP_SetGravityOn(p.gravityOn);
  // The first argument selects the kind of snap. The numbers have gaps and angle has its own
  // setter, so each number must stay with its field.
  AP_SetSnapOn(1, p.pointOn);
  AP_SetSnapOn(2, p.midPointOn);
  AP_SetSnapOn(3, p.polymarkerOn);
  AP_SetSnapOn(6, p.touchOn);
  AP_SetSnapOn(7, p.intersectionOn);
  AP_SetAngleOn(p.angleOn);
  AP_SetSnapOn(9, p.gridOn);
  AP_SetSnapOn(10, p.equalOn);
  AP_SetGravityRadius(p.gravityRadius);
  AP_SetSelectionMask(p.selectionMask);
  AP_SetGroupSelectionPolicy(p.groupSelectionPolicy);
  AP_SetSelectionType(p.selectionType);
  AP_SetSelectionMode(p.selectionMode);
  OB_SetApplicationMode(static_cast<uint32_t>(p.selectionFlag));
  OB_SetSelectColorName(p.selectColor);
  OB_SetSelectColor(nullptr, p.selectColor);
  AP_SetBackupLimit(p.backupLimit);
  AP_SetFlashDuration(p.flashDuration);
  AP_SetNativeDuration(p.nativeDuration);
  AP_SetSymbolScaleX(p.symbolScaleX);
  AP_SetSymbolScaleY(p.symbolScaleY);
  AP_SetSymbolRotation(p.symbolRotation);
  AP_SetSymbolColor(p.symbolColor);
  AP_SetImageDPI(p.imageDpi);
  AP_SetImageCompression(p.imageCompression);
  AP_SetImageAliasMode(p.imageAliasMode);
  AP_SetImageAliasQuality(p.imageAliasQuality);
  AP_SetImageDitherMode(p.imageDitherMode);
  AP_SetImageJPEGQuality(p.imageJpegQuality);
  AP_SetRedlineSaveAsSingle(p.redlineSaveAsSingle);
  AP_SetGroupSelectionPolicy(p.groupSelectionPolicy);
  AP_SetDisplayStructureView(p.displayStructureView);
  AP_SetDecorationName(p.decorationName);
  AP_SetDecorationPosition(p.decorationPosition);
  AP_SetDecorationScale(p.decorationScale);
  AP_SetPageVisible(p.pageVisible);
  AP_SetCoordinateSystem(p.coordinateSystem);
  AP_SetSelectionTolerance(p.selectionTolerance);
  AP_SetRegexMode(p.regexMode);
  AP_SetCoordinateSystemOrigin(p.coordinateSystemOrigin);
  // The application state and the object model each take this value; set both together or they
  // disagree.
  AP_SetCaterpillarLineStyles(p.caterpillarLineStyles);
  OB_SetCaterpillarLineStyles(p.caterpillarLineStyles);
  // The paint-brush keys (PaintBrush to PaintOpacity) would feed paint
  // settings, which do not exist.
}

// A new null-ended copy of the texts.
char** ToArray(const std::vector<std::string>& texts) {
  // The extra zeroed entry is the terminator: 3 texts take 4 pointers.
  char** array = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
  if (!array) return nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    array[i] = UT_StrDup(texts[i].c_str());
    // Frees the copies made so far, so a caller gets either the complete array or null.
    if (!array[i]) {
      for (size_t j = 0; j < i; ++j) std::free(array[j]);
      std::free(array);
      return nullptr;
    }
  }
  return array;
}

// Loads the catalogued file of `id` as the profile sheet; false when there
// is no such file or it does not load (the profile sheet is then removed).
bool LoadProfileSheet(const char* id) {
  // A null id takes the same way out as an unknown one; AP_OpenProfile uses this to unload the
  // profile sheet.
  const char* file = id ? AP_FindProfileFile(id) : nullptr;
  if (!file || !*file) {
    OB_LoadProfileSheet(nullptr, kProfileSuffix);
    return false;
  }
  // The file is the bare directory entry name as catalogued, without its directory. The loader's 0
  // means success and becomes true.
  return OB_LoadProfileSheet(file, kProfileSuffix) == 0;
}

}  // namespace

int AP_ApplyPreferences(void) {
  AP_Preferences* pending = nullptr;
  if (ZXK_TakePreferences(&pending) != 0 || !pending) return 0;
  // The loader keeps the record; a profile switch below may load drawings
  // that write into it, so the values are taken first.
  const AP_Preferences preferences = *pending;
  Apply(preferences);
  // Reached only when a record was applied; with none pending the caching setting is left as it
  // is.
  AP_SetCaching(0);
  return 1;
}

int AP_ApplyUserPreferences(void) {
  AP_Preferences* stale = nullptr;
  // Taking the record is enough to drop it: the loader owns it, so it is not freed. Without this
  // step a leftover record would be applied whenever the startup file supplied none.
  ZXK_TakePreferences(&stale);
  OB_LoadStartupFile();
  return AP_ApplyPreferences();
}

int AP_ApplyDecoration(const char* name, int position, float scale) {
  OB_LineAttributes bundle{};
  // The mask tells which fields of the bundle are written. The ends field is always in it, so a
  // position outside 1 to 3 writes 0, whereas a null name leaves the symbol out.
  uint32_t mask = OB_LINE_END_SYMBOL_ENDS;
  char directory[AP_RESOURCE_PATH_SIZE];
  if (name &&
      AP_ResolveResourcePath(nullptr, AP_RESOURCE_SYMBOL, directory, sizeof directory) == 0) {
    if (std::strcmp(name, "none") == 0) {
      // The bit is set while endSymbol stays null, which writes "no symbol" instead of skipping
      // the field.
      mask |= OB_LINE_END_SYMBOL;
    } else if (*name && !std::strpbrk(name, "/\\") && std::strcmp(name, ".") != 0 &&
               std::strcmp(name, "..") != 0) {
      // Decoration names come from drawings: only a plain file name of the
      // symbol directory is loaded.
      OB_Sheet* symbol = nullptr;
      char path[AP_RESOURCE_PATH_SIZE];
      std::snprintf(path, sizeof path, "%s%s", directory, name);
      // If the library does not load, the symbol bit stays off, but position and scale are still
      // written.
      if (AP_LoadSymbolLibrary(path, sizeof path, nullptr, &symbol)) {
        bundle.endSymbol = symbol;
        mask |= OB_LINE_END_SYMBOL;
      }
    }
  }
  // A negative scale or NaN fails this test and leaves the size out of the mask.
  if (scale >= 0) {
    bundle.endSymbolSize = scale;
    mask |= OB_LINE_END_SYMBOL_SIZE;
  }
  bundle.endSymbolEnds = position >= 1 && position <= 3 ? position : 0;
  return OB_PutLineAttributes(nullptr, &bundle, mask);
}

void AP_ScanProfileDirectory(void) {
  // The two lists run in parallel and start with the "none" entry, so the catalogue has one entry
  // even when the directory cannot be read.
  std::vector<std::string> ids{"none"};
  std::vector<std::string> files{""};
  char directory[AP_RESOURCE_PATH_SIZE];
  if (AP_ResolveResourcePath(nullptr, AP_RESOURCE_PROFILE, directory, sizeof directory) == 0) {
    if (UT_DirIterator* it = UT_OpenDir(directory)) {
      while (const char* entry = UT_ReadDir(it)) {
        const std::string name = entry;
        if (name == "." || name == "..") continue;
        char* text = nullptr;
        if (ZXK_ReadMetafileDescription((directory + name).c_str(), &text) != 0) continue;
        // An entry is added even without a text, so that an index means the same drawing in both
        // lists.
        ids.push_back(text ? text : "");
        files.push_back(name);
        std::free(text);
      }
      UT_CloseDir(it);
    }
  }
  char** idArray = ToArray(ids);
  char** fileArray = ToArray(files);
  // If either copy failed, the other is freed and the catalogue set earlier stays in use.
  if (!idArray || !fileArray) {
    for (char** a : {idArray, fileArray}) {
      for (char** p = a; p && *p; ++p) std::free(*p);
      std::free(a);
    }
    return;
  }
  // The arrays pass to the application state, where the lookups below find them; they are not
  // freed here afterwards.
  AP_SetProfileCatalogue(idArray, fileArray);
}

const char* AP_FindProfileFile(const char* id) {
  const char* const* ids = AP_GetProfileIds();
  const char* const* files = AP_GetProfileFiles();
  if (!id || !ids || !files) return nullptr;
  // The comparison is case-sensitive, and of two drawings with the same description the first one
  // scanned wins.
  for (int i = 0; ids[i] && files[i]; ++i)
    if (std::strcmp(ids[i], id) == 0) return files[i];
  return nullptr;
}

const char* AP_FindProfileIdInText(const char* text) {
  const char* const* ids = AP_GetProfileIds();
  if (!text || !ids) return nullptr;
  // Catalogue order decides, not the length of the match: with "AB" listed before "ABC", the text
  // "ABC" gives "AB". The result points into the catalogue and must not be freed.
  for (int i = 0; ids[i]; ++i)
    if (std::strstr(text, ids[i])) return ids[i];
  return nullptr;
}

int AP_ClassifyProfile(const char* description) {
  return OB_ProfileKindOfDescription(description);
}

int AP_SetProfileFromDescription(const char* description) {
  const int kind = AP_ClassifyProfile(description);
  AP_SetProfileKind(kind);
  // The id is a copy, so the caller keeps ownership of the description.
  AP_SetProfileId(kind != AP_PROFILE_OWN && description ? UT_StrDup(description) : nullptr);
  return 1;
}

int AP_OpenProfile(const char* id, int check, int report) {
  // Anything not catalogued turns the call into a request for no profile, which still returns 1
  // when it goes through.
  const bool wanted = id && std::strcmp(id, "none") != 0 && AP_FindProfileFile(id);
  // The previous profile's id, kept for restoring it.
  const char* open = AP_GetProfileId();
  const std::string previous = open ? open : "";
  const bool wasOpen = open != nullptr;
  // Runs while the old profile sheet is still loaded. If it fails, no sheet, id or kind has been
  // changed by this function yet.
  if (wasOpen && !AP_ApplyProfileExtensions(2)) {
    UT_LastError = 0;
    return 0;
  }
  // When the sheet does not load, the check and the extensions are skipped and the call ends with
  // no profile open.
  const bool loaded = LoadProfileSheet(wanted ? id : nullptr);
  if (check == 1 && loaded) {
    if (!AP_OpenComplianceLog()) {
      UT_LastError = 12025;
      return 0;
    }
    // Cleared so that the test for 12022 below sees only an error raised by the check itself.
    UT_LastError = 0;
    if (AP_CheckAllWindows()) {
      AP_CloseComplianceLog();
      // The log is deleted only when all checked windows comply; after a violation it is closed
      // but kept.
      AP_RemoveComplianceLog();
    } else if (UT_LastError == 12022) {
      AP_CloseComplianceLog();
      // The stored id and kind need no restoring, since they are set only at the end of a
      // successful switch.
      LoadProfileSheet(wasOpen ? previous.c_str() : nullptr);
      if (wasOpen) AP_ApplyProfileExtensions(1);
      // Set again because reloading the sheet and its extensions may have changed it, and callers
      // recognise a violation by this code.
      UT_LastError = 12022;
      return 0;
    } else {
      AP_CloseComplianceLog();
      UT_LastError = 0;
      return 0;
    }
  }
  if (report == 1 && loaded && !AP_ApplyProfileExtensions(1)) {
    UT_LastError = 0;
    return 0;
  }
  AP_SetProfileId(loaded ? UT_StrDup(id) : nullptr);
  // Reads back the id stored just above, so the order matters; with no profile open the classifier
  // receives null.
  AP_SetProfileKind(AP_ClassifyProfile(AP_GetProfileId()));
  UT_LastError = 0;
  return 1;
}
