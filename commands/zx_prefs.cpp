// The preference and default-property commands "changepreference",
// "querypreference", "setproperty", "setredlineobject" and "setbrowse".

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_dialogs.h"
#include "app/ap_opentext.h"
#include "app/ap_prefs.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/ob_profile.h"
#include "DID/draw/did_text.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "interact/ap_select.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_object.h"
#include "model/ob_select.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Size of the word buffers below. It is also passed as the limit for most words read into the
// larger buffer of ZXCMD_ChangePreference, so those two sizes must not drift the wrong way round.
constexpr size_t kWord = 256;

void Diagnostic(const char* handler, const char* text) {
  UT_Diagnostic("[%s] %s\n", handler, text);
}

// An option whose value may be left out: 0 absent, 1 present without a
// value, 2 with the value copied (a word that does not fit is cut). The
// following word is the value unless it is another option.
int OptionalValue(const char* name, int n, int* argc, char** argv, char* value, size_t size) {
  // Callers pass the bare name; the dash is added here, because the words in argv carry it.
  const std::string option = std::string("-") + name;
  // The scan starts at 1 to step over the command name and stops at the first match, so a repeated
  // option stays in argv.
  for (int i = 1; i < *argc; ++i) {
    if (!argv[i] || UT_MatchOption(option.c_str(), argv[i], n) != 0) continue;
    const char* next = i + 1 < *argc ? argv[i + 1] : nullptr;
    // A leading dash does not by itself make the next word an option: "-5" and "-.5" count as
    // numbers and become the value, while "-width" is left in place for its own handler.
    const bool number =
        next && (std::isdigit(static_cast<unsigned char>(next[0])) || next[0] == '.' ||
                 (next[0] == '-' && next[1] &&
                  (std::isdigit(static_cast<unsigned char>(next[1])) || next[1] == '.')));
    const bool hasValue = next && (next[0] != '-' || number);
    if (hasValue) std::snprintf(value, size, "%s", next);
    const int take = hasValue ? 2 : 1;
    // Closes the gap so that later lookups never see the words already used. With *argc 5, i 1 and
    // take 2, two pointers move from argv[3] to argv[1], *argc becomes 3 and argv[3] is set to
    // null.
    std::memmove(argv + i, argv + i + take, sizeof(char*) * (*argc - i - take));
    *argc -= take;
    argv[*argc] = nullptr;
    return hasValue ? 2 : 1;
  }
  // Neither argv nor the value buffer has been touched in this case. With a result of 1 the buffer
  // is also unchanged, so callers must read it only on 2.
  return 0;
}

// The keyword when the value is a prefix of it of at least `least` characters.
bool Prefix(const char* value, const char* keyword, size_t least = 2) {
  // Case matters here. For "individual", the word "in" is accepted, "i" is too short and "indx"
  // differs, so both of those fail.
  const size_t n = std::strlen(value);
  return n >= least && std::strncmp(value, keyword, n) == 0 && n <= std::strlen(keyword);
}

// The whole word must be a number: "1.5x" and an empty word both fail, and *value is then left as
// it was. strtod also accepts "nan" and "inf", so a caller has to check the range itself.
bool ReadReal(const char* text, float* value) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end) return false;
  *value = static_cast<float>(v);
  return true;
}

