// Strings, texts and character sets; text attribute completion; restricted
// text export.
#include "loader/cvt_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fonts/font_list.h"
#include "model/ob_attr.h"
#include "model/ob_kinds.h"
#include "tests/support/resource_dir.h"

namespace {

using Units = std::vector<uint16_t>;

Units ToUnits(const uint16_t* text) {
  Units out;
  for (; text && *text; ++text) out.push_back(*text);
  return out;
}

CGM_Span Span(const std::string& s) {
  return CGM_Span{static_cast<int32_t>(s.size()), const_cast<char*>(s.data())};
}

// A character-set list of (kind, designation) pairs.
struct Sets {
  std::vector<int> kinds;
  std::vector<std::string> names;
  std::vector<CGM_Span> spans;
  ZXK_CharsetList list{};
  Sets(std::initializer_list<std::pair<int, const char*>> sets) {
    for (auto& s : sets) {
      kinds.push_back(s.first);
      names.emplace_back(s.second);
    }
    for (std::string& n : names) spans.push_back(Span(n));
    list = ZXK_CharsetList{static_cast<int>(kinds.size()), kinds.data(), spans.data()};
  }
};

Units Decode(const std::string& bytes, const ZXK_CharsetList* list, int gl, int gr) {
  uint16_t* text = nullptr;
  CGM_Span s = Span(bytes);
  EXPECT_EQ(CVT_CgmString2Text(&text, &s, list, gl, gr), 0);
  Units out = ToUnits(text);
  std::free(text);
  return out;
}

std::string Encode(Units units, const ZXK_CharsetList* list, int gl, int gr) {
  units.push_back(0);
  CGM_Span out{0, nullptr};
  EXPECT_EQ(CVT_Text2CgmString(&out, units.data(), list, gl, gr), 0);
  std::string bytes(out.data ? out.data : "", static_cast<size_t>(out.length));
  std::free(out.data);
  return bytes;
}

// A fonts directory of charsetNN.dat files, given as the fonts resource directory.
class CharsetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pw_cvt_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    pwtest::UseResourceDir(AP_RESOURCE_FONTS, dir_.c_str());
    CVT_ClearCharsetCache();
  }
  void TearDown() override {
    CVT_ClearCharsetCache();
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
    pwtest::UseDefaultResourceDirs();
  }
  void Write(int registration, const std::string& text) {
    std::string path = dir_ + "/charset" + std::to_string(registration) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    files_.push_back(path);
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST(CgmString, PlainStringsDropZerosAndGiveLineFeedsCarriageReturns) {
  struct Case {
    std::string in, out;
  } cases[] = {{std::string("A\0B", 3), "AB"}, {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"", ""}};
  for (const Case& c : cases) {
    char* out = nullptr;
    CGM_Span s = Span(c.in);
    ASSERT_EQ(CVT_CgmString2CString(&out, &s), 0);
    EXPECT_STREQ(out, c.out.c_str());
    std::free(out);
  }
  char* out = nullptr;
  EXPECT_EQ(CVT_CgmString2CString(&out, nullptr), 1);
  CGM_Span bad{-1, nullptr};
  EXPECT_EQ(CVT_CgmString2CString(&out, &bad), 1);
}

TEST(CgmString, DecodingByTheKindOfTheMainSet) {
  Sets utf8{{4, "G"}};
  // A four-byte sequence ends the text; a lone 0xFF is skipped.
  EXPECT_EQ(Decode("a\xC3\xA9\xE2\x82\xAC\xFFz\xF0\x9F\x98\x80q", &utf8.list, 1, 1),
            (Units{'a', 0xE9, 0x20AC, 'z'}));
  // A sequence cut by the end is dropped.
  EXPECT_EQ(Decode("a\xE2\x82", &utf8.list, 1, 1), (Units{'a'}));
  Sets multi{{3, "\x7E"}};
  EXPECT_EQ(Decode(std::string("\x41\x30\x00\x00\x42", 5), &multi.list, 1, 1), (Units{0x3041}));
  EXPECT_EQ(Encode({0x3041, 0x20}, &multi.list, 1, 1), std::string("\x41\x30\x20\x00", 4));
  EXPECT_EQ(Encode({'a', 0xE9, 0x20AC}, &utf8.list, 1, 1), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Encode({}, &utf8.list, 1, 1), "");
  uint16_t* units = nullptr;
  std::string bytes = "A\xC3\xA9";
  CGM_Span s = Span(bytes);
  ASSERT_EQ(CVT_Utf8String2Units(&units, &s), 0);
  EXPECT_EQ(ToUnits(units), (Units{0x0841, 0xE9}));
  std::free(units);
}

TEST(CgmString, BuiltInSetsBothWays) {
  Sets sets{{0, "B"}, {1, "A"}, {0, "@"}, {0, "R"}, {1, "B"}};
  // GR set for 0xA1..0xFF, the main set for the rest, 0xA0 included.
  EXPECT_EQ(Decode("\xE9\xA0", &sets.list, 1, 2), (Units{0xE9, 0xA0}));
  EXPECT_EQ(Decode("$~", &sets.list, 3, 2), (Units{0xA4, 0xAF}));
  EXPECT_EQ(Encode({0xA4}, &sets.list, 3, 3), "$");
  EXPECT_EQ(Decode("$~", &sets.list, 4, 2), (Units{'$', '~'}));
  // An index outside the list leaves the characters as they are.
  EXPECT_EQ(Decode("\xA3", &sets.list, 1, 9), (Units{0xA3}));
  EXPECT_EQ(Decode("\xA3", &sets.list, 1, -3), (Units{0xA3}));
  // Every character through every built-in set as a search of the sets in
  // order, and of the set's source codes, maps it: the first set of the
  // kind and final byte, a code it lacks (one past 8 bits among them) left
  // as it is.
  for (const CVT_BuiltinCharset& b : CVT_BuiltinCharsetTables) {
    const char name[2] = {b.final, 0};
    Sets one{{b.kind, name}};
    const CVT_BuiltinCharset* first = &b;
    for (const CVT_BuiltinCharset& f : CVT_BuiltinCharsetTables)
      if (f.kind == b.kind && f.final == b.final) {
        first = &f;
        break;
      }
    const uint16_t* codes = (b.kind == 1 || b.final == ']') ? CVT_SourceCodes96 : CVT_SourceCodes94;
    for (unsigned c = 1; c < 0x1C0; ++c) {
      uint16_t want = static_cast<uint16_t>(c);
      CVT_BuiltinCharsetToUnicode(codes, first->unicode, &want);
      uint16_t text[2] = {static_cast<uint16_t>(c), 0};
      ASSERT_EQ(CVT_MapCharsFromCharsets(text, &one.list, 1, 1), 0);
      ASSERT_EQ(text[0], want) << b.kind << " " << b.final << " " << c;
    }
  }
}

// A text's conversion gives the class of its characters where it finds it
// while widening plain bytes; where a character set may map them, or the
// bytes are not plain, it leaves it to be found from the text (-1).
TEST(TextElements, ConversionGivesTheClassOfPlainBytes) {
  Sets sets{{0, "B"}, {1, "B"}};
  struct Case {
    std::string bytes;
    const ZXK_CharsetList* list;
    int want;
  } cases[] = {
      {"", nullptr, 0},         {"plain ~", nullptr, 0},      {"\x9F", nullptr, 0},
      {"\xA0", nullptr, 1},     {"caf\xE9 \xFF", nullptr, 1}, {std::string("a\0b", 3), nullptr, -1},
      {"\xA3", &sets.list, -1}, {"plain", &sets.list, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    RTI_Text text{};
    text.text = Span(c.bytes);
    OB_TextContent content{};
    int cls = -2;
    ASSERT_EQ(CVT_CgmText2Text(&content, &text, 0, 0, 1, nullptr, c.list, 1, 2, &cls), 0);
    EXPECT_EQ(cls, c.want);
    OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
  }
}

// Plain bytes of every length up to 70, at random, some with a zero byte
// among them or bytes from 0xA0 on, carved or not: the units are the bytes
// but the zeros, and the class is found (0 or 1) only where no zero byte
// is left out.
TEST(TextElements, PlainBytesOfEveryLengthWidenToTheirUnits) {
  std::mt19937 random(67);
  for (int length = 0; length <= 70; ++length)
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(testing::Message() << "length " << length << " round " << round);
      std::string bytes(static_cast<size_t>(length), ' ');
      const int kind = round % 4;  // 0 plain, 1 with high bytes, 2 with zeros, 3 anything
      for (char& c : bytes) {
        const unsigned r = random() % 256;
        c = char(kind == 0 ? 1 + r % 0x9F : kind == 1 ? 1 + r % 0xFF : kind == 2 ? r % 4 : r);
      }
      if (kind == 1 && length > 0) bytes[random() % unsigned(length)] = char(0xA0);
      std::vector<uint16_t> want;
      bool zero = false, high = false;
      for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        zero = zero || b == 0, high = high || b >= 0xA0;
        if (b) want.push_back(b);
      }
      want.push_back(0);
      RTI_Text text{};
      text.text = Span(bytes);
      OB_TextContent content{};
      int cls = -2;
      ASSERT_EQ(CVT_CgmText2Text(&content, &text, 0, 0, 1, nullptr, nullptr, 1, 2, &cls, round % 2),
                0);
      EXPECT_EQ(cls, zero ? -1 : high ? 1 : 0);
      EXPECT_EQ(std::vector<uint16_t>(content.text, content.text + want.size()), want);
      OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
    }
}

