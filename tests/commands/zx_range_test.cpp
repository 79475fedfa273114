// Options with a range, run by their command words: a value outside the
// range, one that is not a number and a missing one are refused with a
// message naming the option as typed and its range, and change nothing; a
// value inside it is taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ap_state.h"
#include "commands/zx_commands.h"
#include "model/ob_window.h"
#include "tests/commands/zx_fixture.h"

namespace {

using zxtest::TheDesk;

// A test takes State() before and after Word() and compares the two. The snapshot holds zoom,
// magnifier and view settings; for rows about the timer, the user tip or the preferences, the
// result and the message carry the check.
class RangedOptions : public zxtest::CommandTest {
 protected:
  // Runs the words through the handler the command table gives their word.
  int Word(std::vector<std::string> words) {
    // The table ends with an entry whose word is null, which stops the loop. The match is exact,
    // and the handler gets the whole list with the command word still in front.
    for (const ZXCommandEntry* e = ZX_CommandTable; e->word; ++e)
      if (words[0] == e->word) return zxtest::Cmd(e->handler, words);
    // A word the table lacks fails the test here, and -1 matches neither of the results, 0 and 1,
    // that the tests expect.
    ADD_FAILURE() << "no command " << words[0];
    return -1;
  }
  // What the refused commands must leave as it was.
  std::vector<float> State() const {
    // Integers become floats so that all eight settings fit one vector and compare with a single
    // ==. The comparison is exact, because a setting nobody touched keeps the very same value.
    return {AP_GetZoomInc(),
            AP_GetMagnification(),
            static_cast<float>(AP_GetMagnifierMaxMeg()),
            static_cast<float>(AP_GetMagnifierWidth()),
            static_cast<float>(AP_GetMagnifierX()),
            window_->properties.viewWidth,
            window_->properties.viewCenter[0],
            window_->properties.viewCenter[1]};
  }
};

// Each row is one refusal. Its message joins the number kind (Scalar or Integer), the reason, the
// option as typed and both limits, so a changed limit or wording has to be changed in every row
// that quotes it.
TEST_F(RangedOptions, RefusedValuesNameTheOptionAndItsRange) {
  struct Case {
    std::vector<std::string> words;
    const char* box;  // title: text of the refusal
    // A refusal does not always give 0: zoom, setmagnifier, setdisplay and changepreference return
    // 1 in these rows, the other commands 0.
    int result;       // the command's result after the refusal
  };
  // Many values sit just past a limit, such as 49 below 50 or 1000.5 above 1000. Limits belong to
  // the command and option together: -inc runs from 1.01 to 2 for zoom but from 0.01 to 1 for pan.
  const Case cases[] = {
      {{"zoom", "-inc", "3"},
       "Scalar Error: Value out of range: -inc must be at least 1.01 and at most 2",
       1},
      {{"zoom", "-increment", "1.001"},
       "Scalar Error: Value out of range: -increment must be at least 1.01 and at most 2",
       1},
      // A value that is not a number, or none at all, is refused alike.
      {{"zoom", "-inc", "abc"},
       "Scalar Error: Value not a number: -inc must be a number, at least 1.01 and at most 2",
       1},
      {{"zoom", "-inc"},
       "Scalar Error: Value missing: -inc must be followed by a number, at least 1.01 and at "
       "most 2",
       1},
      {{"pan", "-increment", "5", "-left"},
       "Scalar Error: Value out of range: -increment must be at least 0.01 and at most 1",
       0},
      {{"pan", "-inc", "0.001", "-up"},
       "Scalar Error: Value out of range: -inc must be at least 0.01 and at most 1",
       0},
      {{"pan", "-up", "-inc"},
       "Scalar Error: Value missing: -inc must be followed by a number, at least 0.01 and at "
       "most 1",
       0},
      {{"timer", "-pause", "5000"},
       "Scalar Error: Value out of range: -pause must be at least 0 and at most 1000",
       0},
      {{"timer", "-pause", "-1"},
       "Scalar Error: Value out of range: -pause must be at least 0 and at most 1000",
       0},
      {{"timer", "-elapse", "1000.5"},
       "Scalar Error: Value out of range: -elapse must be at least 0 and at most 1000",
       0},
      {{"setmagnifier", "-width", "49"},
       "Integer Error: Value out of range: -width must be at least 50 and at most 1000",
       1},
      {{"setmagnifier", "-height", "1001"},
       "Integer Error: Value out of range: -height must be at least 50 and at most 1000",
       1},
      {{"setmagnifier", "-maxmeg", "33"},
       "Integer Error: Value out of range: -maxmeg must be at least 1 and at most 32",
       1},
      {{"setmagnifier", "-maxmeg", "x"},
       "Integer Error: Value not a number: -maxmeg must be a number, at least 1 and at most 32",
       1},
      {{"setmagnifier", "-magnification", "21"},
       "Scalar Error: Value out of range: -magnification must be at least 1 and at most 20",
       1},
      {{"displayusertip", "-tip", "t", "-x", "1281", "-y", "5"},
       "Integer Error: Value out of range: -x must be at least 0 and at most 1280",
       0},
      {{"displayusertip", "-tip", "t", "-x", "5", "-y", "-1"},
       "Integer Error: Value out of range: -y must be at least 0 and at most 1280",
       0},
      {{"setdisplay", "-zoomwidth", "0"},
       "Scalar Error: Value out of range: -zoomwidth must be at least 0.001 and at most 500000",
       1},
      {{"setdisplay", "-zoomwidth", "wide"},
       "Scalar Error: Value not a number: -zoomwidth must be a number, at least 0.001 and at "
       "most 500000",
       1},
      {{"rotatewindow", "-angle", "361"},
       "Scalar Error: Value out of range: -angle must be at least -360 and at most 360",
       0},
      {{"transformview", "-view", "v", "-scale", "1001"},
       "Scalar Error: Value out of range: -scale must be at least 0.001 and at most 1000",
       0},
      {{"changepreference", "-flashduration", "61"},
       "Scalar Error: Value out of range: -flashduration must be at least 0.1 and at most 60",
       1},
      {{"changepreference", "-interline", "11"},
       "Scalar Error: Value out of range: -interline must be at least 0.01 and at most 10",
       1},
      {{"changepreference", "-interline", "tall"},
       "Scalar Error: Value not a number: -interline must be a number, at least 0.01 and at most "
       "10",
       1},
      {{"animate", "-groupall", "-xoffset", "1", "-yoffset", "1", "-duration", "21"},
       "Scalar Error: Value out of range: -duration must be at least 0 and at most 20",
       0},
      {{"animate", "-groupall", "-xoffset", "600000", "-yoffset", "1"},
       "Scalar Error: Value out of range: -xoffset must be at least -500000 and at most 500000",
       0},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& w : c.words) text += w + " ";
    // All rows fail at the same few lines, so the trace is what tells which command was running.
    SCOPED_TRACE(text);
    // Cleared for each row, so that the check below sees this row's messages alone.
    TheDesk().boxes.clear();
    // Taken anew for each row: a setting changed by one row is reported there and not again by the
    // rows after it.
    const std::vector<float> before = State();
    EXPECT_EQ(Word(c.words), c.result);
    // Comparing the whole vector asks for exactly one message, so a second one raised after the
    // refusal fails as well.
    EXPECT_EQ(TheDesk().boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(State(), before);
  }
}

// The limits themselves count as inside the range: 32 is the upper limit of -maxmeg and 50 the
// lower limit of -width in the refusals above.
TEST_F(RangedOptions, ValuesInRangeAreTakenWithoutAMessage) {
  EXPECT_EQ(Word({"zoom", "-inc", "1.5"}), 1);
  EXPECT_FLOAT_EQ(AP_GetZoomInc(), 1.5f);
  EXPECT_EQ(Word({"setmagnifier", "-maxmeg", "32", "-width", "50", "-x", "1280"}), 1);
  EXPECT_EQ(AP_GetMagnifierMaxMeg(), 32);
  EXPECT_EQ(AP_GetMagnifierWidth(), 50);
  EXPECT_EQ(AP_GetMagnifierX(), 1280);
  // A refused position puts the magnifier back at its default place.
  EXPECT_EQ(Word({"setmagnifier", "-x", "2000"}), 1);
  // The 1280 taken before is gone, so a refused -x is an exception to the rule that a refusal
  // changes nothing; such a row would not pass the State() comparison of the test above.
  EXPECT_EQ(AP_GetMagnifierX(), -1);
  // Drops whatever the refused -x reported, so the empty list expected at the end speaks for the
  // three timer commands only.
  TheDesk().boxes.clear();
  EXPECT_EQ(Word({"timer", "-pause", "0"}), 1);
  EXPECT_EQ(Word({"timer", "-reset"}), 1);
  EXPECT_EQ(Word({"timer", "-elapse", "0"}), 1);
  EXPECT_EQ(TheDesk().boxes, std::vector<std::string>{});
}

}  // namespace
