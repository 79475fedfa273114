// Colour maps: creation from attribute lists, deep copies, colour cubes with
// separable lookup tables, the inverse colour cube of arbitrary RGB maps, and
// the nearest-colour lookups.
#include "raster/img_colormap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds colour maps as planes of entries, one plane per component, and answers which entry stands
// for a given colour. Creation reads an attribute list, fills the planes from the caller's data or
// from a generated cube, then tries to build a lookup: per-axis tables for a cube, an inverse cube
// for other maps. The flags in the map record which kind it is and whether its lookup is complete,
// and the query functions choose their path by those flags. Changing entries or precision later
// needs a new lookup build, because the tables are derived data. Maps own their blocks, so a copy
// duplicates them and destruction frees them.
constexpr int kMaxEntries = 1 << 16;

// Bytes of one plane entry: 24-bit entries are kept in 4 bytes.
int EntryBytes(int entryBits) {
  switch (entryBits) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
    case 32:
      return 4;
    default:
      return 0;
  }
}

// Nulling the pointers lets this run again on the same map, as happens when a failed allocation is
// followed by IMG_DestroyColorMap.
void FreePlanes(IMG_ColorMap* map) {
  for (int c = 0; c < 4; ++c) {
    std::free(map->Planes[c]);
    std::free(map->DevicePlanes[c]);
    map->Planes[c] = map->DevicePlanes[c] = nullptr;
  }
}

// The lookup flag is cleared together with the tables because IMG_NearestColor and IMG_MapLookup
// dereference them on the strength of that flag alone. The index table is not part of the lookup
// and stays.
void FreeLookup(IMG_ColorMap* map) {
  for (auto& t : map->CubeTables) {
    std::free(t);
    t = nullptr;
  }
  std::free(map->GreyTable);
  std::free(map->InverseCube);
  map->GreyTable = nullptr;
  map->InverseCube = nullptr;
  map->Flags &= ~IMG_CM_LOOKUP;
}

// A size of 0 still allocates one byte, so a null result means out of memory and nothing else. A
// null source yields a zeroed block.
uint8_t* CopyBlock(const uint8_t* from, size_t size) {
  auto* to = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (to && from && size) std::memcpy(to, from, size);
  if (to && !from && size) std::memset(to, 0, size);
  return to;
}

// The old lookup goes first, since IMG_BuildCubeTables overwrites the table pointers without
// freeing them. The cube flag picks the kind of lookup, so it must be settled before this call.
int BuildLookup(IMG_ColorMap* map) {
  FreeLookup(map);
  int err = (map->Flags & IMG_CM_CUBE) ? IMG_BuildCubeTables(map)
                                       : IMG_BuildInverseCube(map, map->Precision);
  // Only a complete lookup is marked as built; lookups fall back to the
  // linear search otherwise.
  if (err == 0)
    map->Flags |= IMG_CM_LOOKUP;
  else
    FreeLookup(map);
  return err;
}

// The caller's array must hold ComponentCount pointers, each null or leading to Size entries in
// the map's own entry width. A null pointer leaves that plane as it was.
int CopyDevicePlanes(IMG_ColorMap* map, const uint8_t* const* planes) {
  size_t bytes = static_cast<size_t>(map->Size) * EntryBytes(map->EntryBits);
  for (int c = 0; c < map->ComponentCount; ++c) {
    if (!map->DevicePlanes[c] || !planes[c]) continue;
    std::memcpy(map->DevicePlanes[c], planes[c], bytes);
  }
  return 0;
}

