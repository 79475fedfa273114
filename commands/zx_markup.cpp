// The mark-up commands (addtext, addrectangle, addmultiline, addline,
// addcircle, addcallout) and setobject, the defaults new mark-up takes.

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ap_api.h"
#include "app/ap_dialogs.h"
#include "app/ap_geometry.h"
#include "app/ap_group.h"
#include "app/ap_object_edit.h"
#include "app/ap_records.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "app/ap_coords.h"
#include "interact/ap_getters.h"
#include "app/ap_markup.h"
#include "interact/ap_prompt.h"
#include "interact/ap_text_entry.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"
#include "model/ob_window.h"

namespace {

// Puts drawn mark-up on the edit window and sets the attributes that new mark-up starts with. An
// add command first takes its own flags, then builds a Frame, which checks the window and leaves
// its `window` null on refusal. The command then loops: it reads the points through Frame::Points,
// creates the object through Frame::Add and asks Frame::Again whether to go round once more. Its
// result is 1 once one object was added, even if a later round is broken off. RTCMD_SetObject
// works without a Frame and gathers its options in one change record.
constexpr int kTextLimit = 3000;

// The frame every mark-up command shares: the edit window, the refusal
// when it takes no mark-up, the interactive bracket and the redline sheet.
struct Frame {
  // Stays null unless the constructor passed every check, so the commands test it before they do
  // anything else.
  OB_Window* window = nullptr;
  // True while the command may loop for further entries; the destructor uses it to know whether
  // there is a bracket to close.
  bool interactive = false;
  bool redline = false;
  // Takes argc by pointer because it reads -noloop from the command's own arguments. A failed
  // check returns early and leaves `window` null.
  Frame(const char* handler, const char* what, int* argc, char** argv) {
    OB_Window* w = nullptr;
    const int mode = AP_GetTargetWindow(&w, nullptr);
    if (!w || !AP_GetWindowData(w)) {
      UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
      return;
    }
    // The same three modes are accepted by RTCMD_SetObject; a new edit mode has to be added in
    // both places.
    if (mode != AP_MODE_RUNTIME_REDLINE && mode != AP_MODE_AUTHOR && mode != AP_MODE_AUTHOR_REDLINE) {
      UT_Diagnostic("[%s] ***Target window must be an edit window***\n", handler);
      return;
    }
    if (!AP_CanAddMarkup(w)) {
      Refuse(w, what);
      return;
    }
    redline = AP_IsRedlineMode(w) != 0;
    // Redline mark-up goes onto the redline sheet only, never into the
    // drawing.
    if (redline && !AP_FindRedlineSheet(w, nullptr)) {
      Refuse(w, what);
      return;
    }
    // The number after an option name is the shortest abbreviation accepted, here three letters.
    const bool noloop = UT_TakeFlag("noloop", 3, argc, argv) != 0;
    const int host = AP_GetHostType();
    // Plug-in and ActiveX hosts get one entry per command, as if -noloop had been given.
    interactive = !noloop && host != AP_HOST_PLUGIN && host != AP_HOST_ACTIVEX;
    if (interactive) AP_SetInteractiveCommand(w, 1);
    // Set last, so that a refused frame does not make the destructor clear an interactive state it
    // did not set.
    window = w;
  }
  // Static because the constructor calls it before `window` is set, so the window has to be passed
  // in.
  static void Refuse(OB_Window* w, const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to add %s to active sheet", what);
    AP_ShowMessage(w, text, "Draw Error", 2);
  }
  ~Frame() {
    // The window may have been closed while the command waited for input, so it is checked before
    // it is touched.
    if (window && interactive && OB_IsWindow(window)) AP_SetInteractiveCommand(window, 0);
  }
  // Whether the command takes another entry.
  bool Again() const {
    // Pending input ends the loop, so that a command already waiting gets its turn. The window
    // check comes last and covers a window closed during the entry.
    return interactive && AP_GetTargetMode() == 4 && !AP_InputPending() && OB_IsWindow(window);
  }
  // Reads the points of one entry into `points`; their count, 0 for none.
  int Points(int type, UT_Point* points, int* argc, char** argv) const {
    // `points` must have room for as many points as the prompt `type` can collect, because the
    // prompt writes straight into the caller's array.
    PromptContext* c = AP_GetPromptContext(window);
    if (!c || !AP_SetupPrompt(c, type, points, nullptr)) return 0;
    if (!AP_GetPointArgs(window, argc, argv) || !OB_IsWindow(window)) return 0;
    // Fetched again because reading the points can run for a long time and the earlier pointer may
    // no longer hold.
    c = AP_GetPromptContext(window);
    return c ? c->PointCount : 0;
  }
  // Adds one object in its group (in a redline mode a new one, dropped
  // again when nothing joins it); false when the object was refused.
  template <typename AddFn>
  bool Add(AddFn add) const {
    // The group is found before the object is made, and `add` must put its object into it. `add`
    // runs before this method returns, so lambdas may capture locals by reference.
    OB_Group* group = nullptr;
    AP_GetMarkupGroup(window, &group);
    if (add(group)) return true;
    // Without this a refused object would leave an empty group on the redline sheet.
    if (redline && group) OB_DeleteObject(group);
    return false;
  }
};

// Flattens points to x, y, x, y: (1,2) and (3,4) become 1, 2, 3, 4. The result holds twice `count`
// values.
std::vector<float> Pairs(const UT_Point* points, int count) {
  std::vector<float> xy;
  for (int i = 0; i < count; ++i) {
    xy.push_back(points[i].x);
    xy.push_back(points[i].y);
  }
  return xy;
}

// A polyline of the points in its group, one undo step.
bool AddLine(const Frame& f, const UT_Point* points, int count) {
  const std::vector<float> xy = Pairs(points, count);
  return f.Add([&](OB_Group* group) {
    OB_Object* object = nullptr;
    return AP_AddMarkupLine(f.window, xy.data(), count, 1, group, &object, nullptr, 0);
  });
}

// The projection of the window's use plane around (x, y), when it has one.
bool Projection(OB_Window* window, float x, float y, UT_Transform* out) {
  AP_WindowData* data = AP_GetWindowData(window);
  // Face 0 stands for no projection. It comes out when the window has no data or its circle mode
  // is not set, and `out` is then left alone.
  const int face = data && data->CircleModeSet ? AP_UsePlaneToFace(data->UsePlane) : 0;
  return face && OB_GetFaceProjection(face, x, y, 1, out);
}

}  // namespace

