// Links: the rule for what reaches the browser, fragment addresses against
// a window's pictures, and following links inside the window or out to the
// browser by words.
#include "app/ap_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_sheet.h"
#include "model/ob_color.h"
#include "tests/app/group_fixture.h"

namespace {

using grouptest::Attribute;
using grouptest::Grobject;
using grouptest::GroupPicture;

// What reaches the browser is the link as the address judgement reads it;
// an empty expectation is a refusal, which says why.
TEST(LinkRule, OnlyPageAddressesReachTheBrowser) {
  // The second column is the exact text expected back, so the rows also fix the clean-up: the
  // scheme is put in lower case while the host keeps its case, outer blanks go, and an inner blank
  // becomes %20.
  const struct {
    const char* link;
    const char* judged;
  } cases[] = {
      {"http://plotwing.example/a", "http://plotwing.example/a"},
      {"HTTPS://Plotwing.Example/a?b#c", "https://Plotwing.Example/a?b#c"},
      {"  http://plotwing.example/  ", "http://plotwing.example/"},
      {"http://plotwing.example/a b#pictid(x)", "http://plotwing.example/a%20b#pictid(x)"},
      {"parts/list.html", "parts/list.html"},
      {"list.html?x=1:2", "list.html?x=1:2"},
      {"../up.html#a:b", "../up.html#a:b"},
      {"#pictid(a)", "#pictid(a)"},
      {"?id(valve)", "?id(valve)"},
      {"http://a@b/", ""},
      {"http://a:pw@b/", ""},
      {"http://a%40b@c/", ""},
      {"http://:pw@b/", ""},
      {"http://[::1/", ""},
      {"JavaScript:alert(1)", ""},
      {" javascript:alert(1)", ""},
      {"java\tscript:alert(1)", ""},
      {"data:text/html,x", ""},
      {"file:///etc/passwd", ""},
      {"FTP://host/x", ""},
      {"//evil.example/x", ""},
      {"/\\evil.example/x", ""},
      {"\\\\host\\share", ""},
      {"http://a/\nb", ""},
      {"http://a/\x7f", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    // The preset text shows that a refusal clears the output: a call that left it alone would
    // return "unset" instead of an empty string.
    std::string judged = "unset", why;
    const int page = AP_JudgePageLink(c.link, &judged, &why);
    EXPECT_EQ(page, *c.judged ? 1 : 0) << c.link;
    EXPECT_EQ(judged, page ? c.judged : "") << c.link;
    // A reason is given exactly when the link is refused; an accepted link leaves it empty.
    EXPECT_EQ(why.empty(), page == 1) << c.link;
    EXPECT_EQ(AP_IsPageLink(c.link), page) << c.link;
  }
  std::string why;
  // The judged text is optional: a caller that wants only the verdict and the reason passes null.
  EXPECT_EQ(AP_JudgePageLink("http://a@b/", nullptr, &why), 0);
  EXPECT_EQ(why, "it carries a user name or password");
  EXPECT_EQ(AP_JudgePageLink("javascript:alert(1)", nullptr, &why), 0);
  EXPECT_NE(why, "");
  EXPECT_EQ(AP_JudgePageLink("//evil.example/x", nullptr, &why), 0);
  EXPECT_EQ(why, "a relative link may not name another server");
  EXPECT_EQ(AP_IsPageLink(nullptr), 0);
}

TEST(LinkRule, FrameNamesAreOneWord) {
  // Letters, digits, "_" and "-" make up the accepted names; blanks, quotes, dots and ";" are
  // among what is refused below.
  for (const char* ok : {"_blank", "_self", "main-frame", "Frame2"})
    EXPECT_EQ(AP_IsFrameName(ok), 1) << ok;
  for (const char* bad : {"", "a b", "x\";exitpictora", "a;b", "a\tb", "fr.ame"})
    EXPECT_EQ(AP_IsFrameName(bad), 0) << bad;
  // Each character here is allowed, so it is the length of 256 alone that gets the name refused.
  EXPECT_EQ(AP_IsFrameName(std::string(256, 'f').c_str()), 0);
}

class LinkTest : public grouptest::GroupTest {
 protected:
  // The groups are laid out so that addresses can be ambiguous: "valve" is in both main and
  // detail, so the picture part decides which is found, and two groups of main share the name
  // attribute "Pump 1", so one name yields two groups.
  void SetUp() override {
    grouptest::GroupTest::SetUp();
    const std::string name = Attribute("name", {"Pump 1"});
    const std::string view = "APSATTR 'viewcontext' \"16 4 40 40 60 60\";\n";
    Load({GroupPicture("main", Grobject("valve", 5, 5, 45, 45) +
                                   Grobject("pump", 55, 5, 95, 45, name) +
                                   Grobject("pump2", 55, 55, 95, 95, name)),
          GroupPicture("detail", Grobject("valve", 30, 30, 70, 70, view)),
          GroupPicture("third", Grobject("x", 0, 0, 10, 10))});
  }
};

TEST_F(LinkTest, AddressesGiveSheetGroupsFrameAndMode) {
  // 300 characters is more than a link part may hold. As a picture name it matches nothing and the
  // link falls back to main; as a frame name it is cut to 255.
  const std::string longName(300, 'a');
  const struct {
    std::string link;
    const char* sheet;
    std::vector<std::string> groups;  // "sheet.group"
    std::string frame;
    int mode;
  } cases[] = {
      {"parts.html", "main", {}, "_self", 0},
      {"#pictseqno(2)", "detail", {}, "", 0},
      {"#pictseqno(9)", "third", {}, "", 0},
      {"#pictseqno(0)", "main", {}, "", 0},
      {"#pictseqno(99999999999999999999999)", "third", {}, "", 0},
      {"#pictseqno(-99999999999999999999999)", "main", {}, "", 0},
      {"#pictseqno(two)", "main", {}, "", 0},
      {"#pictid(detail).id(valve,highlight_all)", "detail", {"detail.valve"}, "", 2},
      {"#pictid(detail,side).id(valve,highlight)", "detail", {"detail.valve"}, "side", 1},
      {"?pictid(detail)id(valve,zoom)", "detail", {"detail.valve"}, "", 0},
      {"doc.cgm#id(valve)", "main", {"main.valve"}, "_self", 0},
      {"#name(Pump 1,highlight)", "main", {"main.pump", "main.pump2"}, "", 1},
      {"#detail.valve", "detail", {"detail.valve"}, "", 0},
      {"#valve", "main", {"main.valve"}, "", 0},
      {"#pictid(nosuch).id(valve)", "main", {"main.valve"}, "", 0},
      {"#pictid(detail", "detail", {}, "", 0},
      {"#id(valve", "main", {"main.valve"}, "", 0},
      {"#((((,,,.))", "main", {}, "", 0},
      {"#pictid(" + longName + ").id(valve)", "main", {"main.valve"}, "", 0},
      {"#pictid(detail," + longName + ")", "detail", {}, std::string(255, 'a'), 0},
  };
  // The rows show that a bad address still resolves. Picture numbers are held to the range 1 to 3,
  // so 9 gives third and 0 gives main, and an unknown picture or a number that is no number gives
  // main. A missing closing bracket does no harm. A link with a document part and no frame gets
  // "_self"; a bare fragment gets an empty frame.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    OB_Sheet* sheet = nullptr;
    OB_Group** groups = nullptr;
    char frame[AP_LINK_TEXT_MAX + 1];
    // Starts at a value no row expects, so a call that never writes the mode fails the comparison.
    int mode = -1;
    ASSERT_EQ(AP_ResolveLinkTarget(window_, c.link.c_str(), &sheet, &groups, frame, &mode), 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(sheet->properties.name, c.sheet);
    std::vector<std::string> found;
    // The list ends with a null pointer, and a link without groups still gives a list holding just
    // that end mark, so it can be walked without a null check.
    for (OB_Group** g = groups; *g; ++g)
      found.push_back(std::string((*g)->sheet->properties.name) + "." + (*g)->properties.name);
    // The caller owns the array and frees it with free; the groups in it belong to their sheets
    // and stay. Their names have been copied by now.
    std::free(groups);
    EXPECT_EQ(found, c.groups);
    EXPECT_EQ(std::string(frame), c.frame);
    EXPECT_EQ(mode, c.mode);
  }
}

// Kept global because the browser hook is a plain function pointer and can carry no test object.
std::vector<std::vector<std::string>> g_opened;
int RecordOpenUrl(int argc, char** argv) {
  // Copies the words into strings, so the record does not depend on how long the caller keeps
  // argv.
  g_opened.emplace_back(argv, argv + argc);
  return 1;
}

TEST_F(LinkTest, FragmentsShowOnePictureAndHighlight) {
  // Showing one picture hides the others, so the visibility of all three sheets is checked and not
  // just that of the addressed one.
  EXPECT_EQ(AP_FollowLink(window_, "#pictid(detail).id(valve,highlight)", 0, nullptr, 0), 1);
  EXPECT_EQ(SheetNamed("main")->properties.visibility, 0);
  EXPECT_EQ(SheetNamed("third")->properties.visibility, 0);
  EXPECT_EQ(SheetNamed("detail")->properties.visibility, 1);
  OB_Group* valve = Group("detail", "valve");
  ASSERT_NE(valve->properties.color, nullptr);
  // The highlight is recognised by its colour name. The valve of main has the same group name and
  // must stay uncoloured, which shows that the picture part limited the search.
  EXPECT_STREQ(valve->properties.color, AP_GetHighlightColor(window_)->name);
  EXPECT_EQ(Group("main", "valve")->properties.color, nullptr);
  // A link that addresses no group still shows its picture.
  EXPECT_EQ(AP_FollowLink(window_, "#pictseqno(3).nosuch", 0, nullptr, 0), 1);
  EXPECT_EQ(SheetNamed("third")->properties.visibility, 1);
  EXPECT_EQ(SheetNamed("detail")->properties.visibility, 0);
}

// Links with a document part go to the browser through openurl, by words:
// quotes and ";" in the link stay inside its one word, and what may not
// reach the browser never does.
TEST_F(LinkTest, FramedLinksGoToTheBrowserByWords) {
  AP_SetHostOpenUrl(RecordOpenUrl);
  g_opened.clear();
  // If the command were put together as text, the quote would end the link's word and the ";"
  // would start a second command. Passed as words, the whole string remains one argument.
  const std::string tricky = "http://plotwing.example/a\" -frame x; exitpictora -force; \"";
  EXPECT_EQ(AP_FollowLink(window_, tricky.c_str(), 0, "_blank", 0), 1);
  EXPECT_EQ(AP_FollowLink(window_, "parts.html", 0, nullptr, 0), 1);
  // These three must fail before the hook is called: a script scheme, a frame name that is not one
  // word, and a data address. The second has a good link, so the frame alone decides it.
  EXPECT_EQ(AP_FollowLink(window_, "JavaScript:alert(1)", 0, "_blank", 0), 0);
  EXPECT_EQ(AP_FollowLink(window_, "http://plotwing.example/", 0, "x\"; exitpictora", 0), 0);
  EXPECT_EQ(AP_FollowLink(window_, "data:text/html,x", 0, nullptr, 0), 0);
  // Taken out before the first ASSERT below, which returns from the test on failure and would
  // otherwise leave the recorder installed for later tests.
  AP_SetHostOpenUrl(nullptr);
  // Two calls from five links: the refused ones left no trace. This must hold before the entries
  // are indexed.
  ASSERT_EQ(g_opened.size(), 2u);
  // The quote and blanks are escaped as the address is sent: one word.
  EXPECT_EQ(
      g_opened[0],
      (std::vector<std::string>{
          "openurl", "http://plotwing.example/a%22%20-frame%20x;%20exitpictora%20-force;%20%22",
          "-frame", "_blank"}));
  // A link followed without a frame is still sent with one, "_self".
  EXPECT_EQ(g_opened[1], (std::vector<std::string>{"openurl", "parts.html", "-frame", "_self"}));
  // The no-frame flag keeps a link inside the window.
  EXPECT_EQ(AP_FollowLink(window_, "doc.cgm#pictseqno(2)", 1, "_blank", 0), 1);
  // Picture 2 of the window is detail: the fragment was followed here although the link names a
  // document and a frame.
  EXPECT_EQ(SheetNamed("detail")->properties.visibility, 1);
}

}  // namespace
