// Top-level windows and timed message boxes on Qt.
#include "app/qt_window_system.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/gui_thread_call.h"

namespace tavrimo {
namespace {

// Answers window queries and shows message boxes by handing the work to the GUI thread through
// CallOnGuiThread, since widgets may be used only there. LiveWindow turns a handle back into a
// widget by looking for it among the current top-level widgets, and the queries build on that
// lookup, falling back to false, 0 or empty text. A message box goes through ShowTimedBox, which
// maps the buttons and icon to Qt, blocks in exec and maps the outcome back to a button
// identifier.
constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

// The platform's button identifiers.
enum ButtonId { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
                kIdTryAgain = 10, kIdContinue = 11 };

using ButtonSet = std::vector<std::pair<QMessageBox::StandardButton, int>>;

// The buttons of a set with the identifiers they answer; empty for a value outside the set.
ButtonSet ButtonsOf(MessageBoxButtons set) {
  switch (set) {
    case MessageBoxButtons::kOk: return {{QMessageBox::Ok, kIdOk}};
    case MessageBoxButtons::kOkCancel: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case MessageBoxButtons::kAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
    case MessageBoxButtons::kYesNoCancel:
      return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case MessageBoxButtons::kYesNo: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case MessageBoxButtons::kRetryCancel: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    case MessageBoxButtons::kCancelTryContinue:
      // Qt has no standard Try Again or Continue button, so Retry and Ignore stand in for them.
      // They still answer 10 and 11 here, not the 4 and 5 they answer in the other sets.
      return {{QMessageBox::Cancel, kIdCancel}, {QMessageBox::Retry, kIdTryAgain}, {QMessageBox::Ignore, kIdContinue}};
  }
  return {};
}

QMessageBox::Icon IconOf(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kNone: return QMessageBox::NoIcon;
    case MessageBoxIcon::kError: return QMessageBox::Critical;
    case MessageBoxIcon::kQuestion: return QMessageBox::Question;
    case MessageBoxIcon::kWarning: return QMessageBox::Warning;
    case MessageBoxIcon::kInformation: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

int ShowTimedBox(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                 std::uint32_t timeoutMs) {
  ButtonSet buttons = ButtonsOf(style.buttons);
  // Must come before buttons.front() below, which is undefined on an empty vector.
  if (buttons.empty()) return 0;
  // An owner of 0 or one that is gone gives a null parent: the box is still shown, only without an
  // owner.
  QMessageBox box(QtWindowSystem::LiveWindow(owner));
  box.setObjectName(QStringLiteral("TimedMessageBox"));
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  box.setIcon(IconOf(style.icon));
  std::vector<std::pair<QAbstractButton*, int>> ids;
  int closeId = buttons.front().second;  // a box with only OK answers OK when it is closed
  for (const auto& [button, id] : buttons) {
    ids.emplace_back(box.addButton(button), id);
    if (id == kIdCancel) {
      // Esc and the window's close control act as the escape button, so closing a box that has
      // Cancel answers 2.
      box.setEscapeButton(ids.back().first);
      closeId = kIdCancel;
    }
  }
  if (buttons.size() == 1) box.setEscapeButton(ids.front().first);
  bool timedOut = false;
  if (timeoutMs != kNoTimeout) {
    // The box is the timer's context object: when a click ends the box first, its destruction
    // drops the pending call, which would otherwise use locals that are gone. A time-out of 0
    // fires as soon as exec handles events.
    QTimer::singleShot(std::chrono::milliseconds(timeoutMs), Qt::PreciseTimer, &box, [&box, &timedOut] {
      timedOut = true;
      box.done(0);
    });
  }
  box.exec();
  if (timedOut) return WindowSystem::kMessageBoxTimedOut;
  for (const auto& [button, id] : ids) {
    if (box.clickedButton() == button) return id;
  }
  // Reached when no button of the set counts as clicked. Retry/Cancel then gives 2, because the
  // loop above replaced the first button's 4 with Cancel's identifier.
  return closeId;
}

}  // namespace

QWidget* QtWindowSystem::LiveWindow(WindowHandle window) {
  if (window == 0) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (HandleOf(widget) == window) return widget;
  }
  return nullptr;
}

std::vector<WindowHandle> QtWindowSystem::TopLevelWindows() {
  return CallOnGuiThread([] {
    std::vector<WindowHandle> windows;
    // The active windows turn up again in topLevelWidgets. Keeping only the first occurrence
    // preserves the front-first order: with A active and the list B, A, the result is A, B. The
    // null test covers having no active modal, popup or window.
    auto add = [&windows](const QWidget* widget) {
      if (widget == nullptr || !widget->isWindow()) return;
      WindowHandle handle = HandleOf(widget);
      if (std::find(windows.begin(), windows.end(), handle) == windows.end()) windows.push_back(handle);
    };
    add(QApplication::activeModalWidget());
    add(QApplication::activePopupWidget());
    add(QApplication::activeWindow());
    for (const QWidget* widget : QApplication::topLevelWidgets()) add(widget);
    return windows;
  });
}

bool QtWindowSystem::IsWindow(WindowHandle window) {
  return CallOnGuiThread([window] { return LiveWindow(window) != nullptr; });
}

bool QtWindowSystem::IsWindowVisible(WindowHandle window) {
  // Lookup and use share one call on the GUI thread; split into two calls, the widget could be
  // destroyed in between.
  return CallOnGuiThread([window] {
    QWidget* widget = LiveWindow(window);
    return widget != nullptr && widget->isVisible();
  });
}

std::uint32_t QtWindowSystem::WindowProcessId(WindowHandle window) {
  // LiveWindow finds only this application's widgets, so the owning process is this one.
  return IsWindow(window) ? CurrentProcessId() : 0;
}

Text QtWindowSystem::WindowTitle(WindowHandle window) {
  return CallOnGuiThread([window] {
    QWidget* widget = LiveWindow(window);
    return widget ? widget->windowTitle().toStdString() : Text();
  });
}

Text QtWindowSystem::WindowClassName(WindowHandle window) {
  return CallOnGuiThread([window] {
    QWidget* widget = LiveWindow(window);
    return widget ? Text(widget->metaObject()->className()) : Text();
  });
}

std::uint32_t QtWindowSystem::CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

int QtWindowSystem::MessageBoxTimeout(WindowHandle owner, const Text& text, const Text& title, MessageBoxStyle style,
                                      std::uint32_t timeoutMs) {
  // Capturing by reference relies on CallOnGuiThread returning only after the box has ended, as
  // the arguments belong to the waiting caller.
  return CallOnGuiThread([&] { return ShowTimedBox(owner, text, title, style, timeoutMs); });
}

}  // namespace tavrimo