// No square root is needed to compare distances. With 8-bit entries the largest value is 3 * 255 *
// 255 = 195075, well within an int.
int SquaredDistance(const IMG_ColorMap* map, int i, int r, int g, int b) {
  int dr = map->Planes[0][i] - r, dg = map->Planes[1][i] - g, db = map->Planes[2][i] - b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

// Replaces the planes with zeroed ones and leaves any lookup untouched, so a caller that changes
// entries must rebuild it. A failed allocation releases the new planes but keeps the new counts;
// the callers here then destroy the map.
int IMG_AllocColorPlanes(IMG_ColorMap* map, int components, int entries, int bits) {
  if (components < 1 || components > 4 || entries < 0 || entries > kMaxEntries || bits < 1 ||
      bits > 32)
    return IMG_ERR_BAD_ARGUMENT;
  FreePlanes(map);
  map->ComponentCount = components;
  // Rounds up to whole bytes: 1 to 8 bits become 8, 12 become 16, and 24 stay 24 although
  // EntryBytes stores them in 4 bytes.
  map->EntryBits = (bits + 7) / 8 * 8;
  map->Size = entries;
  int bytes = EntryBytes(map->EntryBits);
  if (!bytes) return 0;
  for (int c = 0; c < components; ++c) {
    size_t size = static_cast<size_t>(entries) * bytes;
    // Asking for at least one byte keeps an empty plane's pointer non-null, so the check below
    // sees only real allocation failures.
    map->Planes[c] = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    map->DevicePlanes[c] = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!map->Planes[c] || !map->DevicePlanes[c]) {
      FreePlanes(map);
      return IMG_ERR_NOMEM;
    }
  }
  return 0;
}

// Expects CubeSizes to be set and the planes allocated. The last axis varies fastest, giving entry
// (a * S1 + b) * S2 + c, and IMG_BuildCubeTables relies on exactly this order.
void IMG_FillColorCube(IMG_ColorMap* map) {
  if (map->EntryBits != 8) return;
  if (map->Model == IMG_CM_MODEL_GREY) {
    for (int i = 0; i < map->CubeSizes[0] && i < map->Size; ++i)
      map->Planes[0][i] = static_cast<uint8_t>(i);
    return;
  }
  if (map->Model != IMG_CM_MODEL_RGB || map->ComponentCount < 3) return;
  int s[3];
  // The step spreads the levels over 0..255: 6 levels give 256 / 5 = 51 and so 0, 51 .. 255, while
  // 7 levels give 42 and end at 252. A single level would divide by zero; its step is never used
  // beyond 0 * 256.
  for (int c = 0; c < 3; ++c) s[c] = map->CubeSizes[c] == 1 ? 256 : 256 / (map->CubeSizes[c] - 1);
  int i = 0;
  for (int a = 0; a < map->CubeSizes[0]; ++a)
    for (int b = 0; b < map->CubeSizes[1]; ++b)
      for (int c = 0; c < map->CubeSizes[2]; ++c, ++i) {
        if (i >= map->Size) return;
        // Two levels have a step of 256, which would wrap to 0 in a byte without the clamp.
        map->Planes[0][i] = static_cast<uint8_t>(a * s[0] > 255 ? 255 : a * s[0]);
        map->Planes[1][i] = static_cast<uint8_t>(b * s[1] > 255 ? 255 : b * s[1]);
        map->Planes[2][i] = static_cast<uint8_t>(c * s[2] > 255 ? 255 : c * s[2]);
      }
  map->GreyBase = 0;
}

