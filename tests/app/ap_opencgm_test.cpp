// Opening clear-text drawings into a window: sheets per picture, unique
// names, depth order, library sheets, the window's background, its page
// set-up, the busy cursor and failures.
#include "app/ap_opencgm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_composite.h"
#include "app/ap_filedialog.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_window.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_lookup.h"
#include "model/ob_metafile.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "tests/app/open_fixture.h"

namespace {

namespace fs = std::filesystem;
using OpenCgmTest = aptest::OpenTest;
using aptest::Metafile;
using aptest::Picture;

TEST_F(OpenCgmTest, OneUniquelyNamedSheetPerPicture) {
  std::string path =
      Write("three.cgm", Metafile({Picture("first"), Picture(""), Picture("first")}));
  ASSERT_EQ(Open(path), 1) << UT_LastError;
  // An unnamed picture takes the file's name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "three.cgm", "first1"}));
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next) {
    OB_Sheet* s = OB_ListRecord<OB_Sheet>(l);
    ASSERT_NE(AP_GetSheetData(s), nullptr);
    EXPECT_STREQ(s->properties.fileName, path.c_str());
    EXPECT_STREQ(s->properties.colorName, "native");
    EXPECT_TRUE(AP_IsSheetWritable(s));
  }
  int loaded = 0;
  AP_GetLoadedFileCount(window_, &loaded);
  EXPECT_EQ(loaded, 1);
  EXPECT_STREQ(record_.FileName, path.c_str());
  // The same drawing again: every name stays unique.
  ASSERT_EQ(Open(path), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "three.cgm", "first1", "first2",
                                               "three.cgm1", "first3"}));
  OB_Sheet** shared = nullptr;
  int count = 0;
  ASSERT_EQ(AP_ListSheetsOfFile(window_, path.c_str(), &shared, &count), 1);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(AP_IsSheetFileShared(shared[0]), 1);
  std::free(shared);
}

