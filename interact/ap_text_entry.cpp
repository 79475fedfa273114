// Text typed straight into the drawing: the text so far, with a caret, is
// shown as a temporary text object at the location and taken away again
// after each key or click.
#include "interact/ap_text_entry.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/ap_event.h"
#include "app/ap_markup.h"
#include "app/ap_records.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/ob_draw.h"
#include "foundation/ut_string.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_access.h"
#include "model/ob_attr.h"
#include "model/ob_create.h"
#include "model/ob_drawstate.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_transform.h"

namespace {

constexpr uint32_t kAllTextFields = 0x3FFFFF;

// Shows the text with its caret as a temporary object, waits for the next
// key or click, and takes the object away again, growing the damage box by
// its extent. The key, or -1 when nothing could be shown or nothing came.
int ShowAndWait(OB_Window* window, OB_Sheet* sheet, const char* buffer, const UT_Point& location,
                int anchor, const UT_Transform* transform, UT_Point* damageMin,
                UT_Point* damageMax) {
  OB_TextAttributes* attributes = nullptr;
  if (OB_GetTextAttributes(nullptr, &attributes, kAllTextFields) != 0 || attributes == nullptr)
    return -1;
  // Typed into a redline window, the text looks as the other redline
  // mark-up does: fresh defaults in the redline colour, at the default
  // sheet's text height.
  if (AP_IsRedlineMode(window)) {
    OB_TextAttributes* redline = nullptr;
    const bool made = OB_NewDefaultAttributes(nullptr, nullptr, &redline) == 0 && redline;
    if (made) {
      redline->height = attributes->height;
      redline->color = AP_GetRedlineColor();
    }
    OB_FreeTextAttributes(attributes, kAllTextFields, 1);
    if (!made) return -1;
    attributes = redline;
  }
  if (anchor != -1) OB_AnchorToAlignment(anchor, &attributes->hAlign, &attributes->vAlign);
  if (transform != nullptr) {
    float length = 1;
    OB_TransformDirection(attributes->upVector, &length, transform);
    OB_TransformDirection(attributes->baseVector, &length, transform);
  }
  char* shown = AP_TextWithCaret(buffer);
  UT_WChar* wide = nullptr;
  const bool widened = shown != nullptr && UT_ToWide(&wide, shown) == 1 && wide != nullptr;
  std::free(shown);
  OB_Object* object = nullptr;
  if (widened) {
    HV_TextObject text{};
    text.content.text = wide;
    text.content.location = OB_Point{location.x, location.y, 0};
    text.attributes = *attributes;
    if (OB_NewText(sheet, &text, &object) != 0) object = nullptr;
  }
  std::free(wide);
  OB_FreeTextAttributes(attributes, kAllTextFields, 1);
  if (object == nullptr) return -1;
  WSYS_RedrawObject(sheet, object, 0, 0, nullptr, nullptr);
  EVT_Event* event = WSYS_GetTextEntryEvent(AP_GetPromptContext(window));
  UT_Point low{}, high{};
  if (OB_GetObjectExtentInWindow(object, &low, &high) == 0) {
    AP_WindowData* data = AP_GetWindowData(window);
    if (data != nullptr && data->DrawingContext != nullptr)
      OB_ResetDrawingTransform(data->DrawingContext);
    WSYS_EraseArea(window, &low, &high);
    *damageMin = UT_Point{std::min(damageMin->x, low.x), std::min(damageMin->y, low.y)};
    *damageMax = UT_Point{std::max(damageMax->x, high.x), std::max(damageMax->y, high.y)};
  }
  OB_DeleteObject(object);
  if (event == nullptr) return -1;
  // A click inside the drawing (2) or outside it (1) comes as its code, a
  // key as its character.
  if (event->type == 1 || event->type == 2) return event->type;
  return event->character;
}

}  // namespace

int AP_EnterText(OB_Window* window, char* buffer, int maximum, const UT_Point* location, int anchor,
                 const UT_Transform* transform) {
  if (window == nullptr || AP_GetWindowData(window) == nullptr || buffer == nullptr ||
      maximum < 1 || location == nullptr)
    return 0;
  void* container = nullptr;
  OB_Sheet* sheet = nullptr;
  AP_GetTargetContainer(window, &container);
  if (container == nullptr || OB_GetObjectSheet(container, &sheet) != 0 || sheet == nullptr)
    return 0;
  AP_SetWindowCursor(window, 7);
  WSYS_SetPromptAreaText(window, "Enter text");
  constexpr float kFar = std::numeric_limits<float>::max();
  UT_Point damageMin{kFar, kFar}, damageMax{-kFar, -kFar};
  bool drawn = false;
  for (;;) {
    const int key =
        ShowAndWait(window, sheet, buffer, *location, anchor, transform, &damageMin, &damageMax);
    drawn = drawn || damageMin.x <= damageMax.x;
    // The buffer holds the maximum length and its end: the entry ends
    // when the text reaches it, and nothing is written past it.
    if (key < 0 || AP_TextEntryKey(buffer, static_cast<size_t>(maximum) + 1, key) != 0) break;
  }
  if (drawn) AP_RedrawWindow(window, 1, &damageMin, &damageMax, 0);
  AP_SetWindowCursor(window, 0);
  WSYS_SetPromptAreaText(window, nullptr);
  return buffer[0] != '\0' ? 1 : 0;
}