// Makes the index separable: each axis contributes its level times the stride of that axis, and a
// lookup just adds the three. On failure the tables already allocated stay in the map for
// BuildLookup to free.
int IMG_BuildCubeTables(IMG_ColorMap* map) {
  int tables = map->Model == IMG_CM_MODEL_GREY ? 1 : 3;
  if (map->Model == IMG_CM_MODEL_RGB && map->ComponentCount < 3) return IMG_ERR_BAD_ARGUMENT;
  if (map->Model != IMG_CM_MODEL_RGB && map->Model != IMG_CM_MODEL_GREY)
    return IMG_ERR_BAD_ARGUMENT;
  for (int c = 0; c < tables; ++c) {
    map->CubeTables[c] = static_cast<uint8_t*>(std::calloc(256, 1));
    if (!map->CubeTables[c]) return IMG_ERR_NOMEM;
  }
  const int* S = map->CubeSizes;
  for (int v = 0; v < 256; ++v) {
    if (map->Model == IMG_CM_MODEL_GREY) {
      map->CubeTables[0][v] = static_cast<uint8_t>(v);
    } else {
      // Scaling by S / 256 cuts 0..255 into S equal bands. In the 6 x 7 x 6 cube, 255 gives level
      // 5 in red, 6 in green and 5 in blue, so white is 5 * 42 + 6 * 6 + 5 = 251, the last of 252
      // entries. The sums fit a byte because IMG_CreateColorMap refuses cubes of more than 256
      // entries.
      map->CubeTables[0][v] = static_cast<uint8_t>(((S[0] * v) >> 8) * S[2] * S[1]);
      map->CubeTables[1][v] = static_cast<uint8_t>(((S[1] * v) >> 8) * S[2]);
      map->CubeTables[2][v] = static_cast<uint8_t>((S[2] * v) >> 8);
    }
  }
  return 0;
}