TEST(CgmString, Latin2TextsRoundTrip) {
  // "Łódź" read through a Latin-2 GR set is written back with the same bytes:
  // L-stroke and z-acute lie outside U+00A1..U+00FF.
  Sets sets{{0, "B"}, {1, "B"}};
  std::string bytes = "\xA3\xF3\x64\xBC";
  Units text = Decode(bytes, &sets.list, 1, 2);
  EXPECT_EQ(text, (Units{0x141, 0xF3, 'd', 0x17A}));
  EXPECT_EQ(Encode(text, &sets.list, 1, 2), bytes);
  // A character that no set holds stays unchanged.
  EXPECT_EQ(Encode({0x3042}, &sets.list, 1, 2), std::string("\x42"));
}

TEST_F(CharsetFiles, FilesAreReadOnceAndMapBothWays) {
  Write(88, "2121 3000\n0x2122 3001 ff");  // five numbers: two pairs
  Sets sets{{0, "j"}};
  CVT_CharsetTable* table = nullptr;
  ASSERT_EQ(CVT_LoadCharsetFile(88, "charset88.dat", &table), 0);
  EXPECT_EQ(table->pairCount, 2);
  uint16_t c = 0x2122;
  EXPECT_EQ(CVT_CharsetFileToUnicode(88, "charset88.dat", &c), 0);
  EXPECT_EQ(c, 0x3001);
  EXPECT_EQ(CVT_CharsetFileFromUnicode(88, "charset88.dat", &c), 0);
  EXPECT_EQ(c, 0x2122);
  // Cached: the file is not opened again.
  std::remove(files_.back().c_str());
  CVT_CharsetTable* again = nullptr;
  ASSERT_EQ(CVT_LoadCharsetFile(88, "charset88.dat", &again), 0);
  EXPECT_EQ(again, table);
}

