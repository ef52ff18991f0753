// The hidden embedded browser of the main window: loads pages and runs their scripts, reporting each network request and
// the page's own answers to its XMLHttpRequest and fetch calls.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace tavrimo {

class PageAnswerSink;
class RequestReporter;

// A QWebEngineView on a dedicated off-the-record profile. Every request of the loaded page (document, scripts,
// XMLHttpRequest and fetch calls, images) is reported by its full address text to the request handler, later on the
// GUI thread, while the request itself goes on unchanged. The page's own answers are seen inside the page by a
// script of its main world and handed over through a web channel kept in an isolated world.
//
// Reports are tagged with the listing number in force when they were made (SetListing): requests when they are
// intercepted, answers by the document that received them. A report whose number is no longer current is dropped.
class BrowserControl : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserControl(QWidget* parent = nullptr);
  ~BrowserControl() override;

  // Starts loading address (an empty or malformed address loads nothing).
  void OpenAddress(const QString& address);

  // The resource-request event: runs on the GUI thread once per request, after the request has been let through.
  std::function<void(const QString& address)> requestHandler;
  // A response the page itself received (address after redirects, body as text); GUI thread.
  std::function<void(const QString& address, const QString& body)> answerHandler;
  // The page finished loading address successfully; GUI thread.
  std::function<void(const QString& address)> loadedHandler;

  // Reports made from now on belong to listing; documents created from now on tag their answers with it.
  void SetListing(std::uint64_t listing);
  // Scrolls the page's document to its end.
  void ScrollToEnd();
  // Issues a GET of address through the page's own XMLHttpRequest, in its main world.
  void SendRequestFromPage(const QString& address);

  QWebEngineView* View() const { return view_; }
  // The address of the page shown now (after its redirects), fully encoded; "" before any page.
  QString PageAddress() const;
  // The User-Agent the browser sends with every request.
  QString UserAgent() const;

 signals:
  void ResourceRequested(const QString& address);

 private:
  void DeliverRequest(const QString& address, std::uint64_t listing);
  void DeliverAnswer(double listing, const QString& address, const QString& body);
  // The application-world script that hands the page's answers over the channel; installed once.
  void InstallChannelScript();
  // The main-world observer, stamped with the current listing number; replaced whenever a listing begins.
  void InstallObserverScript();

  QWebEngineProfile* profile_ = nullptr;
  RequestReporter* reporter_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QWebChannel* channel_ = nullptr;
  PageAnswerSink* sink_ = nullptr;
  std::uint64_t listing_ = 0;
  friend class RequestReporter;
  friend class PageAnswerSink;
};

}  // namespace tavrimo