// Inverse colour cube: for each entry in index order, the cells whose centre
// is strictly nearer to the entry than to every earlier entry take its index
// (ties keep the earlier entry). Each entry scans outward from its own cell,
// plane by plane, row by row and cell by cell, with distances from per-axis
// tables built by additions. Every row, plane and the whole cube keep the
// largest distance they hold; since the distance grows monotonically away
// from the entry's cell along each axis, a scan in one direction ends as soon
// as it cannot beat that bound, so an entry visits only the cells near it and
// the result is exactly the nearest-colour answer of every cell.
int IMG_BuildInverseCube(IMG_ColorMap* map, int p) {
  if (p < 1 || p > 8 || map->ComponentCount < 3 || map->EntryBits != 8 || !map->Planes[2])
    return IMG_ERR_BAD_ARGUMENT;
  // n is the number of cells along an axis and x the width of a cell in colour units: p = 5 gives
  // 32 cells of width 8, or 32768 cells in all.
  const int n = 1 << p, x = 1 << (8 - p);
  const size_t cells = static_cast<size_t>(n) * n * n;
  auto* cube = static_cast<uint8_t*>(std::calloc(cells, 1));
  if (!cube) return IMG_ERR_NOMEM;
  std::vector<int> dist, rowMax, planeMax, tr(n), tg(n), tb(n);
  try {
    // INT_MAX exceeds any real distance, so the first entry claims every cell and later ones only
    // improve on it. With no entries the zeroed cube answers 0 everywhere.
    dist.assign(cells, INT_MAX);
    rowMax.assign(static_cast<size_t>(n) * n, INT_MAX);
    planeMax.assign(n, INT_MAX);
  } catch (...) {
    std::free(cube);
    return IMG_ERR_NOMEM;
  }
  int cubeMax = INT_MAX;
  auto axis = [&](std::vector<int>& t, int colour) {
    // (k x + x/2 - colour)^2 for every cell k, by additions.
    int d = (x / 2 - colour) * (x / 2 - colour);
    // Squares at equal spacing have a constant second difference of 2 * x * x. For x = 8 and
    // colour 20 the table starts at 16 * 16 = 256, then adds -192 to give 64 and -64 to give 0,
    // matching centres 4, 12 and 20.
    int inc = 2 * (x * x - colour * x);  // from cell 0 to cell 1
    for (int k = 0; k < n; ++k) {
      t[k] = d;
      d += inc;
      inc += 2 * x * x;
    }
  };
  // Cells hold the index in one byte, so entries from 256 on cannot be represented and take no
  // part.
  for (int i = 0; i < map->Size && i < 256; ++i) {
    const int r = map->Planes[0][i], g = map->Planes[1][i], b = map->Planes[2][i];
    axis(tr, r);
    axis(tg, g);
    axis(tb, b);
    // The entry's own cell is where each axis table is smallest. Its values therefore serve as
    // lower bounds for axes not yet fixed, and distances do not shrink when walking away from it
    // in either direction.
    const int rc = r >> (8 - p), gc = g >> (8 - p), bc = b >> (8 - p);
    const int tgMin = tg[gc], tbMin = tb[bc];
    bool cubeChanged = false;

    // Returns whether any cell changed hands, so that the plane above knows if its maximum is
    // stale. The bound is read once; cells only get nearer during the scan, so it remains a valid
    // upper limit.
    auto scanRow = [&](int R, int G) {
      const size_t row = static_cast<size_t>(R) * n + G;
      const size_t base = row * n;
      const int dRG = tr[R] + tg[G], bound = rowMax[row];
      if (dRG + tbMin >= bound) return false;
      bool changed = false;
      for (int B = bc; B < n; ++B) {
        int d = dRG + tb[B];
        if (d >= bound) break;
        // The strict comparison is what leaves a tie with the earlier entry, as the linear search
        // in IMG_NearestColor does.
        if (d < dist[base + B])
          dist[base + B] = d, cube[base + B] = static_cast<uint8_t>(i), changed = true;
      }
      for (int B = bc - 1; B >= 0; --B) {
        int d = dRG + tb[B];
        if (d >= bound) break;
        if (d < dist[base + B])
          dist[base + B] = d, cube[base + B] = static_cast<uint8_t>(i), changed = true;
      }
      // The old maximum may have belonged to a cell just taken over, so it has to be found again
      // over the whole row, not only the cells visited.
      if (changed) {
        int m = 0;
        for (int B = 0; B < n; ++B) m = dist[base + B] > m ? dist[base + B] : m;
        rowMax[row] = m;
      }
      return changed;
    };
    // Works like scanRow one level up, using the smallest green and blue distances to reject a
    // whole plane before any row is touched.
    auto scanPlane = [&](int R) {
      const int bound = planeMax[R];
      if (tr[R] + tgMin + tbMin >= bound) return;
      bool changed = false;
      // An unchanged row does not end the walk; only the bound does. The compound assignment
      // evaluates scanRow even when changed is already true, which a short-circuiting || would
      // not.
      for (int G = gc; G < n && tr[R] + tg[G] + tbMin < bound; ++G) changed |= scanRow(R, G);
      for (int G = gc - 1; G >= 0 && tr[R] + tg[G] + tbMin < bound; --G) changed |= scanRow(R, G);
      if (changed) {
        int m = 0;
        for (int G = 0; G < n; ++G)
          m = rowMax[static_cast<size_t>(R) * n + G] > m ? rowMax[static_cast<size_t>(R) * n + G]
                                                         : m;
        planeMax[R] = m;
        cubeChanged = true;
      }
    };
    for (int R = rc; R < n && tr[R] + tgMin + tbMin < cubeMax; ++R) scanPlane(R);
    for (int R = rc - 1; R >= 0 && tr[R] + tgMin + tbMin < cubeMax; --R) scanPlane(R);
    // Maxima are refreshed from the inside out, rows, then planes, then the cube, since each level
    // is computed from the one below.
    if (cubeChanged) {
      int m = 0;
      for (int R = 0; R < n; ++R) m = planeMax[R] > m ? planeMax[R] : m;
      cubeMax = m;
    }
  }
  // The previous cube is given up only once the new one is complete. Shift and dimension are
  // stored with it because IMG_NearestColor needs the pair that this cube was built with.
  std::free(map->InverseCube);
  map->InverseCube = cube;
  map->Precision = p;
  map->CubeShift = 8 - p;
  map->CubeDim = n;
  return 0;
}

