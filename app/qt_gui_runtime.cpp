// Qt GUI runtime.
#include "app/qt_gui_runtime.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <system_error>
#include <thread>

#include "app/gui_thread_call.h"
#include "platform/gui/browser_control.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/user_folders.h"
#include "ui/verification_window.h"
#include "ui/window_loading.h"
#include "util/local_time.h"

namespace tavrimo {

QtGuiRuntime::QtGuiRuntime(VideoListStore& store)
    : store_(store), runDirectory_(ProgramUserFolders().downloadBase.toStdString()) {}

void QtGuiRuntime::AttachMainWindow(MainWindow* window) { mainWindow_ = window; }

Text QtGuiRuntime::HomepageLinkText() {
  return CallOnGuiThread(
      [this] { return mainWindow_ ? mainWindow_->HomepageLinkEdit()->text().toStdString() : Text(); });
}

void QtGuiRuntime::SetHomepageLinkText(const Text& text) {
  CallOnGuiThread([this, &text] {
    if (mainWindow_) mainWindow_->HomepageLinkEdit()->setText(QString::fromStdString(text));
  });
}

void QtGuiRuntime::OpenInBrowser(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (mainWindow_) mainWindow_->Browser()->OpenAddress(QString::fromStdString(address));
  });
}

void QtGuiRuntime::ShowMessageBox(const Text& text) {
  CallOnGuiThread([this, &text] {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(MainWindow::kCaption), QString::fromStdString(text),
                    QMessageBox::Ok, mainWindow_);
    box.exec();
  });
}

void QtGuiRuntime::LoadPlayerWindowModal() {
  CallOnGuiThread([this] {
    tavrimo::LoadPlayerWindowModal(mainWindow_, [this](PlayerWindow& window) {
      playerWindow_ = &window;
      if (onPlayerWindowCreated) onPlayerWindowCreated();
    });
    playerWindow_ = nullptr;
  });
}

void QtGuiRuntime::SetPlayerUrl(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (playerWindow_) playerWindow_->Player()->SetUrl(QString::fromStdString(address));
  });
}

void QtGuiRuntime::SetPlayerCaption(const Text& caption) {
  CallOnGuiThread([this, &caption] {
    if (playerWindow_) playerWindow_->setWindowTitle(QString::fromStdString(caption));
  });
}

void QtGuiRuntime::StartDetachedThread(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (const std::system_error&) {
    // No thread: the routine is dropped.
  }
}

DateTime QtGuiRuntime::NowLocal() { return CurrentLocalDateTime(); }

Text QtGuiRuntime::BrowserPageAddress() {
  return CallOnGuiThread([this] {
    return mainWindow_ ? mainWindow_->Browser()->PageAddress().toStdString() : Text();
  });
}

Text QtGuiRuntime::BrowserUserAgent() {
  return CallOnGuiThread([this] { return mainWindow_ ? mainWindow_->Browser()->UserAgent().toStdString() : Text(); });
}

}  // namespace tavrimo

namespace tavrimo {

void QtGuiRuntime::SetBrowserListing(std::uint64_t generation) {
  CallOnGuiThread([this, generation] {
    if (mainWindow_) mainWindow_->Browser()->SetListing(generation);
  });
}

void QtGuiRuntime::ScrollBrowserToEnd() {
  CallOnGuiThread([this] {
    if (mainWindow_) mainWindow_->Browser()->ScrollToEnd();
  });
}

void QtGuiRuntime::SendRequestFromPage(const Text& address) {
  CallOnGuiThread([this, &address] {
    if (mainWindow_) mainWindow_->Browser()->SendRequestFromPage(QString::fromStdString(address));
  });
}

VerificationWindow* QtGuiRuntime::VerificationWindowOf() const { return verificationWindow_.data(); }

void QtGuiRuntime::ShowVerificationWindow() {
  CallOnGuiThread([this] {
    if (!mainWindow_) return;
    if (!verificationWindow_) {
      verificationWindow_ = new VerificationWindow(mainWindow_);
      verificationWindow_->onClosedByPerson = [this] {
        if (onVerificationClosed) onVerificationClosed();
      };
    }
    verificationWindow_->ShowBrowser(mainWindow_->Browser());
  });
}

void QtGuiRuntime::HideVerificationWindow() {
  CallOnGuiThread([this] {
    if (verificationWindow_) verificationWindow_->ReturnBrowser();
  });
}

std::uint64_t QtGuiRuntime::StartTimer(int delayMs, std::function<void()> routine) {
  return CallOnGuiThread([this, delayMs, &routine] {
    const std::uint64_t id = ++lastTimer_;
    auto* timer = new QTimer(timerOwner_.get());
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the listing's waits are promises to the page and the person.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, routine = std::move(routine)] {
      timers_.erase(id);
      timer->deleteLater();
      routine();
    });
    timers_[id] = timer;
    timer->start(delayMs);
    return id;
  });
}

void QtGuiRuntime::CancelTimer(std::uint64_t id) {
  CallOnGuiThread([this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  });
}

}  // namespace tavrimo