// A picture that gives its own sheet another file and colour name keeps
// them; the pictures before and after it keep the names the file gave
// them, whichever picture changes its names (the first later one, whose
// names the rest are given, or one after it).
TEST_F(OpenCgmTest, APicturesOwnSheetNamesStayItsOwn) {
  auto renamed = [](const std::string& name) {
    return "BEGPIC \"" + name +
           "\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
           "BEGAPS 'props' 'PictureProperties' STLIST;\n"
           "APSATTR 'FileName' \"14 1 'other.cgm'\";\nAPSATTR 'Color' \"14 1 'blue'\";\n"
           "BEGAPSBODY;\nENDAPS;\nLINE (0,0) (10,10);\nENDPIC;\n";
  };
  struct Case {
    const char* file;
    std::vector<std::string> pictures;
    size_t renamedAt;
  };
  const Case cases[] = {
      {"second.cgm", {Picture("a"), renamed("b"), Picture("c"), Picture("d")}, 1},
      {"third.cgm", {Picture("a"), Picture("b"), renamed("c"), Picture("d"), Picture("e")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Write(c.file, Metafile(c.pictures));
    size_t before = 0;  // sheets of the cases before
    for (OB_ListLink* l = window_->sheets.head; l; l = l->next) ++before;
    ASSERT_EQ(Open(path), 1) << UT_LastError;
    std::vector<OB_Sheet*> sheets;
    for (OB_ListLink* l = window_->sheets.head; l; l = l->next)
      if (before > 0)
        --before;
      else
        sheets.push_back(OB_ListRecord<OB_Sheet>(l));
    ASSERT_EQ(sheets.size(), c.pictures.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE(i);
      const bool own = i == c.renamedAt;
      EXPECT_STREQ(sheets[i]->properties.fileName, own ? "other.cgm" : path.c_str());
      EXPECT_STREQ(sheets[i]->properties.colorName, own ? "blue" : "native");
    }
  }
}

// Pictures of the basic colours share one colour table; a picture that
// adds a colour has a table of its own, which its objects' entries are of,
// and the pictures after it share again.
// The sheets of a file read their record's defaults without a block of
// their own; a field written on one sheet is that sheet's alone, and a
// depth of 0 reads as before.
TEST_F(OpenCgmTest, ASheetRecordWrittenOnOneSheetStaysItsOwn) {
  ASSERT_EQ(Open(Write("three.cgm", Metafile({Picture("a"), Picture("b"), Picture("c")}))), 1);
  std::vector<OB_Sheet*> sheets;
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  ASSERT_EQ(sheets.size(), 3u);
  for (OB_Sheet* s : sheets) {
    const AP_SheetData* data = AP_PeekSheetData(s);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->pickIndex, -1);
    EXPECT_EQ(data->pickFilter, 4);
    EXPECT_EQ(data->zDepth, 0.0f);
  }
  AP_SheetData* own = AP_GetSheetData(sheets[1]);
  ASSERT_NE(own, nullptr);
  own->zDepth = 7.0f;
  own->origin = AP_ORIGIN_ZIP;
  AP_SetSheetHighPrecision(sheets[2], 1);
  EXPECT_EQ(AP_PeekSheetData(sheets[1])->zDepth, 7.0f);
  EXPECT_EQ(AP_GetSheetHighPrecision(sheets[2]), 1);
  for (OB_Sheet* s : {sheets[0], sheets[2]}) {
    EXPECT_EQ(AP_PeekSheetData(s)->zDepth, 0.0f);
    EXPECT_EQ(AP_PeekSheetData(s)->origin, 0);
  }
  EXPECT_EQ(AP_GetSheetHighPrecision(sheets[0]), 0);
  EXPECT_EQ(AP_GetSheetHighPrecision(sheets[1]), 0);
  // Freed alike, whether the sheet has a record of its own or not.
  for (OB_Sheet* s : sheets) {
    AP_FreeSheetData(s);
    EXPECT_EQ(AP_PeekSheetData(s), nullptr);
    EXPECT_EQ(AP_GetSheetData(s), nullptr);
  }
}

TEST_F(OpenCgmTest, OnlyAPictureThatAddsAColourHasATableOfItsOwn) {
  const std::string coloured =
      "BEGPIC \"coloured\";\nCOLRMODE DIRECT;\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n"
      "LINECOLR 10 20 30;\nLINE (0,0) (10,10);\nENDPIC;\n";
  ASSERT_EQ(Open(Write("mixed.cgm", Metafile({Picture("a"), coloured, Picture("b")}))), 1);
  std::vector<OB_Sheet*> sheets;
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  ASSERT_EQ(sheets.size(), 3u);
  const int32_t expected[3][3] = {{0, 0, 0}, {10, 20, 30}, {0, 0, 0}};
  for (size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    OB_Sheet* sheet = sheets[i];
    EXPECT_EQ(OB_IsSharedColorTable(sheet->colorTable) == 1, i != 1);
    ASSERT_NE(sheet->objects.head, nullptr);
    const OB_LineAttributes* line = OB_ObjectLineBundle(OB_ObjectOfLink(sheet->objects.head));
    ASSERT_TRUE(line && line->color);
    EXPECT_EQ(line->color->table, sheet->colorTable);
    EXPECT_EQ(line->color->red, expected[i][0]);
    EXPECT_EQ(line->color->green, expected[i][1]);
    EXPECT_EQ(line->color->blue, expected[i][2]);
    ASSERT_NE(sheet->metafileState, nullptr);
    EXPECT_EQ(sheet->metafileState->line.color->table, sheet->colorTable);
  }
  // Each picture saved and read again keeps its own colours.
  for (size_t i = 0; i < sheets.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string saved = (root_ / ("saved" + std::to_string(i) + ".cgm")).string();
    ASSERT_EQ(AP_SaveSheet(sheets[i], saved.c_str(), nullptr, 0, 0, AP_ASK_NEVER, 0), 1);
    OB_Sheet* again = nullptr;
    ASSERT_EQ(Open(saved, 0, 1, "", &again), 1);
    ASSERT_TRUE(again && again->objects.head);
    const OB_LineAttributes* line = OB_ObjectLineBundle(OB_ObjectOfLink(again->objects.head));
    ASSERT_TRUE(line && line->color);
    EXPECT_EQ(line->color->red, expected[i][0]);
    EXPECT_EQ(line->color->green, expected[i][1]);
    EXPECT_EQ(line->color->blue, expected[i][2]);
  }
}

// A picture that ends in the state of the picture before shares it; a
// sheet that writes its state (a new VDC extent, saving) gets a copy of its
// own and the sheets it shared with keep theirs.
TEST_F(OpenCgmTest, PicturesOfOneStateShareItUntilOneWritesIt) {
  const std::string wide =
      "BEGPIC \"wide\";\nVDCEXT 0 0 500 250;\nBEGPICBODY;\nLINE (0,0) (10,10);\nENDPIC;\n";
  ASSERT_EQ(Open(Write("states.cgm", Metafile({Picture("a"), Picture("b"), wide, Picture("c")}))),
            1);
  std::vector<OB_Sheet*> sheets;
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  ASSERT_EQ(sheets.size(), 4u);
  OB_Sheet *a = sheets[0], *b = sheets[1], *w = sheets[2], *c = sheets[3];
  for (OB_Sheet* sheet : sheets) ASSERT_NE(sheet->metafileState, nullptr);
  EXPECT_EQ(a->metafileState, b->metafileState);
  EXPECT_TRUE(ZXK_MetafileStateShared(a));
  EXPECT_NE(w->metafileState, b->metafileState);
  EXPECT_NE(c->metafileState, w->metafileState);
  auto extent = [](OB_Sheet* sheet) {
    const float* e = sheet->metafileState->vdcExtent;
    return std::vector<float>(e, e + 4);
  };
  const std::vector<float> small{0, 0, 100, 100};
  EXPECT_EQ(extent(w), (std::vector<float>{0, 0, 500, 250}));
  EXPECT_EQ(extent(c), small);

  const float box[4] = {0, 0, 50, 40};
  ASSERT_EQ(OB_PutSheetVdcExtent(b, box), 0);
  EXPECT_NE(a->metafileState, b->metafileState);
  EXPECT_FALSE(ZXK_MetafileStateShared(a));
  EXPECT_EQ(extent(b), (std::vector<float>{0, 0, 50, 40}));
  EXPECT_EQ(extent(a), small);

  // Saving writes the VDC set-up into the saved sheet's state only.
  ASSERT_EQ(Open(Write("again.cgm", Metafile({Picture("d"), Picture("e")}))), 1);
  OB_Sheet* d = OB_ListRecord<OB_Sheet>(window_->sheets.tail->prev);
  OB_Sheet* e = OB_ListRecord<OB_Sheet>(window_->sheets.tail);
  ASSERT_EQ(d->metafileState, e->metafileState);
  const ZXK_MetafileState before = *e->metafileState;
  const std::string saved = (root_ / "d.cgm").string();
  ASSERT_EQ(AP_SaveSheet(d, saved.c_str(), nullptr, 0, 0, AP_ASK_NEVER, 0), 1);
  EXPECT_NE(d->metafileState, e->metafileState);
  EXPECT_EQ(e->metafileState->scaleFlag, before.scaleFlag);
  EXPECT_EQ(e->metafileState->metricScale, before.metricScale);
  EXPECT_EQ(d->metafileState->scaleFlag, 1);
}

// Pictures that end in the same default bundles share them, and a picture
// ending in others keeps its own, through a save too; a bundle written on
// one sheet stays its own. The pictures share their file's name, which the
// others keep when one is closed (a saved one names the file it went to).
TEST_F(OpenCgmTest, PicturesOfOneFileShareTheirDefaultsAndFileName) {
  const std::string thick =
      "BEGPIC \"thick\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\nLINEWIDTH 7;\n"
      "LINE (0,0) (10,10);\nENDPIC;\n";
  const std::string path =
      Write("defaults.cgm", Metafile({Picture("a"), Picture("b"), thick, Picture("c")}));
  ASSERT_EQ(Open(path), 1);
  std::vector<OB_Sheet*> sheets;
  for (OB_ListLink* l = window_->sheets.head; l; l = l->next)
    sheets.push_back(OB_ListRecord<OB_Sheet>(l));
  ASSERT_EQ(sheets.size(), 4u);
  OB_Sheet *a = sheets[0], *b = sheets[1], *t = sheets[2], *c = sheets[3];
  EXPECT_EQ(OB_SheetDefaultsOf(a), OB_SheetDefaultsOf(b));
  EXPECT_NE(OB_SheetDefaultsOf(t), OB_SheetDefaultsOf(b));
  const float thin = OB_SheetDefaultsOf(b)->line.lineWidth;
  const float wide = OB_SheetDefaultsOf(t)->line.lineWidth;
  ASSERT_NE(thin, wide);
  EXPECT_EQ(OB_SheetDefaultsOf(c)->line.lineWidth, thin);

  for (OB_Sheet* sheet : {b, t}) {
    SCOPED_TRACE(sheet->properties.name);
    const std::string saved = (root_ / (std::string(sheet->properties.name) + ".cgm")).string();
    ASSERT_EQ(AP_SaveSheet(sheet, saved.c_str(), nullptr, 0, 0, AP_ASK_NEVER, 0), 1);
    OB_Sheet* again = nullptr;
    ASSERT_EQ(Open(saved, 0, 1, "", &again), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(OB_SheetDefaultsOf(again)->line.lineWidth, OB_SheetDefaultsOf(sheet)->line.lineWidth);
  }
  EXPECT_EQ(OB_SheetDefaultsOf(b)->line.lineWidth, thin);
  EXPECT_EQ(OB_SheetDefaultsOf(t)->line.lineWidth, wide);

  OB_LineAttributes line{};
  line.lineWidth = 2.5f;
  ASSERT_EQ(OB_PutLineAttributes(a, &line, OB_LINE_WIDTH), 0);
  EXPECT_EQ(OB_SheetDefaultsOf(a)->line.lineWidth, 2.5f);
  EXPECT_EQ(OB_SheetDefaultsOf(b)->line.lineWidth, thin);
  EXPECT_EQ(OB_SheetDefaultsOf(c)->line.lineWidth, thin);

  ASSERT_NE(a->properties.fileName, nullptr);
  EXPECT_EQ(a->properties.fileName, c->properties.fileName);
  const std::string name = a->properties.fileName;
  ASSERT_EQ(AP_CloseSheet(window_, a, 0), 1);
  ASSERT_NE(c->properties.fileName, nullptr);
  EXPECT_EQ(c->properties.fileName, name);
}

// Later pictures start from the metafile defaults in force when they
// begin: a defaults replacement between two pictures reaches the pictures
// after it, whose sheets start alike again, and not those before it.
TEST_F(OpenCgmTest, LaterPicturesStartFromTheDefaultsInForceThen) {
  struct Case {
    const char* name;
    const char* between;
    float width;  // of the line of the pictures after the change
    int32_t red;  // of its colour
  };
  const Case cases[] = {
      {"width", "BEGMFDEFAULTS;\nLINEWIDTH 3;\nENDMFDEFAULTS;\n", 3.0f, 0},
      {"colour", "BEGMFDEFAULTS;\nLINECOLR 2;\nENDMFDEFAULTS;\n", 1.0f, 255},
      {"both", "BEGMFDEFAULTS;\nLINEWIDTH 2;\nLINECOLR 2;\nENDMFDEFAULTS;\n", 2.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        Metafile({Picture("a"), Picture("b") + c.between, Picture("c"), Picture("d")});
    ASSERT_EQ(Open(Write(std::string(c.name) + ".cgm", text)), 1);
    std::vector<OB_Sheet*> sheets;
    for (OB_ListLink* l = window_->sheets.tail; l && sheets.size() < 4; l = l->prev)
      sheets.insert(sheets.begin(), OB_ListRecord<OB_Sheet>(l));
    ASSERT_EQ(sheets.size(), 4u);
    for (size_t i = 0; i < sheets.size(); ++i) {
      SCOPED_TRACE(i);
      OB_Sheet* sheet = sheets[i];
      const bool after = i >= 2;
      ASSERT_NE(sheet->metafileState, nullptr);
      EXPECT_EQ(sheet->metafileState->line.lineWidth, after ? c.width : 1.0f);
      ASSERT_NE(sheet->metafileState->line.color, nullptr);
      EXPECT_EQ(sheet->metafileState->line.color->red, after ? c.red : 0);
      ASSERT_NE(sheet->objects.head, nullptr);
      const OB_LineAttributes* line = OB_ObjectLineBundle(OB_ObjectOfLink(sheet->objects.head));
      ASSERT_TRUE(line && line->color);
      EXPECT_EQ(line->color->red, after ? c.red : 0);
    }
    // The pictures on either side of the change end alike among themselves.
    EXPECT_EQ(sheets[0]->metafileState, sheets[1]->metafileState);
    EXPECT_EQ(sheets[2]->metafileState, sheets[3]->metafileState);
    EXPECT_NE(sheets[1]->metafileState, sheets[2]->metafileState);
  }
}

TEST_F(OpenCgmTest, LongNamesStayInTheirBufferAndKeepTheirNumber) {
  const std::string longName(400, 'p');
  std::string path = Write("long.cgm", Metafile({Picture(longName)}));
  ASSERT_EQ(Open(path), 1);
  ASSERT_EQ(Open(path), 1);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_LE(names[0].size(), 259u);
  EXPECT_EQ(names[1].back(), '1');
  EXPECT_LE(names[1].size(), 259u);
  EXPECT_EQ(names[1].substr(0, names[1].size() - 1), names[0].substr(0, names[1].size() - 1));
  // A 259-character requested name is made unique within 259 characters.
  const std::string requested(259, 'r');
  std::string other = Write("other.cgm", Metafile({Picture("x")}));
  ASSERT_EQ(Open(other, 0, 1, requested.c_str()), 1);
  ASSERT_EQ(Open(other, 0, 1, requested.c_str()), 1);
  names = Names();
  EXPECT_EQ(names[2], requested);
  EXPECT_EQ(names[3], requested.substr(0, 258) + "1");
  // Unique names straight: the buffer's size decides the cut.
  char buffer[8] = "first";
  int report = 0;
  ASSERT_EQ(AP_MakeUniqueName(window_, buffer, sizeof buffer, &report), 1);
  EXPECT_EQ(report, 0);
  std::strcpy(buffer, "first");
  std::string path2 = Write("f.cgm", Metafile({Picture("first"), Picture("first")}));
  ASSERT_EQ(Open(path2), 1);  // "first" and "first1"
  ASSERT_EQ(AP_MakeUniqueName(window_, buffer, 6, &report), 1);
  EXPECT_STREQ(buffer, "firs1");
  EXPECT_EQ(report, 1);
}

TEST_F(OpenCgmTest, DepthOrdersSheetsWhateverTheOpeningOrder) {
  std::string a = Write("a.cgm", Metafile({Picture("a")}));
  std::string b = Write("b.cgm", Metafile({Picture("b")}));
  std::string c = Write("c.cgm", Metafile({Picture("c")}));
  ASSERT_EQ(Open(a, 5), 1);
  ASSERT_EQ(Open(b, -5), 1);
  ASSERT_EQ(Open(c, 5), 1);  // equal depths stack in opening order
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "c"}));
  OB_Sheet* first = OB_ListRecord<OB_Sheet>(window_->sheets.head);
  EXPECT_EQ(AP_PlaceSheetByDepth(first), 0);  // already in place
}