// Without attributes this gives an RGB cube of 6 x 7 x 6 levels in 8-bit entries with a lookup.
// The loop only collects values and the work follows it, so attribute order does not matter and
// the last of repeated tags wins. The output stays null unless creation succeeds.
int IMG_CreateColorMap(IMG_ColorMap** out, const IMG_Attr* attrs, int count) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (count < 0 || (count > 0 && !attrs)) return IMG_ERR_BAD_ARGUMENT;
  auto* map = static_cast<IMG_ColorMap*>(std::calloc(1, sizeof(IMG_ColorMap)));
  if (!map) return IMG_ERR_NOMEM;
  map->Model = IMG_CM_MODEL_RGB;
  map->Flags = IMG_CM_CUBE;
  map->Precision = 5;
  map->CubeShift = 3;
  int components = 3, bits = 8, size = 256, lookup = 1;
  int sizes[4] = {6, 7, 6, 0};
  const uint8_t* const* planes = nullptr;
  const uint8_t* const* devicePlanes = nullptr;
  const int* givenSizes = nullptr;
  for (int i = 0; i < count; ++i) {
    intptr_t v = attrs[i].Value;
    switch (attrs[i].Tag) {
      case IMG_CMTAG_COMPONENTS:
        components = static_cast<int>(v);
        break;
      case IMG_CMTAG_ENTRY_BITS:
        bits = static_cast<int>(v);
        break;
      case IMG_CMTAG_SIZE:
      case IMG_CMTAG_SIZE2:
        size = static_cast<int>(v);
        break;
      case IMG_CMTAG_CUBE:
        map->Flags |= IMG_CM_CUBE;
        break;
      case IMG_CMTAG_CUBE_SIZES:
        givenSizes = reinterpret_cast<const int*>(v);
        break;
      case IMG_CMTAG_PLANES:
        planes = reinterpret_cast<const uint8_t* const*>(v);
        break;
      case IMG_CMTAG_LOOKUP:
        lookup = v != 0;
        break;
      case IMG_CMTAG_PRECISION:
        map->Precision = static_cast<int>(v);
        map->CubeShift = 8 - map->Precision;
        break;
      case IMG_CMTAG_MODEL:
        map->Model = static_cast<int>(v);
        break;
      case IMG_CMTAG_DEVICE_PLANES:
        devicePlanes = reinterpret_cast<const uint8_t* const*>(v);
        break;
      default:
        break;
    }
  }
  // The map starts zeroed, so IMG_DestroyColorMap can take it at whatever stage creation stopped.
  auto fail = [&](int err) {
    IMG_DestroyColorMap(map);
    return err;
  };
  if (components < 1 || components > 4) return fail(IMG_ERR_BAD_ARGUMENT);
  // The caller's array must hold one size per component. The built-in fourth size is 0, so a
  // four-component cube is rejected unless sizes are given.
  if (givenSizes)
    for (int c = 0; c < components; ++c) sizes[c] = givenSizes[c];
  int err;
  if (planes) {
    if ((err = IMG_AllocColorPlanes(map, components, size, bits)) != 0) return fail(err);
    // Given planes override the cube, and clearing the flag sends BuildLookup to the inverse cube.
    // A null plane pointer leaves that component at zero.
    map->Flags &= ~IMG_CM_CUBE;
    size_t bytes = static_cast<size_t>(map->Size) * EntryBytes(map->EntryBits);
    for (int c = 0; c < components; ++c)
      if (planes[c] && map->Planes[c]) std::memcpy(map->Planes[c], planes[c], bytes);
  } else {
    // Four sizes of 256 multiply to 2^32, beyond a 32-bit int, so the product is kept in 64 bits
    // until it has been checked.
    int64_t entries = 1;
    for (int c = 0; c < components; ++c) {
      if (sizes[c] < 1 || sizes[c] > 256) return fail(IMG_ERR_BAD_ARGUMENT);
      map->CubeSizes[c] = sizes[c];
      entries *= sizes[c];
    }
    // Cube indices are kept in bytes.
    if (entries > 256) return fail(IMG_ERR_BAD_ARGUMENT);
    if ((err = IMG_AllocColorPlanes(map, components, static_cast<int>(entries), bits)) != 0)
      return fail(err);
    IMG_FillColorCube(map);
  }
  // The result is dropped on purpose of the fallback: a map whose lookup cannot be built is still
  // usable through the linear search.
  if (lookup) BuildLookup(map);
  if (devicePlanes) CopyDevicePlanes(map, devicePlanes);
  *out = map;
  return 0;
}

