// The font layer (the outline-font kit of tdis.h and the installed fonts of
// fkit_system.h) as a library of its own, libplotwing_fontkit.so, with
// FreeType and fontconfig behind it. The plug-in opens it beside itself the
// first time a font is needed, so that a run drawing no text maps neither
// FreeType, fontconfig nor the libraries they bring. Its one exported name,
// FKIT_GetCalls, answers the table below; the plug-in's own FKIT_ and TDIS_
// functions (fkit_opened.cpp) pass each call on through it. Programs that
// link the font layer directly (tests, benchmarks) call it without the table.
#pragma once

#include <cstddef>

#include "platform/fontkit/fkit_system.h"
#include "platform/fontkit/tdis.h"

// Every call of the font layer, in table order.
#define FKIT_CALLS(X)           \
  X(FKIT_ListInstalledFonts)    \
  X(FKIT_FreePathList)          \
  X(FKIT_ListInstalledFaces)    \
  X(FKIT_FreeFaceList)          \
  X(FKIT_ReadFaceName)          \
  X(FKIT_MatchFontAlias)        \
  X(FKIT_MatchFont)             \
  X(FKIT_MatchFamilyStyle)      \
  X(FKIT_ReleaseInstalledFonts) \
  X(TDIS_SelectTechnology)      \
  X(TDIS_LoadFont)              \
  X(TDIS_LoadKeptFont)          \
  X(TDIS_ForgetFontData)        \
  X(TDIS_ReleaseFont)           \
  X(TDIS_FreeFontState)         \
  X(TDIS_SetSpecs)              \
  X(TDIS_GetStateSerial)        \
  X(TDIS_GetFaceSerial)         \
  X(TDIS_SetSpanOutput)         \
  X(TDIS_SetOutlineOutput)      \
  X(TDIS_MakeChar)              \
  X(TDIS_MakeEscapedChar)       \
  X(TDIS_GetDrawnChars)         \
  X(TDIS_GetDrawnSerial)        \
  X(TDIS_DrawChar)              \
  X(TDIS_GetEscapement)         \
  X(TDIS_GetCharBox)            \
  X(TDIS_GetCharMetrics)        \
  X(TDIS_GetKnownMetrics)       \
  X(TDIS_GetFontLines)

struct FKIT_Calls {
  // sizeof(FKIT_Calls) as the library was built: a library built with
  // another table is refused rather than called into.
  size_t size;
#define FKIT_CALL_SLOT(name) decltype(&::name) name;
  FKIT_CALLS(FKIT_CALL_SLOT)
#undef FKIT_CALL_SLOT
};

extern "C" const FKIT_Calls* FKIT_GetCalls();