// The sheets of a file's pictures are named without going over the
// window's sheets for each picture; the names stay those that naming each
// sheet alone gives.
TEST_F(OpenCgmTest, PicturesOfAFileTakeTheNamesEachWouldTakeAlone) {
  ASSERT_EQ(Open(Write("p.cgm", Metafile({Picture("p"), Picture("x")})), 0), 1);
  ASSERT_EQ(Open(Write("p2.cgm", Metafile({Picture("p2")})), 0), 1);
  // Numbers taken before and by the file's own sheets are passed over.
  ASSERT_EQ(Open(Write("many.cgm", Metafile({Picture("p"), Picture("p"), Picture("p"), Picture("x"),
                                             Picture("p"), Picture("x")})),
                 0),
            1);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"p", "x", "p2", "p1", "p3", "p4", "x1", "p5", "x2"}));
  // The names each would take alone, made with the same buffer.
  std::vector<std::string> alone;
  for (const char* name : {"p", "x", "p2", "q"}) {
    char buffer[AP_SHEET_NAME_SIZE];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    ASSERT_EQ(AP_MakeUniqueName(window_, buffer, sizeof buffer, nullptr), 1);
    alone.push_back(buffer);
  }
  EXPECT_EQ(alone, (std::vector<std::string>{"p6", "x3", "p21", "q"}));
}