int ZXCMD_AddText(BshContext*, int argc, char** argv) {
  // With -interactive the text is typed at the chosen point; otherwise it comes from the arguments
  // or a prompt before the point is asked for.
  const bool typed = UT_TakeFlag("interactive", 1, &argc, argv) != 0;
  Frame f("ZXCMD_AddText", "text", &argc, argv);
  if (!f.window) return 0;
  int added = 0;
  // One element more than the limit leaves room for the ending zero.
  std::vector<char> text(kTextLimit + 1);
  do {
    UT_Point points[2] = {};
    if (!typed && AP_GetTextArg(f.window, text.data(), text.size(), "text", 1, "Enter Text",
                                "Enter Text", "TEXT_BLOCK", &argc, argv) != 1)
      break;
    if (f.Points(22, points, &argc, argv) < 1) break;
    UT_Transform m{};
    const bool projected = Projection(f.window, points[0].x, points[0].y, &m);
    if (typed) {
      // The buffer is shared by all rounds; without this the text of the previous entry would
      // still be in it when the editor opens.
      text[0] = '\0';
      if (!AP_EnterText(f.window, text.data(), kTextLimit, &points[0], -1, projected ? &m : nullptr))
        break;
    }
    // A null transform means plain, unprojected text, so `m` is passed on only when Projection
    // filled it.
    if (!f.Add([&](OB_Group* group) {
          return AP_AddMarkupText(f.window, text.data(), points[0].x, points[0].y, group,
                                  projected ? &m : nullptr);
        }))
      break;
    added = 1;
  } while (f.Again());
  return added;
}

