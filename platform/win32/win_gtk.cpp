// The GTK 3 backend of the USER subset.
#include "platform/win32/win_gtk.h"

#include <gdk/gdkkeysyms.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// Puts the top-level windows of the USER subset on the display as GTK windows, each with a drawing
// area and, when it has a menu, a menu bar. Child windows get no widgets: their back buffers are
// painted over their parent's, and mouse events reach them by hit testing. The user layer calls in
// through the kGtk table once WinUseGtkBackend has set it; GTK signals travel back as injected
// input, moves and posted messages. A GtkRecord hangs on the window's backend_data from Created to
// Destroyed, and widgets carry the HWND, not a pointer, so that handlers look the window up
// afresh.
struct GtkRecord {
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menu_bar = nullptr;
  GtkWidget* area = nullptr;
  bool in_resize = false;
  // The window inside this top-level that had the keyboard when the
  // top-level lost it: it gets it back when the top-level is focused again.
  HWND last_focus = nullptr;
};

// Null for a null window and for one without a record, as child windows and the desktop are.
// Callers lean on this to chain Record(Find(h)) and to tell a top-level from a child.
GtkRecord* Record(const Window* w) {
  return w != nullptr ? static_cast<GtkRecord*>(w->backend_data) : nullptr;
}

// Climbs the parent links to the window that has none; null in gives null out, so the result of
// Find can be passed straight in.
Window* TopLevel(Window* w) {
  while (w != nullptr && w->parent != nullptr) w = w->parent;
  return w;
}

// Reads back what SetData stored on the widget; a widget that was never given a handle yields
// null.
HWND HandleOf(GtkWidget* widget) {
  return static_cast<HWND>(g_object_get_data(G_OBJECT(widget), "pw-hwnd"));
}

// Draws a window's back buffer and then its shown children at their places.
void Paint(cairo_t* cr, Window* w, int x, int y) {
  // A window without a back buffer paints nothing itself, but its children below are still drawn.
  if (w->back_buffer && w->width > 0 && w->height > 0) {
    gdi::Bitmap& b = *w->back_buffer;
    // The surface borrows the bitmap's memory and copies nothing, so it must be gone before the
    // buffer can be freed or replaced. The bitmap counts its stride in pixels and cairo wants
    // bytes, hence the factor of 4: a stride of 100 pixels is 400 bytes.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(b.Row(0)), CAIRO_FORMAT_RGB24, b.width, b.height,
        static_cast<int>(b.stride * 4));
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
    cairo_surface_destroy(s);
  }
  // Later children paint over earlier ones. Under searches the same list backwards, so the child
  // seen on top is also the one that gets the mouse; change both orders together. Offsets add up
  // on the way down: a child at 10,5 inside one at 30,20 lands at 40,25.
  for (Window* c : w->children) {
    if (c->style & WS_VISIBLE) Paint(cr, c, x + c->x, y + c->y);
  }
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  Window* w = Find(HandleOf(widget));
  if (w != nullptr) Paint(cr, w, 0, 0);
  return TRUE;
}

// The deepest shown child under a client point of the top-level window.
Window* Under(Window* w, int& x, int& y) {
  // Each round goes down one level and turns x and y into the coordinates of the child it enters.
  // With the point 50,40 and a child at 30,20 of size 100 by 50, the child is entered and the
  // point becomes 20,20. The search ends when no child of the current window holds the point.
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      Window* c = *it;
      // Hidden and disabled children are passed over, so the point falls to a sibling beneath them
      // or to the parent. The right and bottom edges are outside: a child at 30 of width 100 holds
      // 30 to 129.
      if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && x >= c->x && y >= c->y &&
          x < c->x + c->width && y < c->y + c->height) {
        x -= c->x;
        y -= c->y;
        w = c;
        deeper = true;
        // The iterator belongs to the list of the window just left, so the inner loop must end
        // before the new window's children are searched.
        break;
      }
    }
  }
  return w;
}

WPARAM KeyFlags(guint state) {
  WPARAM k = 0;
  if (state & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) k |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) k |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) k |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) k |= MK_CONTROL;
  return k;
}

// Finds the window under the pointer and hands it the message in its own client coordinates, since
// Under rewrites x and y. When no child is hit, the top-level itself is the target and the point
// stays as it was.
void PostMouse(GtkWidget* widget, UINT message, double ex, double ey, WPARAM keys) {
  Window* top = Find(HandleOf(widget));
  if (top == nullptr) return;
  int x = static_cast<int>(ex), y = static_cast<int>(ey);
  Window* target = Under(top, x, y);
  WinInjectMouse(Handle(target), message, x, y, keys);
}

// The time of the last button event on a window: a menu the click opens
// takes it as its trigger's, so that the click's own release does not
// dismiss the menu.
guint32 g_last_button_time = GDK_CURRENT_TIME;

gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
  // Noted before the events are sorted out below, so buttons other than the first three also
  // update the time TrackPopup uses.
  g_last_button_time = e->time;
  static const UINT kDown[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static const UINT kUp[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  static const UINT kDouble[] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  static const WPARAM kFlag[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
  if (e->button < 1 || e->button > 3) return FALSE;
  // GDK numbers the left, middle and right buttons 1, 2 and 3, which makes them indexes 0 to 2 of
  // the tables above.
  int b = static_cast<int>(e->button) - 1;
  WPARAM keys = KeyFlags(e->state);
  UINT message;
  if (e->type == GDK_BUTTON_PRESS) {
    message = kDown[b];
    // GDK reports the state from just before the event, so a press does not yet show its own
    // button. It is added here, and for a release it is taken away below, to give the state after
    // the event as Windows messages do.
    keys |= kFlag[b];
    // Brings GTK's own keyboard focus to the drawing area, which Created made focusable for this.
    gtk_widget_grab_focus(widget);
  } else if (e->type == GDK_2BUTTON_PRESS) {
    message = kDouble[b];
    keys |= kFlag[b];
  } else if (e->type == GDK_BUTTON_RELEASE) {
    message = kUp[b];
    keys &= ~kFlag[b];
  } else {
    return FALSE;
  }
  PostMouse(widget, message, e->x, e->y, keys);
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer) {
  PostMouse(widget, WM_MOUSEMOVE, e->x, e->y, KeyFlags(e->state));
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer) {
  int delta = e->direction == GDK_SCROLL_UP ? 120 : e->direction == GDK_SCROLL_DOWN ? -120 : 0;
  // Sideways and smooth scroll events have no step up or down and are left to GTK.
  if (delta == 0) return FALSE;
  // The wheel step sits in the high word as a signed 16-bit number with the key flags in the low
  // word. The cast to uint16_t keeps the sign bits of a negative step inside that word: -120
  // becomes 0xFF88, which gives 0xFF880000 before the flags are added.
  WPARAM keys = KeyFlags(e->state) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  PostMouse(widget, WM_MOUSEWHEEL, e->x, e->y, keys);
  return TRUE;
}

// The virtual key of a GDK key value, 0 for none.
UINT VirtualKey(guint keyval) {
  // Virtual keys name keys and not characters, so both cases of a letter give the upper-case code:
  // GDK_KEY_a and GDK_KEY_A both give 'A'. The digit, keypad and function key ranges run in step
  // on both sides, so an offset is enough: GDK_KEY_F5 is VK_F1 + 4.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
  struct Pair {
    guint keyval;
    UINT vk;
  };
  // The keys that follow no common offset. Several key values may share one virtual key, as plus
  // and equal do, or Return and the keypad's Enter.
  static const Pair kKeys[] = {
      {GDK_KEY_BackSpace, VK_BACK},
      {GDK_KEY_Tab, VK_TAB},
      {GDK_KEY_Return, VK_RETURN},
      {GDK_KEY_KP_Enter, VK_RETURN},
      {GDK_KEY_Escape, VK_ESCAPE},
      {GDK_KEY_space, VK_SPACE},
      {GDK_KEY_Page_Up, VK_PRIOR},
      {GDK_KEY_Page_Down, VK_NEXT},
      {GDK_KEY_End, VK_END},
      {GDK_KEY_Home, VK_HOME},
      {GDK_KEY_Left, VK_LEFT},
      {GDK_KEY_Up, VK_UP},
      {GDK_KEY_Right, VK_RIGHT},
      {GDK_KEY_Down, VK_DOWN},
      {GDK_KEY_Insert, VK_INSERT},
      {GDK_KEY_Delete, VK_DELETE},
      {GDK_KEY_Shift_L, VK_SHIFT},
      {GDK_KEY_Shift_R, VK_SHIFT},
      {GDK_KEY_Control_L, VK_LCONTROL},
      {GDK_KEY_Control_R, VK_RCONTROL},
      {GDK_KEY_Alt_L, VK_LMENU},
      {GDK_KEY_Alt_R, VK_RMENU},
      {GDK_KEY_Caps_Lock, VK_CAPITAL},
      {GDK_KEY_Pause, VK_PAUSE},
      {GDK_KEY_Num_Lock, VK_NUMLOCK},
      {GDK_KEY_Scroll_Lock, VK_SCROLL},
      {GDK_KEY_KP_Multiply, VK_MULTIPLY},
      {GDK_KEY_KP_Add, VK_ADD},
      {GDK_KEY_KP_Subtract, VK_SUBTRACT},
      {GDK_KEY_KP_Decimal, VK_DECIMAL},
      {GDK_KEY_KP_Divide, VK_DIVIDE},
      {GDK_KEY_period, VK_OEM_PERIOD},
      {GDK_KEY_Help, 0x2F},
      {GDK_KEY_Clear, VK_CLEAR},
      {GDK_KEY_comma, 0xBC},
      {GDK_KEY_minus, 0xBD},
      {GDK_KEY_plus, 0xBB},
      {GDK_KEY_equal, 0xBB},
      {GDK_KEY_slash, 0xBF},
      {GDK_KEY_semicolon, 0xBA},
      {GDK_KEY_apostrophe, 0xDE},
      {GDK_KEY_bracketleft, 0xDB},
      {GDK_KEY_bracketright, 0xDD},
      {GDK_KEY_backslash, 0xDC},
      {GDK_KEY_grave, 0xC0},
  };
  for (const Pair& p : kKeys) {
    if (p.keyval == keyval) return p.vk;
  }
  return 0;
}

// The keyboard to the top-level window `h` when it is elsewhere: as a
// reactivated window does, to the child that had it when the top-level lost
// it (a pointer that left the window and came back moves the display's
// focus out and in again), else to the top-level itself.
void FocusTopLevel(HWND h) {
  Window* top = Find(h);
  // When the focus is already somewhere inside this top-level it is left alone; otherwise every
  // key press would pull it from the child to the top-level.
  if (top == nullptr || (GetFocus() != nullptr && TopLevel(Find(GetFocus())) == top)) return;
  GtkRecord* r = Record(top);
  HWND back = r != nullptr ? r->last_focus : nullptr;
  // The remembered window may have been destroyed or moved to another top-level since the focus
  // was lost, so it is looked up and checked again before it is used.
  SetFocus(back != nullptr && Find(back) != nullptr && TopLevel(Find(back)) == top ? back : h);
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer) {
  UINT vk = VirtualKey(e->keyval);
  // A key without a virtual key is left to GTK and does not move the focus.
  if (vk == 0) return FALSE;
  // The injected key carries no window, so the focus has to be inside this top-level before it is
  // sent.
  FocusTopLevel(HandleOf(widget));
  WinInjectKey(vk, e->type == GDK_KEY_PRESS);
  return TRUE;
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Posted rather than sent, so the window procedure runs from the message queue and not inside
  // GTK's handler. Returning TRUE then keeps GTK from destroying the window itself.
  PostMessageA(HandleOf(widget), WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;  // the window procedure decides
}

gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer) {
  FocusTopLevel(HandleOf(widget));
  return FALSE;
}

gboolean OnFocusOut(GtkWidget* widget, GdkEvent*, gpointer) {
  HWND h = HandleOf(widget);
  // When another of our windows has become active already, the focus is no longer this window's to
  // give up and nothing is cleared.
  if (InputState().active == h) {
    Window* top = Find(h);
    HWND focus = GetFocus();
    // The focus has to be noted before SetFocus(nullptr) below clears it. A focus outside this
    // top-level is stored as null, and FocusTopLevel then falls back to the top-level itself.
    if (GtkRecord* r = Record(top))
      r->last_focus = focus != nullptr && Find(focus) != nullptr && TopLevel(Find(focus)) == top
                          ? focus
                          : nullptr;
    SetFocus(nullptr);
    Activate(nullptr);
  }
  return FALSE;
}

void OnSizeAllocate(GtkWidget* widget, GdkRectangle* area, gpointer) {
  Window* w = Find(HandleOf(widget));
  GtkRecord* r = Record(w);
  // The in_resize mark means a MoveWindow from this handler is still running; a nested allocation
  // is ignored.
  if (w == nullptr || r == nullptr || r->in_resize) return;
  if (area->width != w->width || area->height != w->height) {
    // GTK has already given the area its new size. While the mark is set, Resized only redraws;
    // without it, the move would ask GTK for another resize in answer to its own.
    r->in_resize = true;
    MoveWindow(Handle(w), w->x, w->y, area->width, area->height, TRUE);
    // The move can run the window's own code, which may destroy the window and with it the record.
    // The mark is cleared only if the handle still leads to the same record; otherwise r must not
    // be touched.
    if (Record(Find(HandleOf(widget))) == r) r->in_resize = false;
  }
}

void SetData(GtkWidget* widget, HWND h) {
  g_object_set_data(G_OBJECT(widget), "pw-hwnd", h);
}

void Created(HWND h) {
  Window* w = Find(h);
  // Children are drawn by their top level; the desktop is the screen itself.
  if (w == nullptr || w->parent != nullptr || w->cls->name == "#32769") return;
  auto* r = new GtkRecord;
  w->backend_data = r;
  // Dialogs are windows of their own that take the keyboard; other pop-ups
  // (the user tip) stay outside the window manager's care.
  const bool dialog = w->cls->name == "#32770";
  r->window =
      gtk_window_new((w->style & WS_POPUP) && !dialog ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  if (dialog) gtk_window_set_type_hint(GTK_WINDOW(r->window), GDK_WINDOW_TYPE_HINT_DIALOG);
  r->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  r->area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(r->area, TRUE);
  // The window's size is where it starts, not its least: the user may make
  // it smaller.
  gtk_widget_set_size_request(r->area, 1, 1);
  gtk_window_set_default_size(GTK_WINDOW(r->window), std::max(1, w->width), std::max(1, w->height));
  gtk_widget_add_events(r->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  gtk_box_pack_end(GTK_BOX(r->box), r->area, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(r->window), r->box);
  // Both widgets need the handle: keys, focus and closing are signalled on the window, drawing,
  // mouse and size on the area.
  SetData(r->window, h);
  SetData(r->area, h);
  gtk_window_set_title(GTK_WINDOW(r->window), w->title.c_str());
  gtk_window_move(GTK_WINDOW(r->window), w->x, w->y);
  g_signal_connect(r->area, "draw", G_CALLBACK(OnDraw), nullptr);
  g_signal_connect(r->area, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(r->area, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(r->area, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(r->area, "scroll-event", G_CALLBACK(OnScroll), nullptr);
  g_signal_connect(r->area, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
  // Keys are caught on the window, so they arrive whichever widget inside it has GTK's focus.
  g_signal_connect(r->window, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(r->window, "key-release-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(r->window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(r->window, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
  g_signal_connect(r->window, "focus-out-event", G_CALLBACK(OnFocusOut), nullptr);
  // Shows only the contents. The window itself stays hidden until the style has WS_VISIBLE, here
  // or later in Changed.
  gtk_widget_show_all(r->box);
  if (w->style & WS_VISIBLE) gtk_widget_show(r->window);
}

void Redraw(HWND h) {
  // Children have no widget to redraw, so the whole drawing area of their top-level is queued, and
  // OnDraw paints the tree again.
  GtkRecord* r = Record(TopLevel(Find(h)));
  if (r != nullptr) gtk_widget_queue_draw(r->area);
}

void Resized(HWND h) {
  Window* w = Find(h);
  GtkRecord* r = Record(w);
  if (r != nullptr && !r->in_resize) {
    int bar = 0;
    if (r->menu_bar != nullptr && gtk_widget_get_visible(r->menu_bar)) {
      gtk_widget_get_preferred_height(r->menu_bar, &bar, nullptr);
    }
    // The window's height is that of the client area, and the GTK window must hold the menu bar as
    // well. A client height of 300 with a bar of 25 asks for 325, which leaves the area its 300.
    // GTK takes no size below 1, hence the lower bounds.
    gtk_window_resize(GTK_WINDOW(r->window), std::max(1, w->width), std::max(1, w->height + bar));
  }
  Redraw(h);
}

void Destroyed(HWND h) {
  Window* w = Find(h);
  GtkRecord* r = Record(w);
  if (r == nullptr) {
    // A child without a record leaves a hole in its parent's picture, so the top-level is drawn
    // again.
    if (w != nullptr && w->parent != nullptr) Redraw(Handle(w->parent));
    return;
  }
  // Unhooked before the widgets go, so that signals raised while GTK destroys them find no record
  // and cannot reach the one about to be deleted.
  w->backend_data = nullptr;
  gtk_widget_destroy(r->window);
  delete r;
}

void Changed(HWND h) {
  Window* w = Find(h);
  GtkRecord* r = Record(w);
  // A child's change of text, style or place shows only in the drawing of its top-level.
  if (r == nullptr) {
    Redraw(h);
    return;
  }
  gtk_window_set_title(GTK_WINDOW(r->window), w->title.c_str());
  gtk_widget_set_sensitive(r->window, !(w->style & WS_DISABLED));
  // Hidden wins over minimized: a window without WS_VISIBLE is hidden whatever else its style
  // says. Only a shown, unminimized window is moved to its place and brought back from its icon.
  if (!(w->style & WS_VISIBLE)) {
    gtk_widget_hide(r->window);
  } else if (w->style & WS_MINIMIZE) {
    gtk_window_iconify(GTK_WINDOW(r->window));
  } else {
    gtk_window_move(GTK_WINDOW(r->window), w->x, w->y);
    gtk_widget_show(r->window);
    gtk_window_deiconify(GTK_WINDOW(r->window));
  }
  Redraw(h);
}

void Pump() {
  // Runs what is ready without blocking and stops at the first round that dispatched nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

gboolean Fired(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean FdFired(gint, GIOCondition, gpointer flag) {
  return Fired(flag);
}

void Wait(const int* fds, int count, int timeout_ms) {
  // Blocks until something is dispatched: a watched descriptor, the timer, or any GTK event. A
  // negative timeout adds no timer, so the wait has no time limit.
  std::vector<guint> sources;
  bool fired = false;
  for (int i = 0; i < count; ++i) {
    sources.push_back(g_unix_fd_add(
        fds[i], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), FdFired, &fired));
  }
  if (timeout_ms >= 0)
    sources.push_back(g_timeout_add(static_cast<guint>(timeout_ms), Fired, &fired));
  // Adding and removing the descriptors' sources wakes the context; an
  // iteration that only took that wake-up dispatched nothing and waits
  // again, else every wait with sockets watched would return at once.
  while (!g_main_context_iteration(nullptr, TRUE)) {
  }
  for (guint id : sources) {
    // A source that fired has removed itself already, and removing it by id again would draw a
    // warning from GLib. Looking it up first leaves only the ones still attached to destroy. They
    // must all be gone before returning, as they point at the local flag.
    if (GSource* s = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(s);
  }
}

// Turns a system cursor's number into a CSS cursor name, the form gdk_cursor_new_from_name takes.
// Numbers not listed get the plain arrow.
const char* CursorName(int system_id) {
  switch (system_id) {
    case 32513:
      return "text";
    case 32514:
      return "wait";
    case 32515:
      return "crosshair";
    case 32646:
      return "move";
    case 32648:
      return "not-allowed";
    case 32649:
      return "pointer";
    case 32650:
      return "progress";
    case 32644:
      return "ew-resize";
    case 32645:
      return "ns-resize";
    default:
      return "default";
  }
}

void SetCursorShape(HCURSOR cursor) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  GdkCursor* shape = nullptr;
  WinCursorImage image{};
  // No cursor, or one the display cannot show, is the arrow: the pointer
  // never vanishes over a window.
  if (cursor != nullptr && WinGetCursorImage(cursor, &image)) {
    if (image.system_id != 0) {
      shape = gdk_cursor_new_from_name(display, CursorName(image.system_id));
    } else {
      // A drawn cursor is copied pixel by pixel, since the source packs alpha, red, green and blue
      // into one word from the top byte down and a pixbuf wants the bytes red, green, blue, alpha.
      // The word 0x80FF2010 becomes FF, 20, 10, 80. Rows are reached through the rowstride because
      // GdkPixbuf may pad them.
      GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
      int stride = gdk_pixbuf_get_rowstride(pixbuf);
      guchar* out = gdk_pixbuf_get_pixels(pixbuf);
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          uint32_t p = image.pixels[y * image.width + x];
          guchar* q = out + y * stride + x * 4;
          q[0] = (p >> 16) & 0xFF;
          q[1] = (p >> 8) & 0xFF;
          q[2] = p & 0xFF;
          q[3] = (p >> 24) & 0xFF;
        }
      }
      shape = gdk_cursor_new_from_pixbuf(display, pixbuf, image.hot_x, image.hot_y);
      g_object_unref(pixbuf);
    }
  }
  if (shape == nullptr) shape = gdk_cursor_new_from_name(display, "default");
  for (Window* w : AllWindows()) {
    GtkRecord* r = Record(w);
    // An area has a GdkWindow only once it is realized, so others are skipped. GDK keeps its own
    // reference to the cursor, which is why ours can be dropped after the loop.
    if (r != nullptr && gtk_widget_get_window(r->area) != nullptr) {
      gdk_window_set_cursor(gtk_widget_get_window(r->area), shape);
    }
  }
  if (shape != nullptr) g_object_unref(shape);
}

// Moves the display's pointer to a screen point of ours: over the shown
// top-level window that holds it, at the same place of its drawing area,
// and tells that window of the move at once, as the display's own motion
// event will again.
void WarpPointer(int x, int y) {
  for (Window* w : AllWindows()) {
    GtkRecord* r = Record(w);
    if (r == nullptr || w->parent != nullptr || !(w->style & WS_VISIBLE)) continue;
    GdkWindow* area = gtk_widget_get_window(r->area);
    if (area == nullptr || !gtk_widget_get_mapped(r->area)) continue;
    const POINT origin = ScreenOrigin(w);
    int cx = x - origin.x, cy = y - origin.y;
    if (cx < 0 || cy < 0 || cx >= w->width || cy >= w->height) continue;
    // Our screen coordinates and the display's can differ, by a frame or a menu bar for instance,
    // so the place is carried over relative to the drawing area. With our window at 100,50 the
    // point 130,70 is 30,20 inside it; if the display has the area at 104,90, the pointer goes to
    // 134,110.
    int rx = 0, ry = 0;
    gdk_window_get_origin(area, &rx, &ry);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(area));
    gdk_device_warp(gdk_seat_get_pointer(seat), gdk_window_get_screen(area), rx + cx, ry + cy);
    // Comes after the warp because Under changes cx and cy into the target child's coordinates.
    Window* target = Under(w, cx, cy);
    WinInjectMouse(Handle(target), WM_MOUSEMOVE, cx, cy, 0);
    return;
  }
}

// "&File" becomes "_File"; "&&" a plain "&"; "_" is doubled.
std::string Mnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The doubled sign has to be tested first, or "&&" would turn into two mnemonic marks. "Save
    // &As" followed by a tab and a shortcut comes out as "Save _As".
    if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else if (c == '\t') {
      break;  // accelerator texts are not shown
    } else {
      out += c;
    }
  }
  return out;
}

void OnItemActivate(GtkMenuItem* item, gpointer) {
  if (GTK_IS_CHECK_MENU_ITEM(item) && g_object_get_data(G_OBJECT(item), "pw-setting") != nullptr) {
    return;  // the state was being set, not chosen
  }
  auto* chosen = static_cast<UINT*>(g_object_get_data(G_OBJECT(item), "pw-chosen"));
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "pw-id"));
  if (chosen != nullptr) {
    *chosen = id;
  } else {
    // Posted, so the command is handled after GTK has finished with the click; its handler may
    // well rebuild the very menu bar the item belongs to.
    PostMessageA(HandleOf(GTK_WIDGET(item)), WM_COMMAND, id, 0);
  }
}

// Fills a GTK menu shell from a menu tree; items post WM_COMMAND to the
// window, or with `chosen` note the id there (pop-up menus).
void Fill(GtkMenuShell* shell, HMENU menu, HWND owner, UINT* chosen) {
  // Calls itself for sub-menus with the same owner and `chosen`, so an item reports alike at any
  // depth. The items keep the `chosen` pointer, which therefore has to outlive the menu;
  // TrackPopup destroys its menu before it returns.
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Without the mask below, the count of a sub-menu could be read as flags: 8 items give 0x0800
    // in the high byte, which is MF_SEPARATOR, and the whole sub-menu would appear as a line.
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // A sub-menu's state carries its item count in the high byte.
    if (GetSubMenu(menu, i) != nullptr) state &= 0xFF;
    GtkWidget* item;
    if (state & MF_SEPARATOR) {
      item = gtk_separator_menu_item_new();
    } else {
      char text[256];
      GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::string label = Mnemonic(text);
      if (state & MF_CHECKED) {
        item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
        g_object_set_data(G_OBJECT(item), "pw-setting", GINT_TO_POINTER(1));
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_object_set_data(G_OBJECT(item), "pw-setting", nullptr);
      } else {
        item = gtk_menu_item_new_with_mnemonic(label.c_str());
      }
      // GTK has one inactive state, so grayed and disabled items look the same and neither can be
      // chosen.
      gtk_widget_set_sensitive(item, !(state & (MF_GRAYED | MF_DISABLED)));
      if (HMENU sub = GetSubMenu(menu, i)) {
        GtkWidget* submenu = gtk_menu_new();
        Fill(GTK_MENU_SHELL(submenu), sub, owner, chosen);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      } else {
        SetData(item, owner);
        g_object_set_data(G_OBJECT(item), "pw-id", GUINT_TO_POINTER(GetMenuItemID(menu, i)));
        g_object_set_data(G_OBJECT(item), "pw-chosen", chosen);
        g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), nullptr);
      }
    }
    gtk_menu_shell_append(shell, item);
  }
}

void MenuBar(HWND h) {
  Window* w = Find(h);
  GtkRecord* r = Record(w);
  if (r == nullptr) return;
  // The bar is rebuilt whole at each change. The field is cleared at once, so a window whose menu
  // was taken away is not left with a pointer to a destroyed widget.
  if (r->menu_bar != nullptr) gtk_widget_destroy(r->menu_bar);
  r->menu_bar = nullptr;
  HMENU menu = GetMenu(h);
  if (menu == nullptr) return;
  r->menu_bar = gtk_menu_bar_new();
  Fill(GTK_MENU_SHELL(r->menu_bar), menu, h, nullptr);
  gtk_box_pack_start(GTK_BOX(r->box), r->menu_bar, FALSE, FALSE, 0);
  gtk_widget_show_all(r->menu_bar);
  Resized(h);  // the bar comes above the client area, which keeps its size
}

void OnDeactivate(GtkMenuShell*, gpointer done) {
  *static_cast<bool*>(done) = true;
}

void OnShown(GtkWidget*, gpointer shown) {
  *static_cast<bool*>(shown) = true;
}

// Opens the menu at the screen point over the owner's window, with no
// triggering event needed (the click that asked for it was posted and
// dispatched before): 1 with the chosen id, 0 dismissed. A menu the
// toolkit could not open (no pointer grab) counts as dismissed at once.
int TrackPopup(HMENU menu, int x, int y, HWND owner, UINT* chosen) {
  Window* top = TopLevel(Find(owner));
  GtkRecord* r = Record(top);
  // A menu needs a mapped window to be placed over; without one nothing is opened and `chosen` is
  // not written.
  if (r == nullptr || !gtk_widget_get_mapped(r->area)) return 0;
  *chosen = 0;
  GtkWidget* popup = gtk_menu_new();
  Fill(GTK_MENU_SHELL(popup), menu, owner, chosen);
  gtk_widget_show_all(popup);
  bool done = false, shown = false;
  g_signal_connect(popup, "deactivate", G_CALLBACK(OnDeactivate), &done);
  g_signal_connect(popup, "map", G_CALLBACK(OnShown), &shown);
  // A press of the pointer at the point stands in for the trigger: it
  // places the menu and names the device whose grab the menu takes.
  POINT origin = ScreenOrigin(top);
  GdkWindow* area = gtk_widget_get_window(r->area);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event must be given one of its
  // own.
  trigger->button.window = GDK_WINDOW(g_object_ref(area));
  trigger->button.send_event = TRUE;
  trigger->button.time = g_last_button_time;
  // Event coordinates are relative to the drawing area, while the caller gives a screen point.
  trigger->button.x = x - origin.x;
  trigger->button.y = y - origin.y;
  trigger->button.button = 3;
  gdk_event_set_device(
      trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(area))));
  // The toolkit hides a menu whose grab fails (another grab still ending,
  // as the click's own can be): it is asked again a few times before the
  // menu counts as dismissed.
  for (int attempt = 0; attempt < 25; ++attempt) {
    if (attempt > 0) g_usleep(20000);
    // A failed try may raise "deactivate" and set the flag, which would end the wait of a later,
    // successful try at once. When all tries fail, the last one leaves it true and the wait below
    // is skipped.
    done = false;
    gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger);
    Pump();
    if (shown || gtk_widget_get_visible(popup)) break;
    done = true;
  }
  gdk_event_free(trigger);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  Pump();  // the chosen item's "activate" follows the deactivation
  // Also ends the items' and signals' hold on `chosen`, `done` and `shown`. If no item was
  // activated, `chosen` still holds the 0 set at the start.
  gtk_widget_destroy(popup);
  return 1;
}