// Deeper files go after, shallower before, equal depths in opening order,
// each file's sheets together in picture order.
TEST_F(OpenCgmTest, PicturesOfAFileStayTogetherInTheirDepthsPlace) {
  ASSERT_EQ(Open(Write("a.cgm", Metafile({Picture("a1"), Picture("a2"), Picture("a3")})), 5), 1);
  ASSERT_EQ(Open(Write("b.cgm", Metafile({Picture("b1"), Picture("b2"), Picture("b3")})), -5), 1);
  ASSERT_EQ(Open(Write("c.cgm", Metafile({Picture("c1"), Picture("c2")})), 0), 1);
  ASSERT_EQ(Open(Write("d.cgm", Metafile({Picture("d1"), Picture("d2")})), 5), 1);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"b1", "b2", "b3", "c1", "c2", "a1", "a2", "a3", "d1", "d2"}));
}

TEST_F(OpenCgmTest, LibrarySheetKeepsItsTypeAndFirstPicture) {
  std::string path = Write("lib.cgm", Metafile({Picture("sym:type:overlay"), Picture("second")}));
  OB_Sheet* sheet = nullptr;
  ASSERT_EQ(Open(path, 0, 3, "", &sheet), 1) << UT_LastError;
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->properties.type, 3);
  EXPECT_STREQ(sheet->properties.name, "sym");
  // Library sheets are kept apart from the window's list; one sheet only.
  EXPECT_EQ(window_->sheets.count, 0);
  AP_FreeSheetData(sheet);
  OB_DestroySheet(sheet);
}