int ZXCMD_AddRectangle(BshContext*, int argc, char** argv) {
  const bool parallelogram = UT_TakeFlag("parallelogram", 4, &argc, argv) != 0;
  Frame f("ZXCMD_AddRectangle", "rectangle", &argc, argv);
  if (!f.window) return 0;
  // Needs no null check: the Frame has already refused a window without data.
  AP_WindowData* data = AP_GetWindowData(f.window);
  const int face = data->CircleModeSet ? AP_UsePlaneToFace(data->UsePlane) : 0;
  // A parallelogram wins over the use plane. For example, -parallelogram with a face set gives
  // type 21, not 20.
  const int type = parallelogram ? 21 : face ? 20 : 18;
  int added = 0;
  do {
    // Larger than the two or three points asked for, as the parallelogram branch also uses p[3].
    UT_Point p[6] = {};
    const int n = f.Points(type, p, &argc, argv);
    if (n < (parallelogram ? 3 : 2)) break;
    UT_Point corners[5];
    if (parallelogram) {
      // Three points are given and the fourth corner is worked out into p[3], which the next line
      // reads.
      AP_ParallelogramCorner(p);
      corners[0] = p[0], corners[1] = p[1], corners[2] = p[2], corners[3] = p[3];
    } else if (face) {
      if (!AP_ProjectRectangle(&p[0], &p[1], face, corners)) break;
    } else {
      // The two points are opposite corners: (1,1) and (4,3) give (1,1), (1,3), (4,3), (4,1), in
      // order round the edge.
      corners[0] = {p[0].x, p[0].y};
      corners[1] = {p[0].x, p[1].y};
      corners[2] = {p[1].x, p[1].y};
      corners[3] = {p[1].x, p[0].y};
    }
    // Repeating the first corner closes the outline, hence five points for four sides.
    corners[4] = corners[0];
    if (!AddLine(f, corners, 5)) break;
    added = 1;
  } while (f.Again());
  return added;
}

int ZXCMD_AddPolyline(BshContext*, int argc, char** argv) {
  const bool sketch = UT_TakeFlag("sketch", 1, &argc, argv) != 0;
  const bool linear = UT_TakeFlag("linear", 1, &argc, argv) != 0;
  const bool outline = UT_TakeFlag("outline", 1, &argc, argv) != 0;
  Frame f("ZXCMD_AddPolyline", "polyline", &argc, argv);
  if (!f.window) return 0;
  // Sketch decides the prompt before outline does, but -outline still decides below how the points
  // are added.
  const int type = sketch ? 10 : outline ? 11 : 12;
  int added = 0;
  // Allocated once for all rounds and not cleared between them; `n` tells how many points belong
  // to the current entry.
  std::vector<UT_Point> points(10001);
  do {
    int n = f.Points(type, points.data(), &argc, argv);
    // Thinning lowers `n`, so it has to come before the test for two points. -linear changes the
    // last argument from 1 to 8 and has no effect without -sketch.
    if (sketch && n > 1) AP_ThinDevicePolyline(f.window, points.data(), &n, linear ? 8 : 1);
    if (n < 2) break;
    // Outlines go through the same Add as a plain polyline, so group handling and the clean-up
    // after a refusal are alike.
    const bool ok = outline ? f.Add([&](OB_Group* group) {
      return AP_AddOutlines(f.window, points.data(), n, 1, group);
    })
                            : AddLine(f, points.data(), n);
    if (!ok) break;
    added = 1;
  } while (f.Again());
  return added;
}

