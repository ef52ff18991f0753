// The embedded browser control and its request reporting.
#include "platform/gui/browser_control.h"

#include <QMetaObject>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace tavrimo {

// Sees each request of the profile and queues its address for the control. It never alters, blocks or answers a
// request: reporting must not hold up the page's own loading.
class RequestReporter : public QWebEngineUrlRequestInterceptor {
 public:
  RequestReporter(BrowserControl* control) : QWebEngineUrlRequestInterceptor(control), control_(control) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QString address = info.requestUrl().toString(QUrl::FullyEncoded);
    // Queued so the handler runs after this request has gone on its way, and on the control's (GUI) thread. The
    // reporter is a child of the control, so the control outlives every call made here; a delivery still queued
    // when the control is deleted is dropped with it.
    BrowserControl* control = control_;
    QMetaObject::invokeMethod(
        control, [control, address] { control->DeliverRequest(address); }, Qt::QueuedConnection);
  }

 private:
  BrowserControl* control_;
};

BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent) {
  profile_ = new QWebEngineProfile(this);  // no storage name: off the record, nothing kept on disk
  reporter_ = new RequestReporter(this);
  profile_->setUrlRequestInterceptor(reporter_);
  view_ = new QWebEngineView(this);
  auto* page = new QWebEnginePage(profile_, view_);
  // Before a page paints, the sliver of the control that shows under the list takes the window's own colour.
  page->setBackgroundColor(Qt::transparent);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

BrowserControl::~BrowserControl() {
  // The page must go before its profile; the view owns the page.
  delete view_;
  view_ = nullptr;
  profile_->setUrlRequestInterceptor(nullptr);
}

void BrowserControl::OpenAddress(const QString& address) {
  QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid() || url.isEmpty()) return;
  view_->load(url);
}

QString BrowserControl::PageAddress() const { return view_->url().toString(QUrl::FullyEncoded); }

QString BrowserControl::UserAgent() const { return profile_->httpUserAgent(); }

void BrowserControl::DeliverRequest(const QString& address) {
  emit ResourceRequested(address);
  if (requestHandler) requestHandler(address);
}

}  // namespace tavrimo