GtkWindow* ParentOf(HWND owner) {
  GtkRecord* r = Record(TopLevel(Find(owner)));
  return r != nullptr ? GTK_WINDOW(r->window) : nullptr;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  GtkMessageType kind = GTK_MESSAGE_OTHER;
  // The type packs three choices into separate digits: the buttons in the lowest, the icon in the
  // next and the default button in the third.
  switch (type & 0xF0) {
    case MB_ICONERROR:
      kind = GTK_MESSAGE_ERROR;
      break;
    case MB_ICONQUESTION:
      kind = GTK_MESSAGE_QUESTION;
      break;
    case MB_ICONWARNING:
      kind = GTK_MESSAGE_WARNING;
      break;
    case MB_ICONINFORMATION:
      kind = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  // The text goes through "%s" so that a percent sign in it is shown and not taken as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(ParentOf(owner), GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  struct Button {
    const char* label;
    int id;
  };
  std::vector<Button> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL:
      buttons = {{"_OK", IDOK}, {"_Cancel", IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}};
      break;
    case MB_YESNO:
      buttons = {{"_Yes", IDYES}, {"_No", IDNO}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}};
      break;
    default:
      buttons = {{"_OK", IDOK}};
      break;
  }
  for (const Button& b : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.id);
  // The default button is clamped to those present: MB_YESNO with MB_DEFBUTTON3 asks for index 2
  // and gets 1, the No button.
  size_t def = std::min<size_t>((type >> 8) & 0xF, buttons.size() - 1);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[def].id);
  int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  Pump();
  // The buttons answer with their own positive ids, while GTK's own responses, such as the one for
  // a closed window, are negative.
  if (answer < 0) {  // closed: Cancel when offered, else the default
    bool cancel = false;
    for (const Button& b : buttons) cancel = cancel || b.id == IDCANCEL;
    answer = cancel ? IDCANCEL : buttons[def].id;
  }
  return answer;
}