int ZXCMD_AddLine(BshContext*, int argc, char** argv) {
  Frame f("ZXCMD_AddLine", "line", &argc, argv);
  if (!f.window) return 0;
  int added = 0;
  do {
    UT_Point p[3] = {};
    const int n = f.Points(9, p, &argc, argv);
    // One point makes no line; this also ends the loop when the prompt is cancelled, as Points
    // then returns 0.
    if (n < 2) break;
    if (!AddLine(f, p, n)) break;
    added = 1;
  } while (f.Again());
  return added;
}

int ZXCMD_AddCircle(BshContext*, int argc, char** argv) {
  const bool cp = UT_TakeFlag("cp", 2, &argc, argv) != 0;
  // -cp wins: when it is given, -ppp is not even looked for.
  const bool ppp = !cp && UT_TakeFlag("ppp", 3, &argc, argv) != 0;
  Frame f("ZXCMD_AddCircle", "circle", &argc, argv);
  if (!f.window) return 0;
  AP_WindowData* data = AP_GetWindowData(f.window);
  // A circle is drawn as an ellipse on the use plane only outside the redline modes.
  const bool ellipse = data->CircleModeSet && data->CircleMode && !f.redline;
  const int type = cp ? (ellipse ? 29 : 6) : ppp ? (ellipse ? 31 : 7) : (ellipse ? 30 : 8);
  int added = 0;
  do {
    float radius = 0;
    // Only the form with a given radius asks for it, and does so before the centre. It must lie
    // between 0.0001 and 10000.
    if (!cp && !ppp &&
        AP_GetScalarArg(f.window, &radius, "radius", 1, 0.0001f, 10000, "Radius", "Circle Radius",
                        "ADD_CIRCLE_RADIUS", 0, &argc, argv) != 1)
      break;
    UT_Point p[4] = {};
    const int n = f.Points(type, p, &argc, argv);
    // Three points on the rim, a centre and a rim point, or a centre alone, depending on the form.
    if (n < (ppp ? 3 : cp ? 2 : 1)) break;
    bool ok = false;
    if (ellipse) {
      AP_FaceRecord face{1, AP_UsePlaneToFace(data->UsePlane)};
      // Starts from the given radius, which is 0 for the -cp and -ppp forms; the call below takes
      // both axes and the rotation by address.
      float a1 = radius, a2 = 0, rotation = 0;
      ok = AP_EllipseFromPromptPoints(p, type, &face, 0, &a1, &a2, &rotation) &&
           f.Add([&](OB_Group* group) {
             return AP_AddMarkupArc(f.window, a1, a2, rotation, p[0].x, p[0].y, nullptr, nullptr,
                                    group);
           });
    } else {
      // Right for the -cp and radius forms; the -ppp form replaces it with the centre it works
      // out.
      UT_Point centre = p[0];
      bool found = true;
      // For -cp the radius is the distance between the points: (0,0) and (3,4) give 5. Two equal
      // points give 0, which is refused below.
      if (ppp)
        found = AP_CircleThroughPoints(&p[0], &p[1], &p[2], &radius, &centre) != 0;
      else if (cp)
        radius = static_cast<float>(std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y));
      // Collinear points give no circle: nothing is added.
      ok = found && radius > 0 && f.Add([&](OB_Group* group) {
        return AP_AddMarkupCircle(f.window, radius, centre.x, centre.y, group);
      });
    }
    if (!ok) break;
    added = 1;
  } while (f.Again());
  return added;
}

