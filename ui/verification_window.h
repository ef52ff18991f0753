// The window that lends the hidden browser to a person while the service checks that one is there.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

namespace tavrimo {

class BrowserControl;

// A top-level window titled "请完成验证" over its owner. ShowBrowser moves the browser control into it and shows it;
// ReturnBrowser puts the control back where it was, out of sight, and hides the window. The page keeps running
// throughout: its scripts, cookies and requests go on unchanged.
class VerificationWindow : public QWidget {
  Q_OBJECT

 public:
  static const QSize kSize;

  explicit VerificationWindow(QWidget* owner);

  void ShowBrowser(BrowserControl* browser);
  void ReturnBrowser();
  bool HoldsBrowser() const { return !browser_.isNull(); }

  // The person closed the window; the browser is back in place when it runs.
  std::function<void()> onClosedByPerson;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<BrowserControl> browser_;
  QPointer<QWidget> home_;
  QRect homeGeometry_;
  bool wasHidden_ = false;
};

}  // namespace tavrimo