// A file kind's pattern matches names in either case ("*.cgm" shows
// "A.CGM"): each letter becomes a class of its two cases.
std::string Caseless(const std::string& pattern) {
  // A pattern that has classes already is left as it is, since putting classes inside its brackets
  // would change what it matches.
  if (pattern.find('[') != std::string::npos) return pattern;  // classes of its own
  std::string out;
  for (char c : pattern) {
    const auto u = static_cast<unsigned char>(c);
    // "*.cgm" becomes "*.[cC][gG][mM]". The cast to unsigned char is needed because isalpha is
    // undefined for negative values, which plain char can hold.
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void FolderChanged(GtkFileChooser* chooser, gpointer data) {
  const auto* events = static_cast<const WinFileDialogEvents*>(data);
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  // The chooser may have no current folder to name, and then nothing is reported. The string is
  // freed after the call, so the receiver has to copy what it wants to keep.
  if (folder != nullptr && events->folder_changed != nullptr) {
    events->folder_changed(events->data, folder);
  }
  g_free(folder);
}

int FileDialog(HWND owner, BOOL save, const char* title, const char* filters, DWORD* filter_index,
               const char* folder, const char* initial, char* path, size_t path_size,
               const WinFileDialogEvents* events) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title != nullptr ? title : (save ? "Save" : "Open"), ParentOf(owner),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  std::vector<GtkFileFilter*> list;
  // The filters are pairs of a name and its patterns, each ended by a NUL, with an empty string to
  // close the list. "Drawings", "*.cgm;*.wmf" and the empty string make one filter with two
  // patterns. A name with no patterns after it ends the list.
  for (const char* p = filters; p != nullptr && *p != '\0';) {
    const char* name = p;
    p += std::strlen(p) + 1;
    if (*p == '\0') break;
    std::string patterns = p;
    p += std::strlen(p) + 1;
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, name);
    for (size_t start = 0; start <= patterns.size();) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string one = patterns.substr(start, end - start);
      if (!one.empty()) gtk_file_filter_add_pattern(f, Caseless(one).c_str());
      start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, f);
    // The chooser owns the filter; the list only borrows it, to find its position again, and is of
    // no use once the dialog is destroyed.
    list.push_back(f);
  }
  // The index counts from 1, so 1 picks list[0]. Zero or a number past the end leaves the choice
  // to GTK.
  if (*filter_index >= 1 && *filter_index <= list.size()) {
    gtk_file_chooser_set_filter(chooser, list[*filter_index - 1]);
  }
  if (folder != nullptr && *folder != '\0') gtk_file_chooser_set_current_folder(chooser, folder);
  // A name with a star is a pattern and not a file, so it is not put into the dialog.
  if (initial != nullptr && std::strchr(initial, '*') == nullptr && *initial != '\0') {
    if (save) {
      gtk_file_chooser_set_current_name(chooser, initial);
    } else {
      gtk_file_chooser_set_filename(chooser, initial);
    }
  }
  if (events != nullptr) {
    g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(FolderChanged),
                     const_cast<WinFileDialogEvents*>(events));
  }
  // The dialog runs until it is cancelled or a chosen file is taken: the
  // events may refuse one and keep the dialog open.
  int result = -1;
  while (result < 0 && gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    // The path needs room for its NUL: a buffer of 260 takes at most 259 characters. A longer path
    // is not taken, and the dialog runs again.
    if (chosen != nullptr && std::strlen(chosen) < path_size) {
      DWORD chosen_index = *filter_index;
      GtkFileFilter* f = gtk_file_chooser_get_filter(chooser);
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == f) chosen_index = static_cast<DWORD>(i + 1);
      }
      // The caller's path and filter index are written only after the file is accepted, so a
      // refusal or a later Cancel leaves both as they were. Unlike folder_changed, file_ok is
      // called without a null check, so events that are passed must supply it.
      if (events == nullptr || events->file_ok(events->data, chosen, chosen_index) != 0) {
        std::memcpy(path, chosen, std::strlen(chosen) + 1);
        *filter_index = chosen_index;
        result = 1;
      }
    }
    g_free(chosen);
  }
  gtk_widget_destroy(dialog);
  Pump();
  return result;
}