TEST_F(CharsetFiles, Registration149KeepsTheCodeRead) {
  Write(149, "A1A1 3000\nA1A2 3001\n");
  Sets sets{{2, "C"}};
  Units text = Decode(std::string("\x21\x21\x22\x21", 4), &sets.list, 1, 1);
  EXPECT_EQ(text, (Units{0x3000, 0x3001}));
  EXPECT_EQ(Encode(text, &sets.list, 1, 1), std::string("\x21\x21\x22\x21", 4));
}

TEST_F(CharsetFiles, BadFilesAreErrorsOfTheirText) {
  Sets sets{{0, "P"}, {0, "Q"}, {0, "S"}};
  Write(54, "zz 3000\n");                  // first token not a number: missing
  Write(55, "21 3000 22 3O01 23 3002\n");  // stops at the malformed token
  uint16_t text[] = {0x21, 0x22, 0x23, 0};
  EXPECT_EQ(CVT_MapCharsFromCharsets(text, &sets.list, 1, 1), 1);  // no charset53.dat
  EXPECT_EQ(CVT_MapCharsFromCharsets(text, &sets.list, 2, 2), 1);
  EXPECT_EQ(CVT_MapCharsFromCharsets(text, &sets.list, 3, 3), 0);
  EXPECT_EQ(ToUnits(text), (Units{0x3000, 0x22, 0x23}));
  // The text is still made, unmapped.
  EXPECT_EQ(Decode("!", &sets.list, 1, 1), (Units{'!'}));
  // An index beyond the list reads nothing past it.
  EXPECT_EQ(CVT_MapCharsToCharsets(text, &sets.list, 7, 0), 0);
}

