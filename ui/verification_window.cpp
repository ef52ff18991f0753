// The check window.
#include "ui/verification_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "platform/gui/browser_control.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

// Wide enough for the service's slider check, tall enough for its picture.
const QSize VerificationWindow::kSize(480, 720);

VerificationWindow::VerificationWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("VerificationWindow"));
  setWindowTitle(QString::fromUtf8(kVerificationTitle));
  resize(kSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void VerificationWindow::ShowBrowser(BrowserControl* browser) {
  // While the browser is already held this is skipped, as its parent is now this window and
  // recording that would lose the real home.
  if (browser_.isNull() && browser != nullptr) {
    browser_ = browser;
    home_ = browser->parentWidget();
    homeGeometry_ = browser->geometry();
    wasHidden_ = browser->isHidden();
    layout()->addWidget(browser);
    browser->show();
  }
  show();
  raise();
  activateWindow();
}

void VerificationWindow::ReturnBrowser() {
  if (!browser_.isNull()) {
    layout()->removeWidget(browser_);
    browser_->setParent(home_);
    // Comes after setParent because geometry is relative to the parent; visibility follows later
    // because setParent hides the widget.
    browser_->setGeometry(homeGeometry_);
    browser_->lower();
    browser_->setVisible(!wasHidden_);
    browser_ = nullptr;
  }
  // Hiding sends no close event, so a return made by code does not run onClosedByPerson.
  hide();
}

void VerificationWindow::closeEvent(QCloseEvent* event) {
  ReturnBrowser();
  event->accept();
  if (onClosedByPerson) onClosedByPerson();
}

}  // namespace tavrimo