// The printers in a list, the one asked for chosen; OK takes the one
// chosen, Cancel or closing the dialog answers -1.
int PrintDialog(HWND owner, const char* kind, const char* const* printers, int count, int* chosen) {
  // Any kind other than "print" is shown as the setup dialog; only the title and the button's
  // label differ.
  const bool setup = std::strcmp(kind, "print") != 0;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      setup ? "Print Setup" : "Print", ParentOf(owner), GTK_DIALOG_MODAL, "_Cancel",
      GTK_RESPONSE_CANCEL, setup ? "_OK" : "_Print", GTK_RESPONSE_OK, nullptr);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 10);
  gtk_box_set_spacing(GTK_BOX(area), 6);
  gtk_box_pack_start(GTK_BOX(area), gtk_label_new_with_mnemonic("Printer:"), FALSE, FALSE, 0);
  GtkWidget* list = gtk_combo_box_text_new();
  for (int i = 0; i < count; ++i)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), printers[i]);
  // `chosen` is an index from 0 into the printers, and -1 selects none. It is read back from the
  // list before the dialog is destroyed, whatever the answer, so the caller has to look at the
  // result first.
  gtk_combo_box_set_active(GTK_COMBO_BOX(list), *chosen);
  gtk_box_pack_start(GTK_BOX(area), list, FALSE, FALSE, 0);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_widget_show_all(dialog);
  // With the focus on the confirming button, Enter accepts the printer already selected.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  *chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(list));
  gtk_widget_destroy(dialog);
  Pump();
  return answer == GTK_RESPONSE_OK ? 1 : -1;
}