TEST_F(OpenCgmTest, TheOnlySheetsBackgroundBecomesTheWindows) {
  std::string yellow = Write("y.cgm", Metafile({Picture("y", "BACKCOLR 255 255 0;\n")}));
  std::string blue = Write("b.cgm", Metafile({Picture("b", "BACKCOLR 0 0 255;\n")}));
  ASSERT_EQ(Open(yellow), 1) << UT_LastError;
  ASSERT_NE(window_->properties.background, nullptr);
  EXPECT_EQ(window_->properties.background->red, 255);
  EXPECT_EQ(window_->properties.background->green, 255);
  EXPECT_EQ(window_->properties.background->blue, 0);
  // A second drawing does not repaint the window's page.
  ASSERT_EQ(Open(blue), 1);
  EXPECT_EQ(window_->properties.background->blue, 0);
}

TEST_F(OpenCgmTest, FailuresLeaveNoSheetAndSetTheCode) {
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (root_ / "missing.cgm").string()},
      {"not a metafile", Write("junk.cgm", "this is no drawing")},
      {"a folder", root_.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.path), 0);
    EXPECT_EQ(UT_LastError, AP_OPEN_UNREADABLE);
    EXPECT_EQ(window_->sheets.count, 0);
  }
  // Nothing to open and no sheet to make: nothing happens.
  AP_OpenCgmRequest none{};
  none.window = window_;
  EXPECT_EQ(AP_OpenCgmSheet(&none), 0);
  // A window without its application record takes no drawing.
  window_->userData = nullptr;
  std::string good = Write("g.cgm", Metafile({Picture("g")}));
  EXPECT_EQ(Open(good), 0);
  window_->userData = &record_;
}

