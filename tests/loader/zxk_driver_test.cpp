// The driver: what opening a metafile resets, and the one-shot inquiries
// (symbol library list, metafile description, first picture, the last
// file-kind probe) with their refusal while a metafile is open for reading.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/ob_load.h"
#include "model/ob_sheet.h"
#include "tests/loader/zxk_load_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using zxktest::LoadTest;

struct Crafted {
  explicit Crafted(const std::string& descriptor)
      : text("BEGMF \"t\";\nMFVERSION 1;\n" + descriptor +
             "BEGPIC \"first:type:base\";\nBEGPICBODY;\nLINE (0,0) (1,1);\nENDPIC;\n"
             "BEGPIC \"second\";\nBEGPICBODY;\nENDPIC;\nENDMF;\n"),
        file("/tmp/zxk_inqXXXXXX", text.data(), text.size()) {}
  const char* path() const { return file.path(); }
  std::string text;
  pwtest::TempFile file;
};

std::vector<std::string> Names(char** names) {
  std::vector<std::string> out;
  for (char** p = names; p && *p; ++p) out.push_back(*p);
  return out;
}

TEST_F(LoadTest, SymbolListNamesTheEmptyOnesByPosition) {
  Crafted cgm("SYMBOLLIBLIST \"bolt\" \"\" \"gear\";\n");
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(ZXK_ReadSymbolList(cgm.path(), &names, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"bolt", "EmptyName2", "gear"}));
  ZXK_FreeStringArray(names);

  // No list before the first picture: the outs stay as they were.
  Crafted none("");
  char* sentinel[] = {nullptr};
  names = sentinel;
  count = -7;
  ASSERT_EQ(ZXK_ReadSymbolList(none.path(), &names, &count), 0);
  EXPECT_EQ(names, sentinel);
  EXPECT_EQ(count, -7);

  // The object-model wrapper: the same names, error 9 for a file it cannot read.
  ASSERT_EQ(OB_ReadCgmSymbolNames(cgm.path(), &names, &count), 0);
  EXPECT_EQ(Names(names).at(1), "EmptyName2");
  ZXK_FreeStringArray(names);
  EXPECT_EQ(OB_ReadCgmSymbolNames("/nonexistent/x.cgm", &names, &count), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_LOADER);
  EXPECT_EQ(names, nullptr);
}

