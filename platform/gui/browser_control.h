// The hidden embedded browser of the main window: loads pages and runs their scripts, reporting each network request.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QWebEngineProfile;
class QWebEngineView;

namespace tavrimo {

class RequestReporter;

// A QWebEngineView on a dedicated off-the-record profile. Every request of the loaded page (document, scripts,
// XMLHttpRequest and fetch calls, images) is reported by its full address text to the request handler, later on the
// GUI thread, while the request itself goes on unchanged.
class BrowserControl : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserControl(QWidget* parent = nullptr);
  ~BrowserControl() override;

  // Starts loading address (an empty or malformed address loads nothing).
  void OpenAddress(const QString& address);

  // The resource-request event: runs on the GUI thread once per request, after the request has been let through.
  std::function<void(const QString& address)> requestHandler;

  QWebEngineView* View() const { return view_; }
  // The address of the page shown now (after its redirects), fully encoded; "" before any page.
  QString PageAddress() const;
  // The User-Agent the browser sends with every request.
  QString UserAgent() const;

 signals:
  void ResourceRequested(const QString& address);

 private:
  void DeliverRequest(const QString& address);

  QWebEngineProfile* profile_ = nullptr;
  RequestReporter* reporter_ = nullptr;
  QWebEngineView* view_ = nullptr;
  friend class RequestReporter;
};

}  // namespace tavrimo