void IMG_DestroyColorMap(IMG_ColorMap* map) {
  if (!map) return;
  FreePlanes(map);
  std::free(map->IndexTable);
  FreeLookup(map);
  std::free(map);
}

// The copy shares no memory with the source. Flags are taken over first and then corrected where a
// block is absent, and any failure destroys the partial copy and leaves the output null.
int IMG_CopyColorMap(const IMG_ColorMap* map, IMG_ColorMap** out) {
  if (!out) return IMG_ERR_BAD_ARGUMENT;
  *out = nullptr;
  if (!map) return IMG_ERR_BAD_ARGUMENT;
  auto* copy = static_cast<IMG_ColorMap*>(std::calloc(1, sizeof(IMG_ColorMap)));
  if (!copy) return IMG_ERR_NOMEM;
  auto fail = [&](int err) {
    IMG_DestroyColorMap(copy);
    return err;
  };
  copy->Flags = map->Flags;
  copy->Model = map->Model;
  copy->GreyBase = map->GreyBase;
  int err = IMG_AllocColorPlanes(copy, map->ComponentCount, map->Size, map->EntryBits);
  if (err) return fail(err);
  size_t bytes = static_cast<size_t>(map->Size) * EntryBytes(map->EntryBits);
  for (int c = 0; c < copy->ComponentCount; ++c) {
    if (copy->Planes[c] && map->Planes[c]) std::memcpy(copy->Planes[c], map->Planes[c], bytes);
    if (copy->DevicePlanes[c] && map->DevicePlanes[c])
      std::memcpy(copy->DevicePlanes[c], map->DevicePlanes[c], bytes);
  }
  if ((map->Flags & IMG_CM_INDEX_TABLE) && map->IndexTable) {
    if (!(copy->IndexTable = CopyBlock(map->IndexTable, static_cast<size_t>(map->Size))))
      return fail(IMG_ERR_NOMEM);
  } else {
    // Keeps the flag in step with the pointer, so the copy does not claim a table it lacks.
    copy->Flags &= ~IMG_CM_INDEX_TABLE;
  }
  copy->Precision = map->Precision;
  copy->CubeShift = map->CubeShift;
  // The tables are duplicated rather than rebuilt, which saves the costly inverse cube scan. Only
  // the kind named by the cube flag is copied.
  if (map->Flags & IMG_CM_LOOKUP) {
    if (map->Flags & IMG_CM_CUBE) {
      std::memcpy(copy->CubeSizes, map->CubeSizes, sizeof copy->CubeSizes);
      for (int c = 0; c < 4; ++c)
        if (map->CubeTables[c] && !(copy->CubeTables[c] = CopyBlock(map->CubeTables[c], 256)))
          return fail(IMG_ERR_NOMEM);
      if (map->GreyTable && !(copy->GreyTable = CopyBlock(map->GreyTable, 256)))
        return fail(IMG_ERR_NOMEM);
    } else {
      copy->CubeDim = map->CubeDim;
      size_t cells = static_cast<size_t>(map->CubeDim) * map->CubeDim * map->CubeDim;
      if (!(copy->InverseCube = CopyBlock(map->InverseCube, cells))) return fail(IMG_ERR_NOMEM);
    }
  }
  *out = copy;
  return 0;
}