// Base 10 is fixed, so "010" reads as 10 and not as octal. The limits are symmetric, which means
// -2147483648 is refused. On failure *value keeps its old content.
bool ReadInt(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Upper(const char* text) {
  std::string s = text;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Recomputes the extent of every text and callout of every sheet of every window.
void RecomputeTextExtents() {
  OB_Window** windows = nullptr;
  int count = 0;
  if (OB_ListWindows(&windows, &count) != 0 || !windows) return;
  // One mask covers both kinds, so each sheet is walked once; the kind is then tested per object
  // to choose the matching update.
  const int mask = OB_KindMaskTable[OB_KIND_TEXT] | OB_KindMaskTable[OB_KIND_CALLOUT];
  for (int w = 0; w < count; ++w) {
    OB_Sheet** sheets = nullptr;
    int n = 0;
    // A window whose sheets cannot be listed is skipped and the remaining windows are still
    // handled.
    if (OB_ListWindowSheets(windows[w], &sheets, &n) != 0 || !sheets) continue;
    for (int s = 0; s < n; ++s) {
      // The walk begins from a null object, and OB_NextObjectOfKind moves the same pointer on at
      // each call, so it must not be changed inside the loop.
      OB_Object* object = nullptr;
      while (OB_NextObjectOfKind(sheets[s], &object, mask) == 0 && object) {
        // A text record lies inside the object itself, whereas a callout is reached through the
        // heap pointer and has to be cast.
        if (object->kind == OB_KIND_TEXT)
          OB_UpdateTextExtent(&object->record.text);
        else if (object->kind == OB_KIND_CALLOUT)
          OB_UpdateCalloutExtent(static_cast<HV_CalloutObject*>(object->record.heap));
      }
      // Marked once per sheet, after its objects have their new extents, since the sheet's own
      // extent depends on them.
      OB_MarkSheetExtentDirty(sheets[s]);
    }
    // Only the array of pointers is released here; the sheets themselves stay in use.
    std::free(sheets);
  }
  std::free(windows);
}

// Handles "-profile" in three ways: absent does nothing, a name must equal a listed id exactly,
// and the bare option asks the user to pick one. Failures are shown or dropped here and do not
// reach the caller, whose result stays the same.
void ApplyProfile(OB_Window* window, int* argc, char** argv) {
  char value[kWord] = "";
  const int given = OptionalValue("profile", 3, argc, argv, value, sizeof value);
  if (given == 0) return;
  const char* const* ids = AP_GetProfileIds();
  if (!ids) return;
  const char* chosen = nullptr;
  if (given == 2) {
    for (const char* const* id = ids; *id; ++id)
      if (std::strcmp(*id, value) == 0) chosen = *id;
    if (!chosen) {
      AP_ShowMessage(window, "Specified profile does not exist", "Change Profile Error", 1);
      return;
    }
  } else {
    // The id list ends with a null pointer, but the prompt needs a count, which also bounds the
    // index that comes back.
    int count = 0;
    while (ids[count]) ++count;
    int index = 0;
    // A prompt that does not return 1, or gives an index outside the list, leaves the current
    // profile alone without a message.
    if (WSYS_PromptEnumeration(window, &index, ids, count, "Profile", "Change Profile") != 1 ||
        index < 0 || index >= count)
      return;
    chosen = ids[index];
  }
  // The chosen pointer leads into the id list, so the id is copied first and stays valid whatever
  // opening a profile does to that list.
  const std::string id = chosen;
  if (AP_OpenProfile(id.c_str(), 1, 1) == 1) return;
  // Read straight after the failed call, before showing a message could change it. Codes other
  // than the two tested below end without a message.
  const int code = UT_LastError;
  if (code == 12022)
    AP_ShowMessage(window, "There was a profile compliancy violation..See Profile Violation Log",
                   "Change Profile Error", 1);
  else if (code == 12025)
    AP_ShowMessage(window, "Profile Violation Log File cannot be opened", "Change Profile Error",
                   1);
}

// Creates, changes or deletes one named set of open text settings. The other options are looked at
// only when "-openprofile" comes with a name; without it the function returns before reading them.
void ApplyOpenText(OB_Window* window, int* argc, char** argv) {
  char name[kWord] = "";
  if (UT_GetOption("%s", "openprofile", 5, name, sizeof name, argc, argv) != 1) return;
  // Starting values for a name that is not known yet. The record points at the local name buffer,
  // so that pointer is good only until this function returns.
  AP_OpenTextSettings record{name, 1.0f, 1.0f, 1.0f, 0, nullptr, nullptr};
  if (const AP_OpenTextSettings* found = AP_FindOpenTextSettings(name, 1)) {
    // Starting from the stored record keeps each setting that is not given on this command. The
    // name is then pointed back at the local buffer instead of the stored record's own string.
    record = *found;
    record.name = name;
  }
  float v = 0;
  if (AP_TakeScalarOption(window, &v, "opentextexpansion", 9, 0.01f, 10, 1, argc, argv) == 1)
    record.expansion = v;
  if (AP_TakeScalarOption(window, &v, "opentextspacing", 9, 0.01f, 10, 1, argc, argv) == 1)
    record.spacing = v;
  if (AP_TakeScalarOption(window, &v, "opentextheight", 9, 0.01f, 1000, 1, argc, argv) == 1)
    record.height = v;
  char word[kWord] = "";
  if (UT_GetOption("%s", "opentexttypedefault", 9, word, sizeof word, argc, argv) == 1) {
    // Upper-casing makes the comparison ignore case, so "boxcap" works; an unknown word leaves the
    // box type as it was.
    const std::string up = Upper(word);
    if (up == "BOXCAP")
      record.boxType = 1;
    else if (up == "BOXALL")
      record.boxType = 0;
  }
  // Tested last, so the options above have already been taken from argv even when the record they
  // filled is not stored.
  if (UT_TakeFlag("delete", 6, argc, argv))
    AP_DeleteOpenTextSettings(name);
  else
    AP_AddOpenTextSettings(&record);
}

}  // namespace

// Takes one option after another from argv and applies it at once, while two flags collect the
// work to be done afterwards. The result is 0 only when there is no target window; a refused or
// unknown value still gives 1.
int ZXCMD_ChangePreference(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    Diagnostic("ZXCMD_ChangePreference", "***Can't get current target window***");
    return 0;
  }
  // With no arguments, or with either flag, the dialog opens and the command ends, so other
  // options on the same command have no effect.
  if (argc <= 1 || UT_TakeFlag("dialog", 1, &argc, argv) || UT_TakeFlag("menu", 1, &argc, argv)) {
    WSYS_ShowPreferencesDialog(window);
    return 1;
  }
  // This also ends the command. The startup file is reloaded only for host type 0, yet the result
  // is 1 for other hosts too.
  if (UT_TakeFlag("defaults", 7, &argc, argv)) {
    if (AP_GetHostType() == 0) {
      OB_LoadStartupFile();
      AP_ApplyPreferences();
      AP_ApplyDecoration(AP_GetDecorationName(), AP_GetDecorationPosition(),
                         AP_GetDecorationScale());
    }
    return 1;
  }
  // redraw asks for one repaint at the end; layout asks for text extents to be recomputed first,
  // and then sets redraw itself.
  bool redraw = false, layout = false;
  char word[1024] = "";
  float real = 0;
  int number = 0;

  if (UT_TakeFlag("snapall", 5, &argc, argv)) AP_SetSnapTarget(0);
  if (UT_TakeFlag("snaptarget", 5, &argc, argv)) AP_SetSnapTarget(1);
  // The comma keeps both actions under the one if. For paired flags the order of these lines
  // decides, not the order typed: "-nohalos -halos" still ends with halos off.
  if (UT_TakeFlag("halos", 1, &argc, argv)) AP_SetCalloutHalos(1), redraw = true;
  if (UT_TakeFlag("nohalos", 3, &argc, argv)) AP_SetCalloutHalos(0), redraw = true;
  if (AP_TakeScalarOption(window, &real, "width", 1, 0.00001f, 500, 1, &argc, argv) == 1)
    OB_SetHaloWidth(2, real), redraw = true;
  if (UT_TakeFlag("arrows", 1, &argc, argv)) AP_SetCalloutArrows(1), redraw = true;
  if (UT_TakeFlag("noarrows", 3, &argc, argv)) AP_SetCalloutArrows(0), redraw = true;
  if (UT_TakeFlag("cleartext", 2, &argc, argv)) AP_SetCgmEncoding(1);
  if (UT_TakeFlag("binary", 1, &argc, argv)) AP_SetCgmEncoding(0);
  // The bare option means the same as 16. With a value, 16 gives 0 and 32 gives 1; other numbers
  // change nothing.
  if (int g = OptionalValue("precision", 3, &argc, argv, word, sizeof word); g == 1) {
    AP_SetCgmVdcSize(0);
  } else if (g == 2 && ReadInt(word, &number)) {
    if (number == 16)
      AP_SetCgmVdcSize(0);
    else if (number == 32)
      AP_SetCgmVdcSize(1);
  }
  // The bare option sets the same value as "-version 4", and "-version 1" sets 0, so the stored
  // number is not the version number.
  if (int g = OptionalValue("version", 1, &argc, argv, word, sizeof word); g == 1) {
    AP_SetCgmVersion(1);
  } else if (g == 2 && ReadInt(word, &number)) {
    if (number == 1)
      AP_SetCgmVersion(0);
    else if (number == 4)
      AP_SetCgmVersion(1);
  }
  // Without a value the spacing goes back to 1.0.
  if (int g = OptionalValue("interline", 1, &argc, argv, word, sizeof word); g == 1) {
    DID_SetInterline(1.0), layout = true;
  } else if (g == 2) {
    // A value out of range or not a number is refused, naming the option.
    const bool number = ReadReal(word, &real);
    // "20" parses but is reported as out of range, while "abc" is reported as not a number.
    // Because the test asks for a value inside the limits, "nan" fails it as well and is never
    // stored.
    if (number && real >= 0.01f && real <= 10)
      DID_SetInterline(real), layout = true;
    else
      AP_RefuseOptionValue(window, "Scalar Error", "-interline",
                           number ? AP_VALUE_OUT_OF_RANGE : AP_VALUE_NOT_A_NUMBER, 0.01f, 10);
  }
  // Here the positive flag is tested second, so it wins when both are given, unlike the halo and
  // arrow pairs.
  if (UT_TakeFlag("nocentertext", 3, &argc, argv)) AP_SetCenterText(0), layout = true;
  if (UT_TakeFlag("centertext", 1, &argc, argv)) AP_SetCenterText(1), layout = true;
  if (UT_TakeFlag("texthalos", 1, &argc, argv)) OB_SetTextHalos(1), redraw = true;
  if (UT_TakeFlag("notexthalos", 3, &argc, argv)) OB_SetTextHalos(0), redraw = true;
  ApplyProfile(window, &argc, argv);
  // The menus are refreshed only when ChangePreference reports a nonzero result for the word.
  if (UT_GetOption("%s", "submode", 7, word, kWord, &argc, argv) == 1 && ChangePreference(word))
    AP_UpdateMenus(window);
  if (int g = OptionalValue("redlines", 1, &argc, argv, word, kWord); g == 1) {
    AP_SetRedlineSaveAsSingle(0);
  } else if (g == 2) {
    if (Prefix(word, "individual"))
      AP_SetRedlineSaveAsSingle(0);
    else if (Prefix(word, "single"))
      AP_SetRedlineSaveAsSingle(1);
  }
  if (UT_TakeFlag("doublebuffer", 6, &argc, argv)) AP_SetDoubleBuffer(1);
  if (UT_TakeFlag("nodoublebuffer", 8, &argc, argv)) AP_SetDoubleBuffer(0);
  if (UT_TakeFlag("noclick", 4, &argc, argv)) AP_SetNoClick(1);
  if (UT_TakeFlag("click", 2, &argc, argv)) AP_SetNoClick(0);
  // Done once, after the spacing and centering options, so changing both costs a single walk over
  // all sheets. It has to come before the redraw, which would otherwise use old extents.
  if (layout) {
    RecomputeTextExtents();
    redraw = true;
  }
  if (UT_TakeFlag("linkcolor", 5, &argc, argv)) AP_SetLinkColorOn(1), redraw = true;
  if (UT_TakeFlag("nolinkcolor", 7, &argc, argv)) AP_SetLinkColorOn(0), redraw = true;
  if (UT_GetOption("%s", "hovercolor", 6, word, kWord, &argc, argv) == 1)
    AP_SetHoverColor(nullptr, word), redraw = true;
  if (UT_GetOption("%s", "highlightcolor", 10, word, kWord, &argc, argv) == 1)
    AP_SetHighlightColor(nullptr, word), redraw = true;
  if (UT_GetOption("%s", "imagealiasmode", 11, word, kWord, &argc, argv) == 1) {
    // Words other than these three, "none" included, select 0. Both spellings of grey are
    // accepted, and the numbers must match the table in ZXCMD_QueryPreference.
    AP_SetImageAliasMode(Prefix(word, "black")                          ? 1
                         : Prefix(word, "grey") || Prefix(word, "gray") ? 2
                                                                        : 0);
    redraw = true;
  }
  // A number outside the limits is pulled in rather than refused: 150 becomes 100 and -5 becomes
  // 0.
  if (UT_GetOption("%d", "imagealiasquality", 11, &number, 0, &argc, argv) == 1)
    AP_SetImageAliasQuality(std::clamp(number, 0, 100)), redraw = true;
  if (UT_GetOption("%s", "imagedithermode", 11, word, kWord, &argc, argv) == 1) {
    AP_SetImageDitherMode(Prefix(word, "bayer") ? 1 : Prefix(word, "diffusion") ? 2 : 0);
    redraw = true;
  }
  if (UT_GetOption("%d", "imagejpegquality", 10, &number, 0, &argc, argv) == 1)
    AP_SetImageJPEGQuality(std::clamp(number, 0, 100));
  if (AP_TakeScalarOption(window, &real, "flashduration", 6, 0.1f, 60, 1, &argc, argv) == 1)
    AP_SetFlashDuration(real);
  if (AP_TakeScalarOption(window, &real, "nativeduration", 7, 0.1f, 60, 1, &argc, argv) == 1)
    AP_SetNativeDuration(real);
  ApplyOpenText(window, &argc, argv);
  if (UT_GetOption("%s", "savetexttype", 9, word, kWord, &argc, argv) == 1) {
    const std::string up = Upper(word);
    if (up == "BOXCAP")
      AP_SetSaveTextType(1);
    else if (up == "BOXALL")
      AP_SetSaveTextType(0);
  }
  if (UT_GetOption("%s", "fontname", 5, word, 513, &argc, argv) == 1) AP_SetFontName(word);
  if (UT_GetOption("%d", "fontsize", 5, &number, 0, &argc, argv) == 1) AP_SetFontSize(number);
  // Two kinds of word are reserved, for no action and for the default one. Whatever else is given
  // is passed on as the text of action 2.
  if (UT_GetOption("%s", "doubleclick", 11, word, sizeof word, &argc, argv) == 1) {
    if (std::strcmp(word, "none") == 0)
      AP_SetDoubleClickAction(0, nullptr);
    else if (std::strcmp(word, "default") == 0 || std::strcmp(word, "properties") == 0)
      AP_SetDoubleClickAction(1, nullptr);
    else
      AP_SetDoubleClickAction(2, word);
  }
  if (UT_TakeFlag("pagevisible", 5, &argc, argv)) AP_SetPageVisible(1), redraw = true;
  if (UT_TakeFlag("pageinvisible", 5, &argc, argv)) AP_SetPageVisible(0), redraw = true;
  if (UT_GetOption("%s", "stringmatch", 7, word, kWord, &argc, argv) == 1) {
    if (Prefix(word, "posix"))
      AP_SetRegexMode(1);
    else if (Prefix(word, "wildcard"))
      AP_SetRegexMode(0);
  }
  if (UT_GetOption("%s", "units", 5, word, kWord, &argc, argv) == 1) {
    static const char* const units[] = {"world", "inches", "millimeters"};
    // The position in the table is the value stored, so its order must agree with the units table
    // in ZXCMD_QueryPreference. An unknown word changes no setting but still causes a redraw.
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(word, units[i]) == 0) AP_SetCoordinateSystem(i);
    redraw = true;
  }
  if (UT_GetOption("%s", "origin", 6, word, kWord, &argc, argv) == 1) {
    // The same rule holds as for units: the index is stored, and the query command uses a table in
    // this order to turn it back into a word.
    static const char* const origins[] = {"page", "margin", "world"};
    for (int i = 0; i < 3; ++i)
      if (std::strcmp(word, origins[i]) == 0) AP_SetCoordinateSystemOrigin(i);
    redraw = true;
  }
  if (UT_GetOption("%s", "selecttolerance", 7, word, kWord, &argc, argv) == 1) {
    // "minimum" and "maximum" need at least three letters, "standard" only two, so "min" and "st"
    // work but "mi" does not.
    if (Prefix(word, "minimum", 3))
      AP_SetSelectionTolerance(0);
    else if (Prefix(word, "standard"))
      AP_SetSelectionTolerance(1);
    else if (Prefix(word, "maximum", 3))
      AP_SetSelectionTolerance(2);
  }
  if (UT_GetOption("%s", "selectcolor", 7, word, kWord, &argc, argv) == 1) {
    // "none" turns highlighting off and leaves the stored color alone; any other word turns it on
    // and is passed on as the color.
    if (std::strcmp(word, "none") == 0) {
      OB_SetSelectHighlight(window, 0);
    } else {
      OB_SetSelectHighlight(window, 1);
      OB_SetSelectColor(window, word);
    }
  }
  if (UT_TakeFlag("displaymodifications", 8, &argc, argv)) AP_SetDisplayModifications(1);
  if (UT_TakeFlag("nodisplaymodifications", 10, &argc, argv)) AP_SetDisplayModifications(0);
  if (UT_GetOption("%s", "catlinestyles", 4, word, kWord, &argc, argv) == 1) {
    // Only "on", in any case, switches this on; every other word switches it off.
    const int on = strcasecmp(word, "ON") == 0 ? 1 : 0;
    // The setting is held on both the AP_ and the OB_ side, so both must be given the same value;
    // the same goes for the scale mode below.
    AP_SetCaterpillarLineStyles(on);
    OB_SetCaterpillarLineStyles(on);
  }
  if (UT_GetOption("%s", "scalemode", 6, word, kWord, &argc, argv) == 1) {
    // Stays -1 for an unknown word, so neither setter is called.
    int mode = -1;
    if (strcasecmp(word, "abstract") == 0)
      mode = 1;
    else if (strcasecmp(word, "metric") == 0)
      mode = 0;
    if (mode >= 0) {
      AP_SetScaleMode(mode);
      OB_SetScaleMode(mode);
    }
  }
  if (UT_TakeFlag("caching", 7, &argc, argv)) AP_SetCaching(1);
  if (UT_TakeFlag("nocaching", 9, &argc, argv)) AP_SetCaching(0);
  // One repaint serves all the options above, however many of them asked for it.
  if (redraw) AP_RedrawOtherWindows();
  return 1;
}

