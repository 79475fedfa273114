// FreeType's own renderings of a glyph, for tests that check the kit's spans:
// the glyph's unscaled outline under a 16.16 em-to-pixel matrix, rendered to
// a coverage bitmap and thresholded at one half; and the glyph hinted for a
// monochrome target at a size in pixels per em, rendered in monochrome.
// Pixels are (x, y up).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace pwtest {

using GlyphPixel = std::pair<int, int>;

inline std::set<GlyphPixel> FreeTypePixels(const std::vector<unsigned char>& font, unsigned code,
                                           int32_t xx, int32_t xy, int32_t yx, int32_t yy) {
  std::set<GlyphPixel> out;
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return out;
  FT_Face face;
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0) {
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code),
                  FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
    long em = face->units_per_EM;
    FT_Matrix m{int64_t(xx) * 64 / em, int64_t(xy) * 64 / em, int64_t(yx) * 64 / em,
                int64_t(yy) * 64 / em};
    FT_Outline_Transform(&face->glyph->outline, &m);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * bm.pitch + c] >= 128)
          out.insert({face->glyph->bitmap_left + int(c), face->glyph->bitmap_top - 1 - int(r)});
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// FT_LOAD_TARGET_MONO and FT_RENDER_MODE_MONO at ppemX by ppemY pixels per
// em, from the face's outlines.
inline std::set<GlyphPixel> FreeTypeMonoPixels(const std::vector<unsigned char>& font,
                                               unsigned code, unsigned ppemX, unsigned ppemY) {
  std::set<GlyphPixel> out;
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return out;
  FT_Face face;
  if (FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0) {
    if (FT_Set_Pixel_Sizes(face, ppemX, ppemY) == 0 &&
        FT_Load_Char(face, code, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c)
          if (bm.buffer[r * bm.pitch + c / 8] & (0x80 >> (c % 8)))
            out.insert({face->glyph->bitmap_left + int(c), face->glyph->bitmap_top - 1 - int(r)});
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

}  // namespace pwtest