int ZXCMD_AddCallout(BshContext*, int argc, char** argv) {
  const bool three = UT_TakeFlag("threepoint", 2, &argc, argv) != 0;
  const bool typed = UT_TakeFlag("interactive", 1, &argc, argv) != 0;
  Frame f("ZXCMD_AddCallout", "callout", &argc, argv);
  if (!f.window) return 0;
  int added = 0;
  std::vector<char> text(kTextLimit + 1);
  do {
    // Needs two letters here, where ZXCMD_AddText accepts one, because -t could also mean
    // -threepoint.
    if (!typed && AP_GetTextArg(f.window, text.data(), text.size(), "text", 2, "Enter Text",
                                "Enter Text", "TEXT_BLOCK", &argc, argv) != 1)
      break;
    UT_Point p[4] = {};
    int n = f.Points(three ? 1 : 2, p, &argc, argv);
    // A last point repeated on the spot is dropped: three points whose last two coincide count as
    // two, while two coinciding points leave one and end the command.
    if (n >= 2 && AP_LastPointsCoincide(f.window, p, n)) --n;
    if (n < 2) break;
    if (typed) {
      // Looks at the last segment alone: from x = 5 to x = 2 it runs left and picks 7. A vertical
      // segment counts as not leftwards and picks 1.
      const bool leftwards = p[n - 1].x < p[n - 2].x;
      text[0] = '\0';
      if (!AP_EnterText(f.window, text.data(), kTextLimit, &p[n - 1], leftwards ? 7 : 1, nullptr))
        break;
    }
    // Built after `n` is final, so that a dropped point does not reach the callout.
    const std::vector<float> xy = Pairs(p, n);
    if (!f.Add([&](OB_Group* group) {
          return AP_AddMarkupCallout(f.window, text.data(), xy.data(), n, group, nullptr);
        }))
      break;
    added = 1;
  } while (f.Again());
  return added;
}