// Answers each option that is present, in the order of the code and not the order typed. A command
// that names no known option still gives 1.
int ZXCMD_QueryPreference(BshContext*, int argc, char** argv) {
  // Cleared before the window check, so a failed query leaves no earlier answer behind for a
  // script to read.
  AP_ClearCaptureBuffers();
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    Diagnostic("ZXCMD_QueryPreference", "Can't get current target window");
    return 0;
  }
  // With a name this reports the settings of that open text profile; as a bare option it lists the
  // names; when absent both branches are skipped.
  char name[kWord] = "";
  const int profile = OptionalValue("openprofile", 5, &argc, argv, name, sizeof name);
  if (profile == 2) {
    const AP_OpenTextSettings* s = AP_FindOpenTextSettings(name, 1);
    if (!s) return 0;
    // All four flags are taken out of argv before the first is judged, so the test below can tell
    // whether none was given.
    bool want[4] = {UT_TakeFlag("opentextexpansion", 9, &argc, argv) != 0,
                    UT_TakeFlag("opentextspacing", 9, &argc, argv) != 0,
                    UT_TakeFlag("opentextheight", 9, &argc, argv) != 0,
                    UT_TakeFlag("opentexttypedefault", 9, &argc, argv) != 0};
    // Naming no field means asking for all of them.
    if (!want[0] && !want[1] && !want[2] && !want[3]) want[0] = want[1] = want[2] = want[3] = true;
    const float values[3] = {s->expansion, s->spacing, s->height};
    const char* box = s->boxType == 1 ? "BOXCAP" : "BOXALL";
    // A script receives each value as a separate capture, numbers as numbers; otherwise they are
    // joined into one line of text.
    if (AP_GetScriptCapture()) {
      for (int i = 0; i < 3; ++i)
        if (want[i]) AP_CaptureSingle(values[i]);
      if (want[3]) AP_CaptureString(box);
    } else {
      std::string text;
      char buffer[64];
      for (int i = 0; i < 3; ++i) {
        if (!want[i]) continue;
        // The space goes in front only when something is already there. Values of 1, 1 and 2 with
        // box type 0 give "1.000000 1.000000 2.000000 BOXALL".
        std::snprintf(buffer, sizeof buffer, text.empty() ? "%f" : " %f", values[i]);
        text += buffer;
      }
      if (want[3]) text.append(text.empty() ? "" : " ").append(box);
      if (!text.empty()) AP_Reply(window, text.c_str());
    }
  } else if (profile == 1) {
    char** names = nullptr;
    // An empty list counts as failure and ends the command, so further options on it go
    // unanswered. The array is still released if there is one.
    if (!AP_ListOpenTextSettings(&names) || !names[0]) {
      if (names) std::free(names);
      return 0;
    }
    std::string text;
    // The list ends with a null pointer. Each name is released as soon as it has been copied into
    // the text, and the array after the loop, so names must not be used again below.
    for (char** n = names; *n; ++n) {
      if (n != names) text += AP_GetQuerySeparator();
      text += *n;
      std::free(*n);
    }
    std::free(names);
    AP_ReplyString(window, text.c_str());
  }
  if (UT_TakeFlag("savetexttype", 9, &argc, argv))
    AP_ReplyString(window, AP_GetSaveTextType() == 1 ? "BOXCAP" : "BOXALL");
  if (UT_TakeFlag("profile", 3, &argc, argv)) {
    // A missing id and an empty one are both reported as "none".
    const char* id = AP_GetProfileId();
    AP_ReplyString(window, id && *id ? id : "none");
  }
  if (UT_TakeFlag("pagevisible", 5, &argc, argv))
    AP_ReplyString(window, AP_GetPageVisible() == 1 ? "visible" : "invisible");
  if (UT_TakeFlag("units", 5, &argc, argv)) {
    static const char* const units[] = {"world", "inches", "millimeters"};
    // The bounds are checked before the value is used as an index, so an unexpected number answers
    // with a blank instead of reading past the table.
    const int u = AP_GetCoordinateSystem();
    AP_ReplyString(window, u >= 0 && u <= 2 ? units[u] : " ");
  }
  if (UT_TakeFlag("origin", 6, &argc, argv)) {
    static const char* const origins[] = {"page", "margin", "world"};
    const int o = AP_GetCoordinateSystemOrigin();
    AP_ReplyString(window, o >= 0 && o <= 2 ? origins[o] : " ");
  }
  if (UT_TakeFlag("selecttolerance", 7, &argc, argv)) {
    static const char* const tolerances[] = {"minimum", "standard", "maximum"};
    const int t = AP_GetSelectionTolerance();
    AP_ReplyString(window, t >= 0 && t <= 2 ? tolerances[t] : "unknown");
  }
  if (UT_TakeFlag("imagealiasmode", 11, &argc, argv)) {
    static const char* const modes[] = {"none", "black", "grey"};
    // Numbers outside the table are reported as "none", the word for 0.
    const int m = AP_GetImageAliasMode();
    AP_ReplyString(window, m >= 0 && m <= 2 ? modes[m] : "none");
  }
  if (UT_TakeFlag("imagealiasquality", 11, &argc, argv))
    AP_ReplySingle(window, AP_GetImageAliasQuality());
  if (UT_TakeFlag("imagedithermode", 11, &argc, argv)) {
    static const char* const modes[] = {"none", "bayer", "diffusion"};
    const int m = AP_GetImageDitherMode();
    AP_ReplyString(window, m >= 0 && m <= 2 ? modes[m] : "none");
  }
  if (UT_TakeFlag("stringmatch", 7, &argc, argv)) {
    const int m = AP_GetRegexMode();
    AP_ReplyString(window, m == 1 ? "posix" : m == 0 ? "wildcard" : "unknown");
  }
  if (UT_TakeFlag("catlinestyles", 4, &argc, argv))
    AP_ReplyString(window, AP_GetCaterpillarLineStyles() == 1 ? "on" : "off");
  if (UT_TakeFlag("scalemode", 6, &argc, argv))
    AP_ReplyString(window, AP_GetScaleMode() == 1 ? "abstract" : "metric");
  return 1;
}

