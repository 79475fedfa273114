// Writer and reader agree on every element the writer offers: a metafile
// holding each of them (two pictures: integer VDCs with indexed colour, then
// real VDCs with direct colour) is written in each encoding through the same
// relay the round trip uses, read back, and the reader must deliver the
// records written; then the file goes to the other encoding and back.
#include <iostream>
#include <set>

#include "cgmrt/rti/rti.h"
#include "tests/cgmgen/cgmw_fixture.h"
#include "tests/cgmgen/cgmw_relay.h"

namespace {

using cgmwrelay::Feed;
using cgmwrelay::Relay;

CGM_VdcValue V(double v, bool real) {
  return real ? RealVdc(v) : IntVdc(static_cast<int>(v));
}
CGM_Point Pt(double x, double y, bool real) {
  return CGM_Point{V(x, real), V(y, real)};
}

// The primitives, attributes and raster elements of one picture.
void FeedPicture(Feed& f, int encoding, bool real) {
  const bool binary = encoding == CGMW_BINARY;
  CGM_Colour colour{};
  colour.mode = real ? 1 : 0;
  colour.index = real ? 200 : 7;
  colour.green = 100;
  colour.blue = 50;
  // The integer picture gets (1,2), (-3,4), (5,-6) and (7,8). Most shapes below take their points
  // from this array or point into it, so it must stay unchanged until the last of them is fed.
  CGM_Point pts[4] = {Pt(1, 2, real), Pt(-3.5, 4, real), Pt(5, -6.25, real), Pt(7, 8, real)};
  RTI_PointList list{4, 0, pts};
  for (int code : {CGM_E_LINE, CGM_E_DISJTLINE, CGM_E_MARKER, CGM_E_POLYGON}) {
    f.Record(code, &list);
  }
  RTI_VectorPair pair{pts[0], pts[1]};
  for (int code : {CGM_E_RECT, CGM_E_CLIPRECT, CGM_E_CHARORI, CGM_E_PATSIZE, CGM_E_SYMBOLORI}) {
    f.Record(code, &pair);
  }
  // Each vertex has a different flag, so flags lost or swapped on the way would show.
  RTI_PolygonSetVertex vertices[3] = {{pts[0], 0}, {pts[1], 1}, {pts[2], 3}};
  RTI_PolygonSet set{3, 0, vertices};
  f.Record(CGM_E_POLYGONSET, &set);
  RTI_Circle circle{pts[0], V(9, real)};
  f.Record(CGM_E_CIRCLE, &circle);
  RTI_ThreePoints three{pts[0], pts[1], pts[2]};
  f.Record(CGM_E_ARC3PT, &three);
  f.Record(CGM_E_ELLIPSE, &three);
  RTI_Arc3PointClose arcClose{pts[0], pts[1], pts[2], 1};
  f.Record(CGM_E_ARC3PTCLOSE, &arcClose);
  RTI_ArcCentre centre{pts[0], pts[1], pts[2], V(12, real)};
  f.Record(CGM_E_ARCCTR, &centre);
  // The closing value is 0 here and 1 in the two other closed arcs, so both are carried through
  // the file.
  RTI_ArcCentreClose centreClose{pts[0], pts[1], pts[2], V(12, real), 0};
  f.Record(CGM_E_ARCCTRCLOSE, &centreClose);
  RTI_EllipticalArc ellArc{pts[0], pts[1], pts[2], pts[3], pts[0]};
  f.Record(CGM_E_ELLIPARC, &ellArc);
  RTI_EllipticalArcClose ellClose{pts[0], pts[1], pts[2], pts[3], pts[0], 1};
  f.Record(CGM_E_ELLIPARCCLOSE, &ellClose);
  // Holds both kinds of quote, so whichever one clear text puts around the string, some inside
  // must be doubled and then undone by the reader.
  RTI_RestrictedText text{V(100, real), V(20, real), pts[1], 1, Span("it's \"quoted\"")};
  f.Record(CGM_E_RESTRTEXT, &text);
  RTI_Polybezier bezier{1, 4, pts};
  f.Record(CGM_E_POLYBEZIER, &bezier);
  RTI_Symbol symbol{2, 2, 0, pts};
  f.Record(CGM_E_SYMBOL, &symbol);
  RTI_SymbolSize symbolSize{2, V(3, real), V(4, real)};
  f.Record(CGM_E_SYMBOLSIZE, &symbolSize);
  for (int code : {CGM_E_LINECOLR, CGM_E_FILLCOLR, CGM_E_EDGECOLR, CGM_E_AUXCOLR, CGM_E_MARKERCOLR,
                   CGM_E_TEXTCOLR, CGM_E_SYMBOLCOLR}) {
    f.Record(code, &colour);
  }
  for (int code : {CGM_E_LINETYPE, CGM_E_MARKERTYPE, CGM_E_TEXTFONTINDEX, CGM_E_HATCHINDEX,
                   CGM_E_PATINDEX, CGM_E_EDGETYPE, CGM_E_LINEINDEX, CGM_E_FILLINDEX,
                   CGM_E_RESTRTEXTTYPE, CGM_E_SYMBOLLIBINDEX, CGM_E_CHARSETINDEX}) {
    // The remainder is 0 to 4, which gives values from -2 to 2, so negative indexes are written as
    // well as positive ones. A code with remainder 3 gives 1.
    f.Int(code, -2 + code % 5);
  }
  // An absolute size is a VDC value and follows the picture's type, integer 3 or real 3.0. A
  // scaled size is a plain factor and stays real in both pictures.
  RTI_Size absolute{0, real ? 1 : 0, V(3, real)};
  RTI_Size scaled{1, 1, RealVdc(0.75)};
  // The mode decides how the next width is read, so it must come before it: 0 for the absolute
  // width, then 1 for the scaled one.
  f.Int(CGM_E_LINEWIDTHMODE, 0);
  f.Record(CGM_E_LINEWIDTH, &absolute);
  f.Record(CGM_E_MARKERSIZE, &scaled);
  f.Record(CGM_E_EDGEWIDTH, real ? &absolute : &scaled);  // absolute in the second picture
  f.Int(CGM_E_LINEWIDTHMODE, 1);
  f.Record(CGM_E_LINEWIDTH, &scaled);
  f.Int(CGM_E_TEXTPREC, 2);
  // The real values fed here are sums of powers of two, so they come back exactly. In fixed point
  // with 16 fraction bits 0.875 is 57344 / 65536, while 0.1 would need 6553.6 and be rounded.
  f.Real(CGM_E_CHAREXPAN, 0.875);
  f.Real(CGM_E_CHARSPACE, -0.125);
  CGM_VdcValue height = V(14, real);
  f.Record(CGM_E_CHARHEIGHT, &height);
  f.Int(CGM_E_TEXTPATH, 2);
  RTI_TextAlignment align{4, 6, 0.5, -0.25};
  f.Record(CGM_E_TEXTALIGN, &align);
  f.Int(CGM_E_INTSTYLE, 3);
  f.Int(CGM_E_EDGEVIS, 1);
  f.Int(CGM_E_CLIP, 0);
  f.Int(CGM_E_TRANSPARENCY, 1);
  f.Record(CGM_E_FILLREFPT, &pts[3]);
  int rgb[6] = {255, 0, 0, 0, 128, 255};
  // Two entries starting at index 16, each taking three of the six integers.
  RTI_ColourTable table{16, 2, rgb};
  f.Record(CGM_E_COLRTABLE, &table);
  // Pattern rows that need no padding: two indexes, or two direct colours.
  unsigned char patternCells[6] = {1, 2, 3, 4, 5, 6};
  // Each row holds two cells of 8 bits. Indexed, 2 rows of 2 bytes make the length 4; direct, 1
  // row of 2 colours at 3 bytes each makes 6.
  RTI_PatternTable pattern{real ? 1 : 0, 1, 2, real ? 1 : 2, 8, real ? 6 : 4, patternCells};
  f.Record(CGM_E_PATTABLE, &pattern);
  // Cell rows with a pad byte: three indexes, or one direct colour.
  unsigned char cells[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  RTI_CellArray array{};
  array.colourMode = real ? 1 : 0;
  array.p = pts[0];
  array.q = pts[1];
  array.r = pts[2];
  array.nx = real ? 1 : 3;
  array.ny = 2;
  array.precision = 8;
  array.representation = 1;
  // Pad bytes count: a row is 3 bytes and 1 pad in either mode, as three indexes or one direct
  // colour, and two rows make 8.
  array.length = 8;
  array.data = cells;
  array.rowAlignment = 1;
  f.Data(CGM_E_CELLARRAY, &array);
  if (real) {
    // Two direct cells of 24-bit components: clear text writes the
    // precision as 16777215, read back as 24 bits.
    unsigned char wide[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The copy keeps the corners, colour mode and row alignment. Two cells of three 3-byte
    // components fill one row of 18 bytes, an even number, so no pad byte is needed.
    RTI_CellArray deep = array;
    deep.nx = 2;
    deep.ny = 1;
    deep.precision = 24;
    deep.length = 18;
    deep.data = wide;
    f.Data(CGM_E_CELLARRAY, &deep);
  }
  RTI_TransparentCellColour transparent{1, colour};
  f.Record(CGM_E_TRANSPCELLCOLR, &transparent);
  // The grid is larger than the image: 2 tiles of 256 give 512 cells along the path for 400 image
  // cells, and 256 for 200 across it.
  RTI_TileArray tiles{};
  tiles.position = pts[3];
  tiles.cellPath = 3;
  tiles.lineProgression = 1;
  tiles.tilesInPath = 2;
  tiles.tilesInLine = 1;
  tiles.cellsPerTileInPath = 256;
  tiles.cellsPerTileInLine = 256;
  tiles.cellSizeInPath = 0.5;
  tiles.cellSizeInLine = 1.25;
  tiles.imageCellsInPath = 400;
  tiles.imageCellsInLine = 200;
  f.Record(CGM_E_BEGTILEARRAY, &tiles);
  unsigned char bits[6] = {0x26, 0xA0, 0x00, 0xFF, 0x10, 0x01};
  int32_t parameter = 4;
  CGM_SdrMember method{11, 1, CGM_SDR_INT, &parameter};
  // Clear text cannot carry tile data, so the length is 0 there and the bytes behind the pointer
  // are not part of the record.
  RTI_Tile tile{0, 2, 0, 8, &method, binary ? 6 : 0, bits};
  f.Data(CGM_E_TILE, &tile);
  RTI_BitonalTile bitonal{};
  bitonal.colourMode = colour.mode;
  bitonal.compression = binary ? 3 : 1;
  bitonal.rowPadding = 1;
  bitonal.background = colour;
  bitonal.foreground = colour;
  bitonal.parameters = &method;
  // Takes the first five of the six bytes in binary, which makes this an odd length next to the
  // even one of the tile above.
  bitonal.length = binary ? 5 : 0;
  bitonal.data = bits;
  f.Data(CGM_E_BITONALTILE, &bitonal);
  // Closes the array begun above; both tiles have to lie between the two.
  f.None(CGM_E_ENDTILEARRAY);
}

// Feeds a structure with an attribute whose data record nests members, then an escape and
// application data. It opens and closes its own structure and must be called inside a picture
// body.
void FeedApplicationStructure(Feed& f) {
  RTI_BeginAps begin{Span("hotspot_1"), Span("grobject"), 1};
  f.Record(CGM_E_BEGAPS, &begin);
  CGM_Span names[2] = {Span("name"), Span("it's")};
  int32_t ints[3] = {1, -2, 30000};
  double reals[2] = {0.5, -1.75};
  int32_t rgb[3] = {10, 20, 30};
  // Each count must match the array behind its pointer. It counts values, not integers: in the
  // members below, one RGB value takes all three numbers of rgb.
  CGM_SdrMember inner[2] = {{9, 3, CGM_SDR_INT, ints}, {13, 2, CGM_SDR_STRING, names}};
  // Points at the string member of inner, so the last of the six members holds a record within a
  // record, two levels down.
  CGM_SdrMember deeper{1, 1, CGM_SDR_NESTED, &inner[1]};
  CGM_SdrMember members[6] = {{14, 2, CGM_SDR_STRING, names}, {12, 2, CGM_SDR_REAL, reals},
                              {3, 1, CGM_SDR_RGB, rgb},       {5, 1, CGM_SDR_INT, ints},
                              {1, 2, CGM_SDR_NESTED, inner},  {1, 1, CGM_SDR_NESTED, &deeper}};
  RTI_ApsAttribute attribute{Span("region"), 6, members};
  // The attribute belongs to the structure's head, so it goes before the element that begins the
  // body.
  f.Record(CGM_E_APSATTR, &attribute);
  f.None(CGM_E_BEGAPSBODY);
  f.None(CGM_E_ENDAPS);
  RTI_Escape escape{-3, Span("escape data")};
  f.Record(CGM_E_ESCAPE, &escape);
  RTI_Escape data{12, Span("x=\"1\"")};
  f.Record(CGM_E_APPLDATA, &data);
}

// Feeds the metafile in file order: the descriptor with its precisions, the defaults, then the two
// pictures. The precisions come ahead of the values written with them.
void FeedMetafile(Feed& f, int encoding) {
  const bool binary = encoding == CGMW_BINARY;
  CGM_Span name = Span("agreement");
  f.Record(CGM_E_BEGMF, &name);
  f.Int(CGM_E_MFVERSION, 4);
  CGM_Span description = Span("every element");
  f.Record(CGM_E_MFDESC, &description);
  int codes[] = {CGM_E_VERSION4, CGM_E_BEGAPS, CGM_E_LINE};
  RTI_ElementList elements{3, codes};
  f.Record(CGM_E_MFELEMLIST, &elements);
  f.Int(CGM_E_VDCTYPE, 0);
  // The precisions in each encoding's own form.
  f.IntPair(CGM_E_INTEGERPREC, binary ? 16 : -32768, binary ? 0 : 32767);
  // Binary states a width in bits, clear text the smallest and largest value. 16 bits and -32768
  // to 32767 are the same range, so the same values fit in both.
  f.IntPair(CGM_E_INDEXPREC, binary ? 16 : -32768, binary ? 0 : 32767);
  // Here clear text gives only the largest value: 255 is what 8 bits can hold.
  f.Int(CGM_E_COLRPREC, binary ? 8 : 255);
  f.Int(CGM_E_COLRINDEXPREC, binary ? 8 : 255);
  f.RealPrec(CGM_E_REALPREC, binary ? 1 : -32767, binary ? 16 : 32767, binary ? 16 : 6);
  f.Int(CGM_E_MAXCOLRINDEX, 255);
  int low[3] = {0, 0, 0};
  int high[3] = {255, 255, 255};
  f.Triples(CGM_E_COLRVALUEEXT, low, high);
  CGM_Span fonts[2] = {Span("Helvetica"), Span("Times")};
  RTI_StringList fontList{2, fonts};
  f.Record(CGM_E_FONTLIST, &fontList);
  f.Record(CGM_E_SYMBOLLIBLIST, &fontList);
  int types[2] = {0, 4};
  // The empty designation checks that a string of length zero keeps its place in the list.
  CGM_Span designations[2] = {Span("4/2"), Span("")};
  RTI_CharSetList charsets{2, types, designations};
  f.Record(CGM_E_CHARSETLIST, &charsets);
  f.Int(CGM_E_CHARCODING, 1);
  f.None(CGM_E_BEGMFDEFAULTS);
  f.IntPair(CGM_E_VDCINTEGERPREC, binary ? 16 : -32768, binary ? 0 : 32767);
  // Zero initialisation leaves the mode at 0, so this default is colour index 3.
  CGM_Colour defaultColour{};
  defaultColour.index = 3;
  f.Record(CGM_E_LINECOLR, &defaultColour);
  f.None(CGM_E_ENDMFDEFAULTS);

  CGM_Span first = Span("integer");
  f.Record(CGM_E_BEGPIC, &first);
  f.IntReal(CGM_E_SCALEMODE, 1, 0.5);
  f.Int(CGM_E_COLRMODE, 0);
  RTI_VectorPair extent{IntPoint(-100, -100), IntPoint(100, 100)};
  f.Record(CGM_E_VDCEXT, &extent);
  CGM_Colour back{};
  // A CGM background colour is always direct, even though this picture has just chosen indexed
  // colours.
  back.mode = 1;
  back.red = 255;
  back.green = 255;
  back.blue = 254;
  f.Record(CGM_E_BACKCOLR, &back);
  f.None(CGM_E_BEGPICBODY);
  FeedPicture(f, encoding, false);
  FeedApplicationStructure(f);
  f.None(CGM_E_ENDPIC);

  // Both sides must switch here: the extent and the points that follow are real, and a reader
  // still expecting integers would misread them.
  f.Int(CGM_E_VDCTYPE, 1);
  CGM_Span second = Span("real");
  f.Record(CGM_E_BEGPIC, &second);
  f.Int(CGM_E_COLRMODE, 1);
  // FeedPicture gives the edge an absolute width in this picture, so the mode must say so first.
  // Marker sizes are scaled in both pictures.
  f.Int(CGM_E_EDGEWIDTHMODE, 0);
  f.Int(CGM_E_MARKERSIZEMODE, 1);
  RTI_VectorPair realExtent{Pt(-1.5, -1.5, true), Pt(1.5, 1.5, true)};
  f.Record(CGM_E_VDCEXT, &realExtent);
  f.None(CGM_E_BEGPICBODY);
  FeedPicture(f, encoding, true);
  f.None(CGM_E_ENDPIC);
  f.None(CGM_E_ENDMF);
}

using AgreementTest = ReadBackTest;

// Each pass checks one encoding against itself, then converts the file to the other encoding and
// compares again.
TEST_F(AgreementTest, EveryElementIsReadBackAsWritten) {
  for (int encoding : {CGMW_BINARY, CGMW_CLEAR_TEXT}) {
    SCOPED_TRACE(encoding);
    Relay relay;
    relay.source = encoding;
    relay.target = encoding;
    // The writer context must be open before feeding, because the elements are written as they are
    // fed.
    Open(encoding);
    Feed feed(&relay);
    FeedMetafile(feed, encoding);
    // A fatal failure inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ExpectReadBack(relay));
    // Guards against an empty success: two traces with hardly any elements would agree too.
    EXPECT_GT(relay.expected.size(), 150u);

    // The same file in the other encoding: everything but the tile data,
    // which clear text cannot carry, comes back.
    const std::string other = path_ + ".other";
    const int flipped = encoding == CGMW_BINARY ? CGMW_CLEAR_TEXT : CGMW_BINARY;
    Relay hop;
    ASSERT_EQ(cgmwrelay::Run(path_, other, flipped, &hop), 0) << "writer " << CGMW_GetLastError();
    for (const auto& failure : hop.failures) ADD_FAILURE() << failure;
    std::set<std::string> omitted;
    for (const auto& o : hop.omitted) omitted.insert(o.element);
    const std::set<std::string> tiles = {"TILE", "BITONALTILE"};
    // From binary, both kinds of tile are dropped. From clear text nothing is, since its tiles
    // were written without data. Being a set, it holds each name once although both pictures have
    // tiles.
    EXPECT_EQ(omitted, encoding == CGMW_BINARY ? tiles : std::set<std::string>());
    Relay again;
    ASSERT_EQ(cgmwrelay::Run(other, "", 0, &again), 0) << "reader " << RTI_GetLastError();
    std::string why;
    // Compares with what the conversion wrote, not with the first trace, because tiles dropped on
    // the way would otherwise count as missing.
    EXPECT_TRUE(cgmwrelay::SameTrace(hop.expected, again.entries, &why)) << why;
    std::remove(other.c_str());
  }
}

}  // namespace
