// The view through the host, as a page drives it at 1024 x 768: zooming in
// and out gives the fitted picture back exactly, a pan moves it by a
// quarter of the window, fitting after any sequence is the first picture,
// the page sets the view by its values, and a magnifier left open makes a
// second one wait.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"
#include "tests/support/corpus.h"

namespace {

using pwhost::Picture;

class HostView : public pwhost::HostRun {
 protected:
  void SetUp() override {
    HostRun::SetUp();
    size_ = "1024x768";
  }
  // A run of page commands, each given as one --run.
  Picture Run(const std::string& file, const std::vector<std::string>& commands,
              std::string* out = nullptr) {
    std::vector<std::string> extra;
    for (const std::string& c : commands) {
      extra.push_back("--run");
      extra.push_back(c);
    }
    return Shot(file, extra, true, out);
  }
};

// Columns of `moved` equal those of `base` shifted by dx, over the columns
// both show: the number of pixels that differ.
int ShiftDifference(const Picture& base, const Picture& moved, int dx) {
  int differ = 0;
  for (int y = 0; y < base.height; ++y)
    for (int x = std::max(0, dx); x < base.width + std::min(0, dx); ++x)
      differ += moved.at(x - dx, y) != base.at(x, y);
  return differ;
}

TEST_F(HostView, ZoomPanAndFitOnCorpusDrawings) {
  PW_REQUIRE_CORPUS();
  for (const char* folder : {"cgm/ata", "cgm/clipart", "cgm/dia"}) {
    const std::string file = pwtest::CorpusFiles(folder, ".cgm").at(0);
    SCOPED_TRACE(file);
    const Picture base = Run(file, {});
    ASSERT_EQ(base.width, 1024);
    ASSERT_GT(pwhost::InkOf(base).count, 0);
    // Each change paints the whole new view: nothing of the old picture
    // stays, so painting it again changes nothing.
    const Picture in = Run(file, {"zoom -in"});
    EXPECT_FALSE(in == base);
    EXPECT_TRUE(in == Run(file, {"zoom -in", "displaywindow"}));
    EXPECT_TRUE(Run(file, {"zoom -in", "zoom -out"}) == base);

    // A quarter of the fitted width is 256 pixels: the picture moves by
    // that much, and only the part that came into view is new. A few edge
    // pixels may round the other way; the photo of the third drawing is
    // resampled from its visible part, so it is left out.
    const Picture left = Run(file, {"pan -left -increment 0.25"});
    EXPECT_FALSE(left == base);
    EXPECT_TRUE(left == Run(file, {"pan -left -increment 0.25", "displaywindow"}));
    if (std::string(folder) != "cgm/dia") {
      EXPECT_LE(ShiftDifference(base, left, 256), 16);
      const Picture right = Run(file, {"pan -right -increment 0.25"});
      EXPECT_LE(ShiftDifference(base, right, -256), 16);
    }

    EXPECT_TRUE(Run(file, {"zoom -in", "pan -up", "zoom -in", "pan -right -increment 0.1",
                           "setdisplay -zoomwidth 3", "zoom -fit"}) == base);
  }
}

// setdisplay places the view by the page's values: on a drawing whose left
// half is black, the edge sits where the width and centre put it.
TEST_F(HostView, SetDisplayTakesThePagesValues) {
  const std::string file = (dir_ / "half.cgm").string();
  std::ofstream(file) << "BEGMF \"half\";\nMFVERSION 1;\nBEGPIC \"p\";\nVDCEXT 0 0 1000 750;\n"
                         "BEGPICBODY;\nINTSTYLE solid;\nFILLCOLR 1;\n"
                         "POLYGON (0,0) (500,0) (500,750) (0,750);\nENDPIC;\nENDMF;\n";
  // 1000 units across 1024 pixels, centred: the edge at x = 512.
  Picture p = Run(file, {"setdisplay -zoomwidth 1000 -xcenter 500 -ycenter 375"});
  ASSERT_EQ(p.width, 1024);
  EXPECT_EQ(p.at(500, 384), 0x000000u);
  EXPECT_EQ(p.at(524, 384), 0xFFFFFFu);
  // The centre alone moved to x = 250: the edge goes to 512 + 250 * 1.024.
  p = Run(file,
          {"setdisplay -zoomwidth 1000 -xcenter 500 -ycenter 375", "setdisplay -xcenter 250"});
  EXPECT_EQ(p.at(756, 384), 0x000000u);
  EXPECT_EQ(p.at(780, 384), 0xFFFFFFu);
  // Half the width doubles the scale about the same centre.
  p = Run(file, {"setdisplay -zoomwidth 500 -xcenter 500 -ycenter 375"});
  EXPECT_EQ(p.at(500, 384), 0x000000u);
  EXPECT_EQ(p.at(524, 384), 0xFFFFFFu);
  EXPECT_EQ(p.at(10, 384), 0x000000u);
  EXPECT_EQ(p.at(1010, 384), 0xFFFFFFu);
}

TEST_F(HostView, SecondMagnifierIsRefusedWhileTheFirstIsOpen) {
  PW_REQUIRE_CORPUS();
  const std::string file = pwtest::CorpusFiles("cgm/ata", ".cgm").at(0);
  std::string out;
  const Picture shot = Run(file, {"magnify", "magnify"}, &out);
  EXPECT_EQ(out, "reply \"\"\nbox \"Magnify\" \"Magnifier in use\"\nreply \"\"\n");
  // The window itself is unchanged by the magnifier.
  EXPECT_TRUE(shot == Run(file, {}));
}

}  // namespace
