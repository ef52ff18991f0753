// The X display the test runs on (DISPLAY), seen and driven as a person would: its top-level windows with their
// titles, owners and places, and a pointer and keyboard through XTest. Xlib stays inside x_display.cpp: its macros
// clash with Qt's names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrimo::testing {

// A top-level window of the display as X tells it.
struct XWindow {
  unsigned long id = 0;
  std::string title;  // _NET_WM_NAME, else WM_NAME
  long pid = -1;      // _NET_WM_PID; -1 when unset
  bool viewable = false;
  int x = 0, y = 0;  // of its top-left corner on the screen
  int width = 0, height = 0;
};

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  bool Open() const { return display_ != nullptr; }
  bool HasXTest() const;

  // The children of the root window, bottom of the stacking order first.
  std::vector<XWindow> TopLevelWindows() const;
  // The viewable top-level window of process pid whose title holds title.
  std::optional<XWindow> WindowOf(long pid, const std::string& title) const;
  bool AnyWindowOf(long pid) const;
  // Every named or owned top-level window, for a failed wait.
  std::string Described() const;

  // Maps a plain window over the whole screen, as another program's window over the browser's; destroyed with this
  // object.
  unsigned long Cover();
  // Whether window lies above other in the stacking order of the top-level windows.
  bool IsOver(unsigned long window, unsigned long other) const;

  void MovePointer(int x, int y);
  // The left button, pressed or released where the pointer is.
  void Button(bool down);
  // A key chord as a person types it, keys named as X names them ("Control_L", "w"): the modifiers down, the key
  // down and up, the modifiers up.
  void Chord(const std::vector<std::string>& modifiers, const std::string& key);

 private:
  void Key(const std::string& name, bool down);
  std::string Title(unsigned long window) const;
  long Pid(unsigned long window) const;
  std::string Property(unsigned long window, unsigned long property, unsigned long type) const;

  void* display_;  // ::Display*
  std::vector<unsigned long> covers_;
};

}  // namespace tavrimo::testing
