// What a face is, read from the face itself through FreeType: weight, slant,
// spacing and the advance widths of a few characters. Tests state what a
// font name must map to in these terms, never as a file one machine has.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace pwtest {

struct FaceTraits {
  bool read = false;
  bool bold = false;
  bool slanted = false;  // italic or oblique
  bool mono = false;
  // Advance widths of "H", "a", "i", "m", "w" in thousandths of the em,
  // rounded, separated by blanks.
  std::string widths;
};

inline FaceTraits TraitsOf(const std::string& path, int faceIndex = 0) {
  FaceTraits t;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return t;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), faceIndex < 0 ? 0 : faceIndex, &face) == 0) {
    t.read = true;
    t.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    t.slanted = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    t.mono = FT_IS_FIXED_WIDTH(face);
    const long em = face->units_per_EM ? face->units_per_EM : 1000;
    for (const char* c = "Haimw"; *c; ++c) {
      long width = -1;
      if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_NO_SCALE) == 0)
        width = (face->glyph->metrics.horiAdvance * 1000 + em / 2) / em;
      t.widths += (t.widths.empty() ? "" : " ") + std::to_string(width);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return t;
}

// The names metafiles use for the standard faces, and what each must map
// to on any machine: weight, slant, spacing, and where a metric-compatible
// face is installed (the test command installs one for each of these
// families) the standard advance widths; null widths: not compared.
struct StandardFace {
  const char* name;
  bool bold;
  bool slanted;
  bool mono;
  const char* widths;
};

inline const StandardFace kStandardFaces[] = {
    {"Helvetica", false, false, false, "722 556 222 833 722"},
    {"Helvetica-Bold", true, false, false, "722 556 278 889 778"},
    {"Helvetica-Oblique", false, true, false, "722 556 222 833 722"},
    {"Helvetica-BoldOblique", true, true, false, "722 556 278 889 778"},
    {"Courier", false, false, true, "600 600 600 600 600"},
    {"Courier-Bold", true, false, true, "600 600 600 600 600"},
    {"Courier-Oblique", false, true, true, "600 600 600 600 600"},
    {"Courier-BoldOblique", true, true, true, "600 600 600 600 600"},
    {"Times-Roman", false, false, false, "722 444 278 778 722"},
    {"Times-Bold", true, false, false, "778 500 278 833 722"},
    {"Times-Italic", false, true, false, "722 500 278 722 667"},
    {"Times-BoldItalic", true, true, false, "778 500 278 778 667"},
    {"Symbol", false, false, false, nullptr},
};

// Compares a face with the standard; "" when it fits, else what differs.
inline std::string StandardMismatch(const StandardFace& want, const std::string& path,
                                    int faceIndex = 0) {
  const FaceTraits got = TraitsOf(path, faceIndex);
  if (!got.read) return "cannot read " + path;
  std::string why;
  if (got.bold != want.bold) why += got.bold ? " bold" : " not bold";
  if (got.slanted != want.slanted) why += got.slanted ? " slanted" : " upright";
  if (got.mono != want.mono) why += got.mono ? " fixed-width" : " proportional";
  if (want.widths && got.widths != want.widths) why += " widths " + got.widths;
  return why.empty() ? "" : path + ":" + why;
}

}  // namespace pwtest