TEST(TextElements, TextsAndTheirContinuation) {
  CVT_ResetTextContinuation();
  RTI_Text text{};
  text.position = {{10}, {20}};
  text.final = 0;
  std::string hi = "Hi", bang = "!", x = "x";
  text.text = Span(hi);
  UT_Transform flip{1, 0, 0, -1, 0, 0};
  OB_TextContent content{};
  ASSERT_EQ(CVT_CgmText2Text(&content, &text, 0, 1, 0.5, &flip, nullptr, 1, 2), 0);
  EXPECT_FLOAT_EQ(content.location.x, 5);
  EXPECT_FLOAT_EQ(content.location.y, -10);
  EXPECT_EQ(content.firstSetIndex, 1);
  EXPECT_EQ(content.secondSetIndex, 2);
  OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
  RTI_AppendText append{1, Span(bang)};
  OB_TextContent more{};
  EXPECT_EQ(CVT_CgmAppendText2Text(&more, &append, nullptr, 1, 1), 2);
  OB_TextAttributes attributes{};
  CVT_MarkTextContinuation(&content, &attributes);
  ASSERT_EQ(CVT_CgmAppendText2Text(&more, &append, nullptr, 1, 1), 0);
  EXPECT_EQ(ToUnits(more.text), (Units{'!'}));
  OB_FreeTextContent(&more, OB_CONTENT_ALL, 0);
  // A continuation left by one load is gone after the reset that ends it,
  // also when a reset with nothing to reset came before.
  CVT_ResetTextContinuation();
  CVT_MarkTextContinuation(&content, &attributes);
  CVT_ResetTextContinuation();
  EXPECT_EQ(CVT_CgmAppendText2Text(&more, &append, nullptr, 1, 1), 2);
  EXPECT_EQ(CVT_CgmText2Text(&content, &text, 2, 0, 1, nullptr, nullptr, 1, 1), 1);
  RTI_RestrictedText restricted{};
  restricted.width.r = 3;
  restricted.height.r = 1.5;
  restricted.text = Span(x);
  float w, h;
  ASSERT_EQ(
      CVT_CgmRestrictedText2Text(&content, &restricted, 1, 1, 2.0, &flip, &w, &h, nullptr, 1, 1),
      0);
  EXPECT_FLOAT_EQ(w, 6);
  EXPECT_FLOAT_EQ(h, 3);
  OB_FreeTextContent(&content, OB_CONTENT_ALL, 0);
}

OB_TextAttributes Attributes(int path, float height) {
  OB_TextAttributes a{};
  a.fontName = "Helvetica";
  a.height = height;
  a.upVector[1] = 2;
  a.baseVector[0] = 3;
  a.path = path;
  a.expansion = 1;
  a.spacing = 0.5f;
  return a;
}

// The installed fonts, with the application font directory pointed at an
// empty folder.
class FontList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/pw_cvt_textfonts_XXXXXX";
    dir_ = mkdtemp(pattern);
    pwtest::UseResourceDir(AP_RESOURCE_FONTS, dir_.c_str());
    FONT_BuildFontList();
  }
  static void TearDownTestSuite() {
    FONT_FreeFontList();
    pwtest::UseDefaultResourceDirs();
    rmdir(dir_.c_str());
  }
  void SetUp() override {
    if (!FONT_GetDefaultEntry()) GTEST_SKIP() << "no installed font";
  }
  static std::string dir_;
};
std::string FontList::dir_;