// The window system's dialog and message box, answered by the test.
std::string g_answer;
std::string g_shown;
int AnswerDialog(OB_Window*, AP_FileDialogRequest* request) {
  EXPECT_STREQ(request->title, "CGM to Open");
  EXPECT_STREQ(request->pattern, "*.cgm");
  if (g_answer.empty()) return 0;
  request->path = strdup(g_answer.c_str());
  return 1;
}
int KeepMessage(OB_Window*, const char* text, const char* title, int) {
  g_shown = std::string(title) + ": " + text;
  return 1;
}

TEST_F(OpenCgmTest, DialogChoosesTheFile) {
  WSYS_HookTable saved = *WSYS_GetHookTable();
  WSYS_GetHookTable()->FileDialog = AnswerDialog;
  WSYS_GetHookTable()->MessageBox = KeepMessage;
  auto open = [&]() {
    AP_OpenCgmRequest r{};
    int type = 1;
    char empty[1] = "";
    r.window = window_;
    r.path = empty;
    r.sheetName = "ignored";
    r.sheetType = &type;
    r.dialog = 1;
    r.scale = 1;
    return AP_OpenCgmSheet(&r);
  };
  g_answer.clear();
  EXPECT_EQ(open(), 0);  // cancelled
  EXPECT_EQ(window_->sheets.count, 0);
  g_answer = root_.string();
  g_shown.clear();
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(g_shown,
            "Open CGM: Unable to open CGM file '" + root_.string() + "', it is a directory");
  g_answer = Write("chosen.cgm", Metafile({Picture("chosen")}));
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"chosen"});
  *WSYS_GetHookTable() = saved;
}