// Writes a text height and a line width without naming an object. Either option may be missing,
// and the result is 1 even when neither was given.
int ZXCMD_SetProperty(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    Diagnostic("ZXCMD_SetProperty", "***Can't get current target window***");
    return 0;
  }
  // Mode 4 is accepted here but not by ZXCMD_SetRedlineProperty, which takes only 3 and 6.
  if (mode != 3 && mode != 4 && mode != 6) {
    Diagnostic("ZXCMD_SetProperty", "***Invalid target window for this command.***");
    return 0;
  }
  float value = 0;
  if (AP_GetScalarArg(window, &value, "height", 1, 0.00001f, 10000, nullptr, nullptr, nullptr, 0,
                      &argc, argv) == 1) {
    // The braces zero the whole record, and the mask passed below names the single field that was
    // filled in.
    OB_TextAttributes text{};
    text.height = value;
    OB_PutTextAttributes(nullptr, &text, OB_TEXT_HEIGHT);
  }
  if (AP_GetScalarArg(window, &value, "width", 1, 0.00001f, 100, nullptr, nullptr, nullptr, 0,
                      &argc, argv) == 1) {
    OB_LineAttributes line{};
    line.lineWidth = value;
    OB_PutLineAttributes(nullptr, &line, OB_LINE_WIDTH);
  }
  return 1;
}