TEST_F(FontList, AttributeCompletion) {
  uint16_t chars[] = {'a', 0xE9, 0};
  OB_TextContent content{chars, {}, 1, 1};
  OB_TextAttributes a = Attributes(2, 1);
  ASSERT_EQ(CVT_CompleteTextAttributes(&a, &content, 0, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(a.upVector[1], 1);
  EXPECT_FLOAT_EQ(a.baseVector[0], 1);
  EXPECT_EQ(a.hAlign, 2);
  EXPECT_EQ(a.vAlign, 1);
  EXPECT_EQ(a.anchor, 3);
  EXPECT_FLOAT_EQ(a.vAdvance, -1.5f);
  EXPECT_EQ(a.word3, 1);
  ASSERT_NE(a.font, nullptr);
  EXPECT_STREQ(a.font->name, "Helvetica");
  // Restricted horizontal text: the expansion stretches the measured text to the box.
  OB_TextAttributes r = Attributes(0, 2);
  ASSERT_EQ(CVT_CompleteTextAttributes(&r, &content, 1, 10, 2, 2), 0);
  EXPECT_GT(r.expansion, 0);
  EXPECT_NE(r.expansion, 1);
  FONT_Entry* first = a.font;
  OB_TextAttributes b = Attributes(0, 1);
  ASSERT_EQ(CVT_CompleteTextAttributes(&b, &content, 0, 0, 0, 0), 0);
  EXPECT_EQ(b.font, first);
  EXPECT_EQ(b.anchor, 2);  // left, base
  // Degenerate: short vectors, a small height.
  OB_TextAttributes c = Attributes(0, 1);
  c.upVector[1] = 0.004f;
  EXPECT_EQ(CVT_CompleteTextAttributes(&c, &content, 0, 0, 0, 0), 2);
  OB_TextAttributes d = Attributes(0, 0.001f);
  EXPECT_EQ(CVT_CompleteTextAttributes(&d, &content, 0, 0, 0, 0), 2);
  // Restricted text: a box height of 0 takes the attribute height.
  OB_TextAttributes e = Attributes(0, 2);
  ASSERT_EQ(CVT_CompleteTextAttributes(&e, &content, 1, 10, 0, 2), 0);
  EXPECT_FLOAT_EQ(e.height, 2);
  EXPECT_FLOAT_EQ(e.spacing, 0);
  OB_TextAttributes f = Attributes(0, 2);
  ASSERT_EQ(CVT_CompleteTextAttributes(&f, &content, 1, 10, 4, 1), 0);
  EXPECT_FLOAT_EQ(f.height, 4 * 0.78125f);
  OB_TextAttributes g = Attributes(3, 2);
  ASSERT_EQ(CVT_CompleteTextAttributes(&g, &content, 1, 10, 3.55f, 1), 0);
  EXPECT_FLOAT_EQ(g.height, 3.55f / 2.55f);
}

// The fields completing gives, compared bit for bit (a NaN or a negative
// zero is another value), the font name by its text.
void ExpectSameCompletion(const OB_TextAttributes& got, const OB_TextAttributes& want) {
  EXPECT_EQ(got.fontName, want.fontName);  // the shared copy
  EXPECT_EQ(got.fontName, OB_SharedFontName(got.fontName));
  OB_TextAttributes g = got, w = want;
  g.fontName = w.fontName = nullptr;
  EXPECT_EQ(std::memcmp(&g.height, &w.height,
                        offsetof(OB_TextAttributes, word1) - offsetof(OB_TextAttributes, height)),
            0);
  EXPECT_EQ(g.font, w.font);
  EXPECT_EQ(g.word1, w.word1);
  EXPECT_EQ(g.word2, w.word2);
  EXPECT_EQ(g.color, w.color);
  EXPECT_EQ(g.transparency, w.transparency);
  EXPECT_EQ(g.auxColor, w.auxColor);
  EXPECT_EQ(g.word3, w.word3);
  EXPECT_EQ(std::memcmp(&g.rotation, &w.rotation, sizeof g.rotation), 0);
}

TEST_F(FontList, TextsInARowTakeTheCompletionOfTheirOwnState) {
  CVT_ResetTextContinuation();
  int colours[2];
  auto* red = reinterpret_cast<OB_ColorEntry*>(&colours[0]);
  auto* blue = reinterpret_cast<OB_ColorEntry*>(&colours[1]);
  uint16_t plain[] = {'a', 0x9F, 0}, accented[] = {'a', 0xA0, 0}, wide[] = {0xFF, 0x100, 0};
  struct Step {
    const char* what;
    const char* font;
    float height, upX, path;
    OB_ColorEntry* colour;
    uint16_t* text;
  } steps[] = {
      {"first", "Helvetica", 2, 0, 0, red, plain},
      {"another colour", "Helvetica", 2, 0, 0, blue, plain},
      {"another class of characters", "Helvetica", 2, 0, 0, blue, accented},
      {"wide characters", "Helvetica", 2, 0, 0, blue, wide},
      {"another height", "Helvetica", 3, 0, 0, blue, plain},
      {"another font", "Times", 3, 0, 0, blue, plain},
      {"the same font name in other letters", "TIMES", 3, 0, 0, blue, plain},
      {"a negative zero", "Times", 3, -0.0f, 0, blue, plain},
      {"another path", "Times", 3, -0.0f, 2, blue, plain},
      {"a degenerate height, twice", "Times", 0.001f, 0, 0, blue, plain},
      {"a degenerate height, twice", "Times", 0.001f, 0, 0, blue, plain},
      {"back to the first", "Helvetica", 2, 0, 0, red, plain},
      // Fonts taking turns, each at heights of its own.
      {"the other font at another height", "Times", 4, 0, 0, blue, plain},
      {"the first font at another height", "Helvetica", 5, 0, 0, red, plain},
      {"the other font at a degenerate height", "Times", 0.001f, 0, 0, blue, plain},
      {"the first font at its first height", "Helvetica", 2, 0, 0, red, plain},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    OB_TextAttributes state = Attributes(static_cast<int>(step.path), step.height);
    // The state's name in a buffer of its own: the texts take its shared copy.
    std::string name = step.font;
    state.fontName = name.c_str();
    state.upVector[0] = step.upX;
    state.color = step.colour;
    OB_TextContent content{step.text, {}, 1, 1};
    OB_TextAttributes got{}, want{};
    ASSERT_EQ(CVT_TextAttributesOfState(&got, &state, &content, -1, 0, 0, 0, 0), 1);
    ASSERT_EQ(OB_CopyTextAttributes(&want, &state, OB_TEXT_ALL), 1);
    CVT_CompleteTextAttributes(&want, &content, 0, 0, 0, 0);
    ExpectSameCompletion(got, want);
    EXPECT_EQ(got.word3, step.text == wide ? 2 : step.text == accented ? 1 : 0);
    // The class the conversion found, given along, completes the same.
    OB_TextAttributes given{};
    ASSERT_EQ(CVT_TextAttributesOfState(&given, &state, &content, want.word3, 0, 0, 0, 0), 1);
    ExpectSameCompletion(given, want);
  }
  CVT_ResetTextContinuation();
}

// A state that differs from the one completed before it in one field,
// for every field and value among values equal but for their bits (zeros
// of either sign, NaNs), values completing overwrites and colours, and
// states changing one field after another at random: each completes as it
// would alone, whatever the state before it.
TEST_F(FontList, StatesDifferingInOneFieldCompleteAsEachAlone) {
  CVT_ResetTextContinuation();
  int colours[2];
  auto* red = reinterpret_cast<OB_ColorEntry*>(&colours[0]);
  auto* blue = reinterpret_cast<OB_ColorEntry*>(&colours[1]);
  const float nan = std::nanf(""), floats[] = {0.0f, -0.0f, 1.0f, 2.5f, -3.0f, nan, -nan};
  const char* names[] = {"Helvetica", "Times", nullptr};
  uint16_t text[] = {'a', 0xA0, 0};
  OB_TextContent content{text, {}, 1, 1};
  uint16_t none[] = {0};
  OB_TextContent emptyContent{none, {}, 1, 1};
  struct Restricted {
    bool empty;
    float width, height;
    int type;
  } restricted[] = {{false, 40, 0, 1},
                    {false, 40, 5, 2},
                    {false, 40, 0.001f, 1},
                    {true, 40, 5, 1},
                    {false, 7, 3, 4}};
  int kept = 0;
  auto expectAlone = [&](const OB_TextAttributes& state) {
    OB_TextAttributes got{}, want{};
    ASSERT_EQ(CVT_TextAttributesOfState(&got, &state, &content, -1, 0, 0, 0, 0), 1);
    ASSERT_EQ(OB_CopyTextAttributes(&want, &state, OB_TEXT_ALL), 1);
    if (CVT_CompleteTextAttributes(&want, &content, 0, 0, 0, 0) == 0) ++kept;
    ExpectSameCompletion(got, want);
    EXPECT_EQ(std::memcmp(&got.hAdvance, &want.hAdvance, 2 * sizeof(float)), 0);
    EXPECT_EQ(got.anchor, want.anchor);
    // Restricted, with and without characters, in boxes of the attribute
    // height, of their own and too low, of both types.
    for (const Restricted& r : restricted) {
      OB_TextAttributes gotBox{}, wantBox{};
      const OB_TextContent& c = r.empty ? emptyContent : content;
      ASSERT_EQ(CVT_TextAttributesOfState(&gotBox, &state, &c, -1, 1, r.width, r.height, r.type),
                1);
      ASSERT_EQ(OB_CopyTextAttributes(&wantBox, &state, OB_TEXT_ALL), 1);
      CVT_CompleteTextAttributes(&wantBox, &c, 1, r.width, r.height, r.type);
      ExpectSameCompletion(gotBox, wantBox);
      EXPECT_EQ(std::memcmp(&gotBox.hAdvance, &wantBox.hAdvance, 2 * sizeof(float)), 0);
      EXPECT_EQ(gotBox.anchor, wantBox.anchor);
    }
  };
  // One field after a completed state, every field and value.
  OB_TextAttributes base = Attributes(0, 2);
  base.color = red;
  constexpr int kFloats = 12, kWords = 9;
  auto floatField = [](OB_TextAttributes& a, int i) {
    float* f[kFloats] = {&a.height,        &a.upVector[0], &a.upVector[1], &a.baseVector[0],
                         &a.baseVector[1], &a.expansion,   &a.spacing,     &a.contVAlign,
                         &a.contHAlign,    &a.hAdvance,    &a.vAdvance,    &a.rotation};
    return f[i];
  };
  auto wordField = [](OB_TextAttributes& a, int i) {
    int32_t* w[kWords] = {&a.hAlign, &a.vAlign, &a.path,  &a.precision,   &a.anchor,
                          &a.word1,  &a.word2,  &a.word3, &a.transparency};
    return w[i];
  };
  for (int i = 0; i < kFloats; ++i)
    for (float value : floats) {
      SCOPED_TRACE(testing::Message() << "float field " << i << " " << value);
      expectAlone(base);
      OB_TextAttributes changed = base;
      *floatField(changed, i) = value;
      expectAlone(changed);
    }
  for (int i = 0; i < kWords; ++i)
    for (int32_t value : {0, 1, 3, -1}) {
      SCOPED_TRACE(testing::Message() << "word field " << i << " " << value);
      expectAlone(base);
      OB_TextAttributes changed = base;
      *wordField(changed, i) = value;
      expectAlone(changed);
    }
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "name, font or colour " << i);
    expectAlone(base);
    OB_TextAttributes changed = base;
    if (i < 3) changed.fontName = names[i];
    if (i == 3) changed.font = FONT_GetDefaultEntry();
    if (i == 4) changed.color = blue;
    if (i == 5) changed.auxColor = blue;
    expectAlone(changed);
  }
  // A random walk, one field a step.
  std::mt19937 random(67);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  OB_TextAttributes state = base;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int kind = pick(5);
    if (kind == 0) {
      const int field = pick(kFloats);
      *floatField(state, field) = floats[pick(7)];
    } else if (kind == 1) {
      const int field = pick(kWords);
      *wordField(state, field) = pick(4);
    } else if (kind == 2) {
      state.fontName = names[pick(3)];
    } else if (kind == 3) {
      (pick(2) ? state.color : state.auxColor) = pick(2) ? red : blue;
    } else {
      state.font = pick(2) ? nullptr : FONT_GetDefaultEntry();
    }
    // Mostly a usable state, so that completions are remembered.
    if (pick(3)) state.height = 2, state.upVector[1] = 2, state.baseVector[0] = 3;
    expectAlone(state);
  }
  EXPECT_GT(kept, 700);
  CVT_ResetTextContinuation();
}