TEST_F(OpenCgmTest, CreateMakesAnEmptySheet) {
  AP_OpenCgmRequest r{};
  int type = 0;
  OB_Sheet* sheet = nullptr;
  r.window = window_;
  r.create = 1;
  r.sheetName = "  fresh\t";
  r.sheetType = &type;
  r.scale = 1;
  r.outSheet = &sheet;
  ASSERT_EQ(AP_OpenCgmSheet(&r), 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_STREQ(sheet->properties.name, "fresh");
  EXPECT_EQ(type, 1);
  EXPECT_EQ(sheet->properties.fileName, nullptr);
  EXPECT_NE(OB_SheetMoreOf(sheet)->creator, nullptr);
}

// A picture whose body begins with a page-properties record of the given
// paper, landscape in millimetres, placed by its corners.
std::string PagedPicture(const std::string& name, float width, float height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "BEGPIC \"" + name + "\";\nVDCEXT 0 0 100 100;\nBEGPICBODY;\n" +
         "BEGAPS 'page' 'PageProperties' STLIST;\n" +
         "APSATTR 'PageOrientation' \"10 1 1\";\nAPSATTR 'OutputUnits' \"10 1 1\";\n" +
         "APSATTR 'PaperWidth' \"12 1 " + w + "\";\nAPSATTR 'PaperHeight' \"12 1 " + h +
         "\";\nAPSATTR 'PageBorder' \"12 4 -20.0 -10.0 120.0 90.0\";\n" +
         "APSATTR 'PrintExtent' \"12 4 -10.0 0.0 110.0 80.0\";\nBEGAPSBODY;\nENDAPS;\n" +
         "LINE (0,0) (10,10);\nENDPIC;\n";
}

// The first page record of a drawing gives a window without a page set-up
// its page; a window that has one keeps it.
TEST_F(OpenCgmTest, TheDrawingsPageBecomesTheWindowsPageSetUp) {
  AP_PageSetup& page = record_.PageSetup;
  ASSERT_EQ(Open(Write("p.cgm", Metafile({Picture("plain"), PagedPicture("a4", 297, 210),
                                          PagedPicture("a3", 420, 297)}))),
            1);
  EXPECT_EQ(page.Active, 1);
  EXPECT_EQ(page.PaperWidth, 297.0f);
  EXPECT_EQ(page.PaperHeight, 210.0f);
  EXPECT_EQ(page.PaperCode, 0);  // A4, landscape
  EXPECT_EQ(page.LayoutMode, 1);
  EXPECT_EQ(page.PageBox[0], -20.0f);
  EXPECT_EQ(page.DrawingBox[3], 80.0f);
  EXPECT_FLOAT_EQ(page.Margins[0], 21.214f);  // 10 world units at 297 / 140 mm each
  ASSERT_EQ(Open(Write("q.cgm", Metafile({PagedPicture("a3", 420, 297)}))), 1);
  EXPECT_EQ(page.PaperWidth, 297.0f);
  // A library's page record does not reach the next drawing.
  page = AP_PageSetup{};
  OB_Sheet* library = nullptr;
  ASSERT_EQ(Open(Write("l.cgm", Metafile({PagedPicture("lib", 420, 297)})), 0, 3, "", &library), 1);
  EXPECT_EQ(page.Active, 0);
  AP_FreeSheetData(library);
  OB_DestroySheet(library);
  ASSERT_EQ(Open(Write("n.cgm", Metafile({Picture("none")}))), 1);
  EXPECT_EQ(page.Active, 0);
}

// The busy cursor shown while a drawing or a composite opens comes back on
// every way out.
int g_busy = 0;
TEST_F(OpenCgmTest, TheBusyCursorGoesOnEveryWayOut) {
  WSYS_HookTable saved = *WSYS_GetHookTable();
  WSYS_GetHookTable()->ShowBusyCursor = [](OB_Window*) { ++g_busy; };
  WSYS_GetHookTable()->RestoreCursor = [](OB_Window*) { --g_busy; };
  WSYS_GetHookTable()->MessageBox = [](OB_Window*, const char*, const char*, int) { return 1; };
  const std::string good = Write("g.cgm", Metafile({Picture("g")}));
  const std::string junk = Write("junk.cgm", "this is no drawing");
  struct Case {
    const char* what;
    bool composite;
    std::string path;
    int result;
  };
  const Case cases[] = {
      {"drawing", false, good, 1},
      {"unreadable drawing", false, junk, 0},
      {"composite", true, Write("c.cmp", "-file " + good + "\n"), 1},
      {"composite of an unreadable drawing", true, Write("j.cmp", "-file " + junk + "\n"), 0},
      {"composite without entries", true, Write("e.cmp", "# nothing\n"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_busy = 0;
    EXPECT_EQ(c.composite ? AP_OpenComposite(window_, c.path.c_str(), 2, 0) : Open(c.path),
              c.result);
    EXPECT_EQ(g_busy, 0);
  }
  *WSYS_GetHookTable() = saved;
}

}  // namespace