// Entries, model and sizes cannot be changed here; such tags are ignored. A lookup value of 0
// leaves an existing lookup in place, and a failed rebuild is not reported.
int IMG_SetColorMapAttributes(IMG_ColorMap* map, const IMG_Attr* attrs, int count) {
  if (!map) return IMG_ERR_BAD_ARGUMENT;
  if (count < 0 || (count > 0 && !attrs)) return IMG_ERR_BAD_ARGUMENT;
  bool build = false;
  const uint8_t* const* devicePlanes = nullptr;
  for (int i = 0; i < count; ++i) {
    intptr_t v = attrs[i].Value;
    switch (attrs[i].Tag) {
      case IMG_CMTAG_INDEX_TABLE: {
        if (!v) break;
        // The new table, Size bytes long, is copied before the old one is freed. Running out of
        // memory thus keeps the old table, and passing the map's own table works.
        uint8_t* table =
            CopyBlock(reinterpret_cast<const uint8_t*>(v), static_cast<size_t>(map->Size));
        if (!table) return IMG_ERR_NOMEM;
        if (map->Flags & IMG_CM_INDEX_TABLE) std::free(map->IndexTable);
        map->IndexTable = table;
        map->Flags |= IMG_CM_INDEX_TABLE;
        break;
      }
      case IMG_CMTAG_LOOKUP:
        if (v) build = true;
        break;
      case IMG_CMTAG_PRECISION:
        // Only recorded here. An existing inverse cube keeps answering correctly because lookups
        // use CubeShift and CubeDim, which change only with a rebuild.
        map->Precision = static_cast<int>(v);
        break;
      case IMG_CMTAG_DEVICE_PLANES:
        devicePlanes = reinterpret_cast<const uint8_t* const*>(v);
        break;
      default:
        break;
    }
  }
  if (devicePlanes) CopyDevicePlanes(map, devicePlanes);
  // Building after the loop lets a precision listed after the lookup tag still take effect.
  if (build) BuildLookup(map);
  return 0;
}

// Here each attribute value is the address to write to, and null ones are skipped. The caller must
// provide room for the answer; tags not listed leave the destination untouched. The return value
// is 0 in every case.
int IMG_GetColorMapAttributes(const IMG_ColorMap* map, const IMG_Attr* attrs, int count) {
  if (!map || !attrs) return 0;
  size_t bytes = static_cast<size_t>(map->Size) * EntryBytes(map->EntryBits);
  for (int i = 0; i < count; ++i) {
    void* at = reinterpret_cast<void*>(attrs[i].Value);
    if (!at) continue;
    switch (attrs[i].Tag) {
      case 0:
        *static_cast<int*>(at) = map->ComponentCount;
        break;
      case 1:
        *static_cast<int*>(at) = map->EntryBits;
        break;
      case 2:
        *static_cast<int*>(at) = map->Size;
        break;
      case 3:
        *static_cast<int*>(at) = (map->Flags & IMG_CM_CUBE) ? 1 : 0;
        break;
      case 4:
        // Writes one int per component, so the destination needs ComponentCount of them.
        std::memcpy(at, map->CubeSizes, sizeof(int) * map->ComponentCount);
        break;
      case 5: {
        // The destination is an array of plane buffers, each null to skip it or large enough for
        // Size entries at 1, 2 or 4 bytes.
        auto** to = static_cast<uint8_t**>(at);
        for (int c = 0; c < map->ComponentCount; ++c)
          if (to[c] && map->Planes[c]) std::memcpy(to[c], map->Planes[c], bytes);
        break;
      }
      case 7:
        if (map->IndexTable) std::memcpy(at, map->IndexTable, static_cast<size_t>(map->Size));
        break;
      case 8:
        *static_cast<int*>(at) = (map->Flags & IMG_CM_LOOKUP) ? 1 : 0;
        break;
      case 9:
        *static_cast<int*>(at) = map->Precision;
        break;
      case 10:
        *static_cast<int*>(at) = map->Model;
        break;
      default:
        break;
    }
  }
  return 0;
}