// Restricted texts fitted to their boxes in turn, the same strings again
// and again: each fits as it does alone in a load of its own, whatever was
// fitted before it (the same string in another font or at another height,
// another string of the same length, one too long to be kept).
TEST_F(FontList, RepeatedRestrictedTextsFitAsEachAlone) {
  struct Case {
    const char* font;
    float boxWidth, boxHeight;
    std::string text;
  };
  const std::string longText(60, 'W');
  const Case cases[] = {{"Helvetica", 40, 5, "torque 5 Nm"},  {"Times", 40, 5, "torque 5 Nm"},
                        {"Helvetica", 40, 7, "torque 5 Nm"},  {"Helvetica", 55, 5, "torque 5 Nm"},
                        {"Helvetica", 40, 5, "torque 6 Nm"},  {"Courier", 40, 5, "iiiiiiiiiii"},
                        {"Helvetica", 40, 5, "WWWWWWWWWWW"},  {"Helvetica", 90, 5, longText},
                        {"Helvetica", 90, 5, longText + "i"}, {"Times", 40, 5, "torque 6 Nm"}};
  auto fit = [](const Case& c) {
    OB_TextAttributes state = Attributes(0, 2);
    state.fontName = OB_SharedFontName(c.font);
    std::vector<uint16_t> units(c.text.begin(), c.text.end());
    units.push_back(0);
    OB_TextContent content{units.data(), {}, 1, 1};
    OB_TextAttributes got{};
    EXPECT_EQ(CVT_TextAttributesOfState(&got, &state, &content, -1, 1, c.boxWidth, c.boxHeight, 1),
              1);
    return got;
  };
  std::vector<OB_TextAttributes> alone;
  for (const Case& c : cases) {
    CVT_ResetTextContinuation();
    alone.push_back(fit(c));
    EXPECT_NE(alone.back().expansion, 1.0f) << c.font << " " << c.text;
  }
  CVT_ResetTextContinuation();
  std::mt19937 random(85);
  for (int step = 0; step < 400; ++step) {
    const size_t i = random() % std::size(cases);
    SCOPED_TRACE(testing::Message() << "step " << step << ", case " << i);
    ExpectSameCompletion(fit(cases[i]), alone[i]);
  }
  CVT_ResetTextContinuation();
}