// The system clipboard gets a copy of the bitmap as an image.
void Clipboard(HBITMAP bitmap) {
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto* b = gdi::Get<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), WinHandleKind::kBitmap);
  // A handle that is no bitmap, or an empty bitmap, empties the clipboard instead.
  if (b == nullptr || b->width <= 0 || b->height <= 0) {
    gtk_clipboard_clear(board);
    return;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, b->width, b->height);
  if (pixbuf == nullptr) return;
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* out = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) {
      uint32_t p = b->Row(y)[x];
      // Three bytes a pixel, as the image has no alpha: the top byte of the source word is
      // dropped. The row offset is computed as size_t so that a large bitmap does not overflow an
      // int.
      guchar* q = out + static_cast<size_t>(y) * stride + x * 3;
      q[0] = (p >> 16) & 0xFF;
      q[1] = (p >> 8) & 0xFF;
      q[2] = p & 0xFF;
    }
  }
  gtk_clipboard_set_image(board, pixbuf);
  // The clipboard holds its own reference to the image, so this one can go.
  g_object_unref(pixbuf);
}

// WinSetBackend is given the address of this table, so it has static lifetime. Designated
// initializers must follow the order of the fields in WinBackend.
const WinBackend kGtk = {.name = "gtk",
                         .created = Created,
                         .resized = Resized,
                         .destroyed = Destroyed,
                         .presented = Redraw,
                         .changed = Changed,
                         .pump = Pump,
                         .wait = Wait,
                         .cursor = SetCursorShape,
                         .menu_bar = MenuBar,
                         .message_box = MessageBox,
                         .track_popup = TrackPopup,
                         .file_dialog = FileDialog,
                         .clipboard = Clipboard,
                         .print_dialog = PrintDialog,
                         .dialog_answered = nullptr,
                         .warp_pointer = WarpPointer};

