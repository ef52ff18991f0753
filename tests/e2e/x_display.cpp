// The test's X display through Xlib and XTest.
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tavrimo::testing {
namespace {

::Display* Of(void* display) { return static_cast<::Display*>(display); }

// Windows come and go while they are read: a request about one that has gone fails, and its caller sees no window
// (Xlib's own handler would end the process).
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

}  // namespace

// With a null name XOpenDisplay takes the display from DISPLAY; on failure display_ stays null, so
// Open() has to be checked before any other call. The error handler belongs to the whole process,
// not to this connection.
XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(IgnoreError); }

XDisplay::~XDisplay() {
  if (display_ == nullptr) return;
  // The covers go while the connection is still open, since the request needs it.
  for (unsigned long cover : covers_) XDestroyWindow(Of(display_), cover);
  XCloseDisplay(Of(display_));
}

bool XDisplay::HasXTest() const {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(Of(display_), &event, &error, &major, &minor) != 0;
}

std::vector<XWindow> XDisplay::TopLevelWindows() const {
  ::Display* display = Of(display_);
  std::vector<XWindow> windows;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  // The order in which XQueryTree returns the children is kept in the result; IsOver compares
  // places in it.
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    // A window that closed since the tree was read is left out, so the result can be shorter than
    // count.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    XWindow window;
    window.id = children[i];
    window.title = Title(children[i]);
    window.pid = Pid(children[i]);
    window.viewable = attributes.map_state == IsViewable;
    window.width = attributes.width;
    window.height = attributes.height;
    Window child = 0;
    // Maps the window's own point (0, 0) to the root, which gives its place on the screen whatever
    // its border.
    XTranslateCoordinates(display, children[i], root, 0, 0, &window.x, &window.y, &child);
    windows.push_back(window);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

std::optional<XWindow> XDisplay::WindowOf(long pid, const std::string& title) const {
  for (const XWindow& window : TopLevelWindows()) {
    // The title need only contain the text, so whatever a program adds around its page's title
    // does no harm. If several windows match, the lowest in the stacking order is returned.
    if (window.viewable && window.pid == pid && window.title.find(title) != std::string::npos) return window;
  }
  return std::nullopt;
}

bool XDisplay::AnyWindowOf(long pid) const {
  for (const XWindow& window : TopLevelWindows()) {
    if (window.pid == pid) return true;
  }
  return false;
}

std::string XDisplay::Described() const {
  std::string text;
  for (const XWindow& window : TopLevelWindows()) {
    if (window.title.empty() && window.pid < 0) continue;
    text += "[" + window.title + " pid " + std::to_string(window.pid) + (window.viewable ? " shown " : " hidden ") +
            std::to_string(window.width) + "x" + std::to_string(window.height) + "+" + std::to_string(window.x) +
            "+" + std::to_string(window.y) + "] ";
  }
  return text;
}

unsigned long XDisplay::Cover() {
  ::Display* display = Of(display_);
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen),
                          DisplayHeight(display, screen), 0, BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "cover");
  XMapRaised(display, window);
  // XSync sends the buffered requests and waits until the server has processed them, before the
  // caller starts to compare stacking places.
  XSync(display, False);
  covers_.push_back(window);
  return window;
}

// Both places come from one snapshot: with the cover at 4 and the browser's window at 5, the
// browser is over it. If either window is missing, its place stays -1 and the answer is false.
bool XDisplay::IsOver(unsigned long window, unsigned long other) const {
  int at = -1, otherAt = -1, place = 0;
  for (const XWindow& each : TopLevelWindows()) {
    if (each.id == window) at = place;
    if (each.id == other) otherAt = place;
    ++place;
  }
  return at >= 0 && otherAt >= 0 && at > otherAt;
}

void XDisplay::MovePointer(int x, int y) {
  // Screen -1 means the one the pointer is on; x and y are absolute. Without the XSync the motion
  // could wait in Xlib's buffer while the test polls the page.
  XTestFakeMotionEvent(Of(display_), -1, x, y, CurrentTime);
  XSync(Of(display_), False);
}

void XDisplay::Button(bool down) {
  XTestFakeButtonEvent(Of(display_), 1, down ? True : False, CurrentTime);
  XSync(Of(display_), False);
}

void XDisplay::Chord(const std::vector<std::string>& modifiers, const std::string& key) {
  for (const std::string& modifier : modifiers) Key(modifier, true);
  Key(key, true);
  Key(key, false);
  // Released in reverse, so the modifier pressed first is held longest.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Key(*it, false);
}

void XDisplay::Key(const std::string& name, bool down) {
  // A keycode names a physical key, without its shift state: an upper-case letter needs Shift
  // among the modifiers.
  const KeyCode code = XKeysymToKeycode(Of(display_), XStringToKeysym(name.c_str()));
  XTestFakeKeyEvent(Of(display_), code, down ? True : False, CurrentTime);
  XSync(Of(display_), False);
}

std::string XDisplay::Title(unsigned long window) const {
  std::string title = Property(window, XInternAtom(Of(display_), "_NET_WM_NAME", False),
                               XInternAtom(Of(display_), "UTF8_STRING", False));
  // XA_STRING is Latin-1 text, so a Chinese title can be matched only through the UTF-8 property
  // read first.
  if (title.empty()) title = Property(window, XA_WM_NAME, XA_STRING);
  return title;
}

long XDisplay::Pid(unsigned long window) const {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  // Asks for a single 32-bit item; an unset property or one of another type or format leaves pid
  // at -1.
  if (XGetWindowProperty(Of(display_), window, XInternAtom(Of(display_), "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && items == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));  // format 32 comes as longs
  }
  if (data != nullptr) XFree(data);
  return pid;
}

std::string XDisplay::Property(unsigned long window, unsigned long property, unsigned long type) const {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes and a longer value is cut
  // there. A missing property or another type gives an empty string, on which Title's fallback
  // relies.
  if (XGetWindowProperty(Of(display_), window, property, 0, 1024, False, type, &actual, &format, &items, &after,
                         &data) == Success &&
      data != nullptr && format == 8) {
    value.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace tavrimo::testing