TEST_F(FontList, RestrictedTextExport) {
  uint16_t chars[] = {'a', 0};
  HV_TextObject text{};
  text.content = OB_TextContent{chars, {2.5f, -2.5f, 0}, 1, 1};
  text.attributes = Attributes(0, 0.3f);
  RTI_RestrictedText out;
  ASSERT_EQ(CVT_Text2CgmRestrictedText(&out, 0, 0, 1, &text, 0, nullptr, 1, 1), 0);
  EXPECT_EQ(out.position.x.i, 2);
  EXPECT_EQ(out.position.y.i, -2);
  EXPECT_EQ(out.width.i, 1);
  EXPECT_EQ(out.height.i, 1);
  EXPECT_EQ(out.final, 1);
  ASSERT_EQ(out.text.length, 1);
  EXPECT_EQ(out.text.data[0], 'a');
  std::free(out.text.data);
  ASSERT_EQ(CVT_Text2CgmRestrictedText(&out, 1, 1, 0.001, &text, 0, nullptr, 1, 1), 0);
  EXPECT_DOUBLE_EQ(out.width.r, 0.005);
  EXPECT_DOUBLE_EQ(out.height.r, 0.002);
  std::free(out.text.data);
  EXPECT_EQ(CVT_Text2CgmRestrictedText(&out, 3, 0, 1, &text, 0, nullptr, 1, 1), 1);
  // A text 10 wide at scale 1 exports its measured width.
  text.attributes.height = 10;
  text.attributes.hAdvance = 1;
  ASSERT_EQ(CVT_Text2CgmRestrictedText(&out, 0, 0, 1, &text, 0, nullptr, 1, 1), 0);
  EXPECT_EQ(out.height.i, 10);
  EXPECT_GT(out.width.i, 1);
  std::free(out.text.data);
}

TEST(Rounding, HalvesGoTowardsZero) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{2.5, 2}, {-2.5, -2}, {2.6, 3}, {-2.6, -3}, {0.4, 0}, {1e12, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(CVT_RoundHalfToZero(c.in), c.out) << c.in;
}

}  // namespace
