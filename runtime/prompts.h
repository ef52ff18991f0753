// What the listing and the downloads say to the person, and where they hand the page to the person.
#pragma once

#include "runtime/timed_message_box.h"
#include "runtime/window_system.h"
#include "util/program_texts.h"
#include "util/types.h"

namespace tavrimo {

// Any thread for the messages; the owning thread for the page's windows.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // A modal box with one OK button and the program's title.
  virtual void ShowMessage(const Text& text) = 0;
  // A box over the program's own window that closes by itself after timeoutMs: TimedMessageBox's result (the
  // platform's button result minus 1, OK 0; -1 when it could not be shown).
  virtual int ShowTimedMessage(const Text& text, const Text& title = kDefaultBoxTitle, MessageBoxStyle style = {},
                               int timeoutMs = kDefaultBoxTimeoutMs) = 0;
  // Shows the page live in a window of its own for a person to complete the service's check; hiding puts the page
  // back out of sight. False when no person is there to act: nothing is shown.
  virtual bool ShowCheck() = 0;
  virtual void HideCheck() = 0;
  // Shows the page live for a person to sign in; the session's arrival and the person's closing of the window are
  // reported to the listing (OnSignedIn, OnLoginWallClosed). False when no person is there to act: nothing is shown.
  virtual bool ShowLoginWall() = 0;
  virtual void HideLoginWall() = 0;
  // Opens the site's home page live for the person to sign in; it closes by itself once they have, and says so.
  virtual void ShowLoginWindow() = 0;
};

}  // namespace tavrimo