// Opening a file gives, from its one run over the head, the first picture
// and the symbol list the two inquiries give apart, also for files that
// break before or after the list: a file that breaks after its list still
// gives the list.
TEST_F(LoadTest, OpeningGivesTheHeadTheInquiriesGive) {
  const std::string head = "BEGMF \"t\";\nMFVERSION 1;\n";
  const std::string picture = "BEGPICBODY;\nLINE (0,0) (1,1);\nENDPIC;\nENDMF;\n";
  struct Case {
    const char* label;
    std::string text;
    int opened, listSeen;
  } cases[] = {
      {"list", Crafted("SYMBOLLIBLIST \"bolt\" \"\" \"gear\";\n").text, 1, 1},
      {"no list", Crafted("").text, 1, 0},
      {"two lists", Crafted("SYMBOLLIBLIST \"a\";\nSYMBOLLIBLIST \"b\";\n").text, 1, 1},
      {"unnamed picture", head + "BEGPIC \"\";\n" + picture, 1, 0},
      {"plain name", head + "BEGPIC \"plain\";\n" + picture, 1, 0},
      {"no picture", head + "SYMBOLLIBLIST \"bolt\";\nENDMF;\n", 1, 1},
      {"cut after the list", head + "SYMBOLLIBLIST \"bolt\";\nMFDESC \"cut", 0, 1},
      {"cut before the list", head + "MFDESC \"cut", 0, 0},
      {"not a metafile", "a letter, no drawing\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pwtest::TempFile file("/tmp/zxk_headXXXXXX", c.text.data(), c.text.size());
    char** listed = nullptr;
    int listedCount = 0, kind = -1;
    char name[256] = "x";
    const bool listRead = ZXK_ReadSymbolList(file.path(), &listed, &listedCount) == 0;
    const bool pictureRead = ZXK_InquireFirstPicture(file.path(), &kind, name, sizeof name) == 0;

    char* description = nullptr;
    int wide = 0;
    const int opened = OB_OpenCgmFile(file.path(), sheet_, nullptr, nullptr, &description, &wide);
    EXPECT_EQ(opened == 0, c.opened == 1);
    if (opened != 0) {
      EXPECT_EQ(OB_GetLastError(), OB_ERR_LOADER);
    }
    std::free(description);
    char** symbols = nullptr;
    int count = -1, listSeen = -1, headKind = -1;
    char headName[256] = "y";
    ASSERT_EQ(OB_TakeCgmHead(&headKind, headName, sizeof headName, &symbols, &count, &listSeen), 0);
    ZXK_CloseCgm();
    EXPECT_EQ(listSeen, c.listSeen);
    // The list the inquiry reads, wherever the file breaks after it.
    EXPECT_EQ(listSeen != 0, listRead && listed != nullptr);
    EXPECT_EQ(Names(symbols), Names(listed));
    EXPECT_EQ(count, listedCount);
    if (pictureRead) {
      EXPECT_EQ(headKind, kind);
      EXPECT_STREQ(headName, name);
    } else {
      // No first picture read: the head's kind says none, its name is empty.
      EXPECT_EQ(headKind, 5);
      EXPECT_STREQ(headName, "");
    }
    ZXK_FreeStringArray(symbols);
    ZXK_FreeStringArray(listed);
    // Taken once: a second take finds nothing left.
    ASSERT_EQ(OB_TakeCgmHead(&headKind, headName, sizeof headName, &symbols, &count, &listSeen), 0);
    EXPECT_EQ(symbols, nullptr);
  }
  // Nothing to open: no head, no list, error 9.
  char* description = nullptr;
  int wide = 0;
  EXPECT_EQ(OB_OpenCgmFile("/nonexistent/x.cgm", sheet_, nullptr, nullptr, &description, &wide), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_LOADER);
  char** symbols = nullptr;
  int count = -1, listSeen = -1, headKind = -1;
  char headName[16] = "y";
  ASSERT_EQ(OB_TakeCgmHead(&headKind, headName, sizeof headName, &symbols, &count, &listSeen), 0);
  EXPECT_EQ(symbols, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(listSeen, 0);
  EXPECT_EQ(headKind, 5);
  EXPECT_STREQ(headName, "");
  ZXK_CloseCgm();
}

TEST_F(LoadTest, MetafileDescriptionIsReadUpToTheFirstPicture) {
  Crafted cgm("MFDESC \"ProfileId:WebCGM ProfileEd:1.0\";\n");
  char* text = nullptr;
  ASSERT_EQ(ZXK_ReadMetafileDescription(cgm.path(), &text), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ProfileId:WebCGM ProfileEd:1.0");
  std::free(text);

  Crafted none("");
  text = reinterpret_cast<char*>(1);
  EXPECT_EQ(ZXK_ReadMetafileDescription(none.path(), &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ZXK_ReadMetafileDescription(nullptr, &text), 1);
  EXPECT_EQ(OB_GetLastError(), OB_ERR_NULL_ARGUMENT);
  EXPECT_EQ(ZXK_ReadMetafileDescription("/nonexistent/x.cgm", &text), 1);
  EXPECT_EQ(text, nullptr);

  int kind = 0;
  EXPECT_EQ(ZXK_InquireOtherFileKind(cgm.path(), &kind), 1);
  EXPECT_EQ(kind, 0x100000);
}

// Each inquiry ends the reader it runs; while a load holds the reader open
// they all refuse, and the load reads on.
TEST_F(LoadTest, InquiriesRefuseWhileAMetafileIsOpen) {
  Crafted cgm("MFDESC \"d\";\nSYMBOLLIBLIST \"bolt\";\n");
  char* description = nullptr;
  int wide = 0;
  ASSERT_EQ(ZXK_OpenCgm(cgm.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
  EXPECT_STREQ(description, "d");
  std::free(description);

  char** names = nullptr;
  int count = 0;
  char* text = nullptr;
  int kind = 0;
  char name[256];
  EXPECT_EQ(ZXK_ReadSymbolList(cgm.path(), &names, &count), 1);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(ZXK_ReadMetafileDescription(cgm.path(), &text), 1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ZXK_InquireFirstPicture(cgm.path(), &kind, name, sizeof name), 1);

  for (int i = 0; i < 2; ++i) {
    kind = 5;
    ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0) << i;
  }
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(zxktest::CountKinds(sheet_)[OB_KIND_POLYLINE], 1);

  // Closed again: the inquiries run.
  ASSERT_EQ(ZXK_ReadSymbolList(cgm.path(), &names, &count), 0);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"bolt"}));
  ZXK_FreeStringArray(names);
  ASSERT_EQ(ZXK_InquireFirstPicture(cgm.path(), &kind, name, sizeof name), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_STREQ(name, "first");
}

// Each picture read tells the next one's name and kind: a plain name as it
// is, an empty one as "Picture", a type mark taken off and read, a name cut
// to 255 bytes, a colon without a type mark kept.
TEST_F(LoadTest, APictureTellsTheNextOnesNameAndKind) {
  const std::string longName(300, 'n');
  struct Case {
    std::string written;  // between the quotes
    int kind;
    std::string name;
  } cases[] = {
      {"plain", 1, "plain"},
      {"", 1, "Picture"},
      {"a:type:base", 0, "a"},
      {"a:type:redline", 2, "a"},
      {"a:type:hotspot", 1, "a"},
      {"x:y", 1, "x:y"},
      {"say \"\"hi\"\"", 1, "say \"hi\""},
      {longName.substr(0, 255), 1, longName.substr(0, 255)},
      {longName, 1, longName.substr(0, 255)},
      {"last", 1, "last"},
  };
  std::string text = "BEGMF \"t\";\nMFVERSION 1;\nBEGPIC \"first\";\nBEGPICBODY;\nENDPIC;\n";
  for (const Case& c : cases) text += "BEGPIC \"" + c.written + "\";\nBEGPICBODY;\nENDPIC;\n";
  text += "ENDMF;\n";
  pwtest::TempFile file("/tmp/zxk_namesXXXXXX", text.data(), text.size());
  char* description = nullptr;
  int wide = 0;
  ASSERT_EQ(ZXK_OpenCgm(file.path(), sheet_, nullptr, nullptr, &description, &wide), 0);
  std::free(description);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    int kind = 5;
    char name[256] = "unset";
    ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(std::string(name), c.name);
  }
  int kind = 5;
  char name[256] = "";
  ASSERT_EQ(ZXK_ReadPicture(sheet_, nullptr, nullptr, nullptr, &kind, name), 0);
  EXPECT_EQ(name[0], '\0');  // the last picture has none after it
}

// A metafile read as 16-bit text does not make the next one so.
TEST_F(LoadTest, OpeningAMetafileResetsTheTextEncoding) {
  OB_Sheet* defaults = OB_GetDefaultSheet();
  defaults->textEncoding = 1;
  ASSERT_EQ(OB_SetSheetEncodingFont(defaults, "wide"), 0);
  Crafted cgm("");
  ASSERT_EQ(zxktest::LoadAll(cgm.path(), sheet_), 0);
  EXPECT_EQ(defaults->textEncoding, 0);
  EXPECT_STREQ(OB_SheetExtrasOf(defaults)->encodingFontName, "");
}

}  // namespace