// Collects the options in one record and applies them in a single call at the end. Returns 0 when
// neither an attribute nor -redline was accepted.
int RTCMD_SetObject(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!window || !data) {
    UT_Diagnostic("[RTCMD_SetObject] ***Can't get current target window***\n");
    return 0;
  }
  if (mode != AP_MODE_RUNTIME_REDLINE && mode != AP_MODE_AUTHOR && mode != AP_MODE_AUTHOR_REDLINE) {
    UT_Diagnostic("[RTCMD_SetObject] ***Target window must be an edit window***\n");
    return 0;
  }
  AP_ChangeObjectRecord r;
  AP_InitChangeObjectRecord(&r);
  // One buffer and one number serve all options, so a value must be copied into the record before
  // the next option is read.
  char word[256];
  float v = 0;
  auto text = [&](const char* name, int n) {
    return UT_GetOption("%s", name, n, word, sizeof word, &argc, argv) == 1;
  };
  // "nan" and "inf" can parse as numbers; they are refused here so that they do not become
  // defaults.
  auto real = [&](const char* name, int n) {
    return UT_GetOption("%f", name, n, &v, 0, &argc, argv) == 1 && std::isfinite(v);
  };
  // Set once a usable value has been stored; an ignored colour or a height of 0 leaves it false.
  bool given = false;
  // Colours come from the default sheet's table; unknown names are ignored.
  auto colour = [&](const char* name, int n) {
    OB_ColorEntry* entry = nullptr;
    // On success the colour name is still in `word`, which is what the callers copy; the entry
    // itself only proves that the name exists.
    return text(name, n) && OB_GetDefaultSheet() &&
           OB_FindColor(OB_GetDefaultSheet(), word, &entry) == 0 && entry;
  };
  // A value takes effect through its mask bit, so field and bit must be set together.
  if (real("textaspect", 5) && v > 0) r.text.expansion = v, r.textMask |= OB_TEXT_EXPANSION, given = true;
  if (real("textheight", 5) && v > 0) r.text.height = v, r.textMask |= OB_TEXT_HEIGHT, given = true;
  if (colour("textcolor", 5)) {
    std::snprintf(r.textColor, sizeof r.textColor, "%s", word);
    r.textMask |= OB_TEXT_COLOR, given = true;
  }
  if (text("textjustification", 5)) {
    // The place in this list is the anchor code, so the order must not change.
    static const char* const anchors[] = {"Top left",   "Center left",   "Bottom left",
                                          "Top center", "Center center", "Bottom center",
                                          "Top right",  "Center right",  "Bottom right"};
    for (int a = 0; a < 9; ++a) {
      if (strcasecmp(word, anchors[a]) != 0) continue;
      r.text.anchor = a;
      OB_AnchorToAlignment(a, &r.text.hAlign, &r.text.vAlign);
      r.textMask |= OB_TEXT_ANCHOR | OB_TEXT_HALIGN | OB_TEXT_VALIGN, given = true;
    }
  }
  if (real("textrotation", 5)) {
    // Brings the angle into 0 to 360, as fmod keeps the sign: -90 becomes 270, with base vector
    // (0,-1) and up vector (1,0).
    double d = std::fmod(double(v), 360.0);
    if (d < 0) d += 360.0;
    const double rad = d * 0.017453292519943295;
    r.text.baseVector[0] = float(std::cos(rad)), r.text.baseVector[1] = float(std::sin(rad));
    r.text.upVector[0] = float(-std::sin(rad)), r.text.upVector[1] = float(std::cos(rad));
    r.textMask |= OB_TEXT_VECTORS, given = true;
  }
  if (real("edgewidth", 5) && v > 0) r.line.lineWidth = v, r.lineMask |= OB_LINE_WIDTH, given = true;
  if (colour("edgecolor", 5)) {
    std::snprintf(r.lineColor, sizeof r.lineColor, "%s", word);
    r.lineMask |= OB_LINE_COLOR, given = true;
  }
  if (text("edgestyle", 5)) {
    AP_LineStyleName(&r.line, word, 1);
    r.lineMask |= OB_LINE_TYPE, given = true;
  }
  if (text("edgevisibility", 5)) {
    // The comparison is exact, and a word other than "on" turns the edge off.
    r.fill.edgeVisibility = std::strcmp(word, "on") == 0 ? 1 : 0;
    r.fillMask |= OB_FILL_EDGE_VISIBILITY, given = true;
  }
  if (colour("fillcolor", 5)) {
    std::snprintf(r.fillColor, sizeof r.fillColor, "%s", word);
    r.fillMask |= OB_FILL_COLOR, given = true;
  }
  if (text("fillpattern", 5)) {
    given = true;
    if (strcasecmp(word, "None") == 0) {
      // No fill also turns the edge on, so that the shape does not vanish.
      r.fill.interiorStyle = 0, r.fill.edgeVisibility = 1;
      r.fillMask |= OB_FILL_STYLE | OB_FILL_EDGE_VISIBILITY;
    } else if (strcasecmp(word, "Mask") == 0) {
      r.fill.interiorStyle = 7, r.fillMask |= OB_FILL_STYLE;
    } else if (strcasecmp(word, "Solid") == 0) {
      r.fill.interiorStyle = 2, r.fillMask |= OB_FILL_STYLE;
    } else if (strcasecmp(word, "Clear") == 0) {
      r.fill.interiorStyle = 5, r.fillMask |= OB_FILL_STYLE;
    } else {
      // Other words are taken as a pattern name, which needs both the style and the pattern bit.
      std::snprintf(r.patternName, sizeof r.patternName, "%s", word);
      r.fill.interiorStyle = 3, r.fillMask |= OB_FILL_STYLE | OB_FILL_PATTERN;
    }
  }
  if (text("name", 4)) {
    std::snprintf(r.name, sizeof r.name, "%s", word);
    given = true;
  }
  if (given) {
    AP_SetDefaultAttributes(&r);
    // Setting a default while in runtime redline mode brings the window back to author mode; the
    // other modes are kept.
    if (data->WindowMode == AP_MODE_RUNTIME_REDLINE) data->WindowMode = AP_MODE_AUTHOR;
    return 1;
  }
  // Reached only when no attribute was given. It turns author mode into runtime redline and also
  // succeeds, without a change, in the other two modes.
  if (UT_TakeFlag("redline", 4, &argc, argv)) {
    if (data->WindowMode == AP_MODE_AUTHOR) data->WindowMode = AP_MODE_RUNTIME_REDLINE;
    return 1;
  }
  return 0;
}