// Like ZXCMD_SetProperty, but sizes may also be given by name, measured against the drawing. The
// result is 1 only if a height or a width was really set.
int ZXCMD_SetRedlineProperty(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    Diagnostic("ZXCMD_SetRedlineProperty", "***Can't get current target window***");
    return 0;
  }
  if (mode != 3 && mode != 6) {
    Diagnostic("ZXCMD_SetRedlineProperty", "***Target window must be redline window***");
    return 0;
  }
  float min[2], max[2];
  // The extent is fetched before the options are read, so without one even a plain "-height"
  // fails.
  if (!AP_GetDrawingExtent(window, min, max)) return 0;
  const float w = max[0] - min[0];
  // Zero stands for "not given", which is why the tests further down ask for values above zero.
  float height = 0, width = 0;
  AP_GetScalarArg(window, &height, "height", 1, 0.00001f, 10000, nullptr, nullptr, nullptr, 0,
                  &argc, argv);
  // Named sizes are fractions of the drawing's width and replace a "-height" value. For a drawing
  // 200 wide, small, medium and large text come out as 2, 8 and 16; if several are named, the last
  // one tested wins.
  if (UT_TakeFlag("smalltext", 6, &argc, argv)) height = 0.01f * w;
  if (UT_TakeFlag("mediumtext", 7, &argc, argv)) height = 0.04f * w;
  if (UT_TakeFlag("largetext", 6, &argc, argv)) height = 0.08f * w;
  AP_GetScalarArg(window, &width, "width", 1, 0.00001f, 100, nullptr, nullptr, nullptr, 0, &argc,
                  argv);
  // The line widths follow the same scheme: for a drawing 200 wide they are 0.2, 1 and 2, and they
  // replace "-width".
  if (UT_TakeFlag("thinline", 5, &argc, argv)) width = 0.001f * w;
  if (UT_TakeFlag("mediumline", 7, &argc, argv)) width = 0.005f * w;
  if (UT_TakeFlag("thickline", 6, &argc, argv)) width = 0.01f * w;
  int result = 0;
  // A drawing of zero width makes each named size zero, so nothing is written and the result can
  // stay 0.
  if (height > 0) {
    OB_TextAttributes text{};
    text.height = height;
    OB_PutTextAttributes(nullptr, &text, OB_TEXT_HEIGHT);
    result = 1;
  }
  if (width > 0) {
    OB_LineAttributes line{};
    line.lineWidth = width;
    OB_PutLineAttributes(nullptr, &line, OB_LINE_WIDTH);
    result = 1;
  }
  return result;
}

// Each option takes exactly "on" or "off" in lower case. Other words are ignored, and the command
// succeeds either way.
int ZXCMD_SetBrowse(BshContext*, int argc, char** argv) {
  char word[kWord] = "";
  if (UT_GetOption("%s", "cursor", 1, word, sizeof word, &argc, argv) == 1) {
    if (std::strcmp(word, "on") == 0)
      AP_SetBrowseCursor(1);
    else if (std::strcmp(word, "off") == 0)
      AP_SetBrowseCursor(0);
  }
  // The buffer is shared with the cursor option and may still hold its word, so it is read only
  // when this lookup returns 1.
  if (UT_GetOption("%s", "name", 1, word, sizeof word, &argc, argv) == 1) {
    if (std::strcmp(word, "on") == 0)
      AP_SetBrowseName(1);
    else if (std::strcmp(word, "off") == 0)
      AP_SetBrowseName(0);
  }
  return 1;
}
