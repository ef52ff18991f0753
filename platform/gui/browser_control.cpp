// The embedded browser control, its request reporting and the observation of the page's own answers.
#include "platform/gui/browser_control.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>

namespace tavrimo {
namespace {

constexpr char kObserverScriptName[] = "tavrimo-answer-observer";
constexpr char kChannelScriptName[] = "tavrimo-answer-channel";
constexpr char kSinkName[] = "tavrimoAnswers";

// Runs in the page's main world before any script of the page: every response of the page's XMLHttpRequest and
// fetch calls is posted to the window with the listing number of this document. It wraps the prototypes before the
// page's own security script wraps them in turn, so it sees each address as finally signed. %1: listing number.
constexpr char kObserverScript[] = R"JS((function () {
  if (window.__tavrimoObserved) return;
  Object.defineProperty(window, '__tavrimoObserved', {value: true});
  var listing = %1;
  function tell(address, body) {
    try { window.postMessage({tavrimoAnswer: listing, url: String(address || ''), body: String(body)}, '*'); }
    catch (e) {}
  }
  var send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function () {
    var request = this;
    request.addEventListener('loadend', function () {
      var body = '';
      try {
        if (request.responseType === '' || request.responseType === 'text') body = request.responseText;
        else if (request.responseType === 'json') body = JSON.stringify(request.response);
      } catch (e) {}
      tell(request.responseURL, body);
    });
    return send.apply(this, arguments);
  };
  if (typeof window.fetch === 'function') {
    var fetch = window.fetch;
    window.fetch = function () {
      var answer = fetch.apply(this, arguments);
      answer.then(function (response) {
        try { response.clone().text().then(function (body) { tell(response.url, body); }, function () {}); }
        catch (e) {}
      }, function () {});
      return answer;
    };
  }
})();)JS";

// Runs in the isolated application world after qwebchannel.js: hands each posted answer to the sink, keeping those
// that come before the channel is ready.
constexpr char kChannelScript[] = R"JS((function () {
  var sink = null, early = [];
  window.addEventListener('message', function (event) {
    var data = event.data;
    if (!data || typeof data.tavrimoAnswer !== 'number') return;
    if (sink) sink.answer(data.tavrimoAnswer, data.url, data.body); else early.push(data);
  });
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      sink = channel.objects.tavrimoAnswers;
      early.forEach(function (data) { sink.answer(data.tavrimoAnswer, data.url, data.body); });
      early = [];
    });
  }
  connect();
})();)JS";

QWebEngineScript DocumentScript(const QString& name, const QString& source, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(false);
  return script;
}

QString JsString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

// Sees each request of the profile and queues its address for the control. It never alters, blocks or answers a
// request: reporting must not hold up the page's own loading.
class RequestReporter : public QWebEngineUrlRequestInterceptor {
 public:
  RequestReporter(BrowserControl* control) : QWebEngineUrlRequestInterceptor(control), control_(control) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QString address = info.requestUrl().toString(QUrl::FullyEncoded);
    // The listing is taken now: a request made before a new listing began stays the old listing's even when its
    // report is handled after.
    const std::uint64_t listing = listing_.load();
    // Queued so the handler runs after this request has gone on its way, and on the control's (GUI) thread. The
    // reporter is a child of the control, so the control outlives every call made here; a delivery still queued
    // when the control is deleted is dropped with it.
    BrowserControl* control = control_;
    QMetaObject::invokeMethod(
        control, [control, address, listing] { control->DeliverRequest(address, listing); }, Qt::QueuedConnection);
  }

  std::atomic<std::uint64_t> listing_{0};

 private:
  BrowserControl* control_;
};

// The object the page's isolated world calls through the web channel.
class PageAnswerSink : public QObject {
  Q_OBJECT

 public:
  explicit PageAnswerSink(BrowserControl* control) : QObject(control), control_(control) {}

  Q_INVOKABLE void answer(double listing, const QString& address, const QString& body) {
    control_->DeliverAnswer(listing, address, body);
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
  sink_ = new PageAnswerSink(this);
  channel_ = new QWebChannel(this);
  channel_->registerObject(QString::fromLatin1(kSinkName), sink_);
  page->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
  InstallChannelScript();
  InstallObserverScript();
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok && loadedHandler) loadedHandler(PageAddress());
  });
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

void BrowserControl::InstallChannelScript() {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  const QString channelLibrary =
      library.open(QIODevice::ReadOnly) ? QString::fromUtf8(library.readAll()) : QString();
  const QString source = channelLibrary + QLatin1Char('\n') + QString::fromLatin1(kChannelScript);
  view_->page()->scripts().insert(
      DocumentScript(QString::fromLatin1(kChannelScriptName), source, QWebEngineScript::ApplicationWorld));
}

void BrowserControl::InstallObserverScript() {
  QWebEngineScriptCollection& scripts = view_->page()->scripts();
  for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kObserverScriptName))) scripts.remove(old);
  scripts.insert(DocumentScript(QString::fromLatin1(kObserverScriptName),
                                QString::fromLatin1(kObserverScript).arg(listing_), QWebEngineScript::MainWorld));
}

void BrowserControl::OpenAddress(const QString& address) {
  QUrl url(address, QUrl::TolerantMode);
  if (!url.isValid() || url.isEmpty()) return;
  view_->load(url);
}

void BrowserControl::SetListing(std::uint64_t listing) {
  listing_ = listing;
  reporter_->listing_.store(listing);
  InstallObserverScript();  // only the observer carries the listing number; the channel script stays as it is
}

void BrowserControl::ScrollToEnd() {
  view_->page()->runJavaScript(
      QStringLiteral("window.scrollTo(0, Math.max(document.documentElement.scrollHeight,"
                     " document.body ? document.body.scrollHeight : 0));"),
      QWebEngineScript::ApplicationWorld);
}

void BrowserControl::SendRequestFromPage(const QString& address) {
  view_->page()->runJavaScript(
      QStringLiteral("(function () { var r = new XMLHttpRequest(); r.open('GET', %1); r.send(); })();")
          .arg(JsString(address)),
      QWebEngineScript::MainWorld);
}

QString BrowserControl::PageAddress() const { return view_->url().toString(QUrl::FullyEncoded); }

QString BrowserControl::UserAgent() const { return profile_->httpUserAgent(); }

void BrowserControl::DeliverRequest(const QString& address, std::uint64_t listing) {
  if (listing != listing_) return;
  emit ResourceRequested(address);
  if (requestHandler) requestHandler(address);
}

void BrowserControl::DeliverAnswer(double listing, const QString& address, const QString& body) {
  if (listing != static_cast<double>(listing_)) return;
  // The address as the request reporter writes it, so that an answer and its request compare equal.
  const QString written = QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
  if (answerHandler) answerHandler(written, body);
}

}  // namespace tavrimo

#include "browser_control.moc"