int IMG_GetColorMapSize(const IMG_ColorMap* map) {
  return map ? map->Size : 0;
}

int IMG_NearestColor(const IMG_ColorMap* map, int red, int green, int blue) {
  if (!map || map->Size <= 0 || !map->Planes[0]) return 0;
  // Masking keeps the table indices within 256 entries, but it wraps rather than clamps: 256
  // becomes 0.
  red &= 255, green &= 255, blue &= 255;
  if (map->Model == IMG_CM_MODEL_RGB && map->ComponentCount >= 3) {
    if (map->Flags & IMG_CM_LOOKUP) {
      // In the 6 x 7 x 6 cube, magenta (255, 0, 255) gives 210 + 0 + 5 = entry 215.
      if (map->Flags & IMG_CM_CUBE)
        return map->CubeTables[0][red] + map->CubeTables[1][green] + map->CubeTables[2][blue];
      const int n = map->CubeDim, s = map->CubeShift;
      // The order must match the layout in IMG_BuildInverseCube. At precision 5, (200, 100, 50)
      // falls in cell (25, 12, 6), position (25 * 32 + 12) * 32 + 6 = 25990. The answer is the one
      // for the cell's centre, so it can differ from the full search below.
      return map->InverseCube[((red >> s) * n + (green >> s)) * n + (blue >> s)];
    }
    int best = 0, bestDist = INT_MAX;
    for (int i = 0; i < map->Size; ++i) {
      int d = SquaredDistance(map, i, red, green, blue);
      if (d < bestDist) bestDist = d, best = i;
    }
    return best;
  }
  // Grey and other maps: the entry of plane 0 nearest to the luminance.
  int l = IMG_Luminance(red, green, blue), best = 0, bestDist = INT_MAX;
  // Only plane 0 is compared, even when a lookup exists, and the lowest index wins a tie.
  for (int i = 0; i < map->Size; ++i) {
    int d = map->Planes[0][i] - l;
    d = d < 0 ? -d : d;
    if (d < bestDist) bestDist = d, best = i;
  }
  return best;
}

// A shorter path for cube maps with tables. It indexes them directly, so components must already
// lie in 0..255, whereas IMG_NearestColor masks them.
int IMG_MapLookup(const IMG_ColorMap* map, int r, int g, int b) {
  if (!map) return 0;
  if ((map->Flags & IMG_CM_LOOKUP) && (map->Flags & IMG_CM_CUBE)) {
    if (map->Model == IMG_CM_MODEL_GREY) return map->CubeTables[0][IMG_Luminance(r, g, b)];
    if (map->Model == IMG_CM_MODEL_RGB) {
      // Neutral greys may have their own entries outside the cube's levels. Black and white are
      // left to the cube, and both a non-zero base and a table are required.
      if (r == g && g == b && r != 0 && r != 255 && map->GreyBase && map->GreyTable)
        return map->GreyTable[r];
      return map->CubeTables[0][r] + map->CubeTables[1][g] + map->CubeTables[2][b];
    }
  }
  return IMG_NearestColor(map, r, g, b);
}

// The map is made on the first call and shared by later ones, so callers must not destroy it. A
// failed creation leaves the pointer null and the next call tries again. The error value is
// written only by a call that attempts creation, so callers should preset it.
IMG_ColorMap* IMG_DefaultColorMap(int* error) {
  static IMG_ColorMap* defaultMap = nullptr;
  if (!defaultMap) {
    static const int sizes[3] = {6, 7, 6};
    IMG_Attr attr = IMG_AttrPtr(IMG_CMTAG_CUBE_SIZES, sizes);
    int err = IMG_CreateColorMap(&defaultMap, &attr, 1);
    if (error) *error = err;
  }
  return defaultMap;
}