// Searches depth first. An item with a sub-menu is only a way down and is not compared itself,
// since Fill gives it no id.
GtkWidget* FindItem(GtkWidget* shell, UINT id) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* found = nullptr;
  for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
    auto* item = static_cast<GtkWidget*>(l->data);
    if (!GTK_IS_MENU_ITEM(item)) continue;
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (sub != nullptr) {
      found = FindItem(sub, id);
    } else if (g_object_get_data(G_OBJECT(item), "pw-id") == GUINT_TO_POINTER(id)) {
      found = item;
    }
  }
  // Frees only the list cells; the items still belong to the menu.
  g_list_free(children);
  return found;
}

}  // namespace

BOOL WinUseGtkBackend() {
  // Without a display this fails, and the backend set before stays in place.
  if (!gtk_init_check(nullptr, nullptr)) return FALSE;
  WinSetBackend(&kGtk);
  GdkScreen* screen = gdk_screen_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  // Some displays name no primary monitor; the first one serves then. With no monitor at all the
  // screen size is left as it was.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  if (monitor != nullptr) {
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    GdiSetScreenSize(r.width, r.height);
  }
  (void)screen;
  return TRUE;
}

BOOL WinGtkActivateMenuItem(HWND h, UINT id) {
  GtkRecord* r = Record(Find(h));
  if (r == nullptr || r->menu_bar == nullptr) return FALSE;
  GtkWidget* item = FindItem(r->menu_bar, id);
  // Sensitivity counts the parents too, so in a window that Changed has made insensitive every
  // item is refused.
  if (item == nullptr || !gtk_widget_is_sensitive(item)) return FALSE;
  // Goes through OnItemActivate like a user's click, so WM_COMMAND is only posted: TRUE means the
  // item was activated, not that the command has been handled.
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return TRUE;
}
