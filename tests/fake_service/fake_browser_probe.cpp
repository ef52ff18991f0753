// A page of the fake that reads what any page can read about the browser that opens it (script values and the
// request headers of the page itself) and sends it back, so that two browsers can be compared value by value.
#include <httplib.h>

#include "fake_service/fake_video_service.h"
#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {
namespace {

// Waits until the window has its outer size (a hidden browser reports 0 for a while after the load) or 3 s have
// passed, then sends every value as a form.
constexpr char kProbeJs[] = R"JS(
function list(items) { return Array.prototype.map.call(items || [], function (b) { return b.brand + '/' + b.version; }).join(', '); }
function media(q) { return String(matchMedia(q).matches); }
function values() {
  var v = {}, d = navigator.userAgentData;
  v.userAgent = navigator.userAgent;
  v.webdriver = String(navigator.webdriver);
  v.brands = d ? list(d.brands) : 'none';
  v.platform = d ? d.platform : 'none';
  v.mobile = d ? String(d.mobile) : 'none';
  v.plugins = Array.prototype.map.call(navigator.plugins, function (p) { return p.name; }).join(', ');
  v.mimeTypes = String(navigator.mimeTypes.length);
  v.chrome = typeof window.chrome + ' ' + (window.chrome ? Object.keys(window.chrome).sort().join(',') : '');
  v.notification = typeof Notification === 'undefined' ? 'none' : Notification.permission;
  v.hardwareConcurrency = String(navigator.hardwareConcurrency);
  v.deviceMemory = String(navigator.deviceMemory);
  v.maxTouchPoints = String(navigator.maxTouchPoints);
  v.timeZone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  v.languages = navigator.languages.join(',');
  v.pointerFine = media('(pointer: fine)');
  v.hoverHover = media('(hover: hover)');
  v.anyPointerFine = media('(any-pointer: fine)');
  v.anyHover = media('(any-hover: hover)');
  v.screen = screen.width + 'x' + screen.height;
  v.colorDepth = String(screen.colorDepth);
  v.devicePixelRatio = String(window.devicePixelRatio);
  v.outer = outerWidth + 'x' + outerHeight;
  v.inner = innerWidth + 'x' + innerHeight;
  v.screenHoldsWindow = String(outerWidth <= screen.width && outerHeight <= screen.height);
  v.innerInsideOuter = String(innerWidth <= outerWidth && innerHeight <= outerHeight);
  v.visibility = document.visibilityState;
  v.consoleDebug = typeof console.debug;
  return v;
}
function send(v) {
  fetch('/probe/report?who=' + encodeURIComponent(who), {method: 'POST', body: new URLSearchParams(v)});
}
window.addEventListener('load', function () {
  var began = Date.now(), frames = 0;
  function frame() { frames++; if (frames < 3) requestAnimationFrame(frame); }
  requestAnimationFrame(frame);
  function later() {
    if ((outerWidth === 0 || frames < 3) && Date.now() - began < 3000) return setTimeout(later, 50);
    var v = values();
    v.animationFrames = String(frames >= 3);
    var d = navigator.userAgentData;
    if (!d) { v.fullVersionList = 'none'; return send(v); }
    d.getHighEntropyValues(['architecture', 'bitness', 'fullVersionList', 'model', 'platformVersion', 'wow64'])
        .then(function (h) {
          v.fullVersionList = list(h.fullVersionList);
          v.architecture = h.architecture; v.bitness = h.bitness; v.model = h.model;
          v.platformVersion = h.platformVersion; v.wow64 = String(h.wow64);
          send(v);
        });
  }
  later();
});
)JS";

// The request headers a page's script cannot read but the service sees.
constexpr const char* kReportedHeaders[] = {"User-Agent", "Accept-Language", "Sec-CH-UA", "Sec-CH-UA-Mobile",
                                           "Sec-CH-UA-Platform"};

}  // namespace

// The name goes into the query as it stands, so it must need no escaping there: "a&b" would arrive
// as "a". The page's own report does escape it.
std::string FakeVideoService::BrowserProbePage(const std::string& who) const {
  return BaseUrl() + "/probe/browser?who=" + who;
}

// Gives a copy taken under the lock, in order of arrival, so the caller can walk it while handlers
// add more. A report appears only once the page's script has posted it, which can be over 3 s
// after the load, so callers have to wait for it. Opening the page twice under one name gives two
// entries.
std::vector<FakeVideoService::BrowserReport> FakeVideoService::BrowserReports() const {
  std::lock_guard lock(mutex_);
  return browserReports_;
}

// Splits one probe over two requests: the GET keeps the page's headers under its name, and the
// POST joins them to the script's values. Both handlers hold this, so the service must outlive
// their use by the server.
void FakeVideoService::RouteBrowserProbe() {
  using httplib::Request;
  using httplib::Response;
  server_->Get("/probe/browser", [this](const Request& req, Response& res) {
    const std::string who = req.get_param_value("who");
    std::map<std::string, std::string> headers;
    for (const char* name : kReportedHeaders) {
      // "(none)" tells a header that was not sent from one sent empty. The prefix keeps the two
      // sources apart in the merged map: "header:User-Agent" stands beside the script's
      // "userAgent".
      headers[std::string("header:") + name] = req.has_header(name) ? req.get_header_value(name) : "(none)";
    }
    {
      // Stored before the page is answered, so its report is sure to find them. A second opening
      // under the same name replaces the first one's headers.
      std::lock_guard lock(mutex_);
      probeHeaders_[who] = headers;
    }
    // A cached page would skip this handler and leave the headers of an earlier opening in place.
    res.set_header("Cache-Control", "no-store");
    // The name is declared ahead of the probe script because send() reads it as a global.
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>probe</title></head><body>\n"
                    "<p>probe</p><script>\nvar who = " + fixtures::JsonString(who) + ";\n" + kProbeJs +
                        "</script></body></html>\n",
                    "text/html; charset=utf-8");
  });
  server_->Post("/probe/report", [this](const Request& req, Response& res) {
    BrowserReport report;
    report.who = req.get_param_value("who");
    httplib::Params form;
    // Parsing the body alone keeps the name, which travels in the query, out of the reported
    // values.
    httplib::detail::parse_query_text(req.body, form);
    // A field sent twice keeps its last value.
    for (const auto& [name, value] : form) report.values[name] = value;
    std::lock_guard lock(mutex_);
    // Looking up an unknown name inserts an empty entry, so this needs the lock even though it
    // looks like a read; such a report just has no header values.
    for (const auto& [name, value] : probeHeaders_[report.who]) report.values[name] = value;
    // Moved only after the loop above has used its name.
    browserReports_.push_back(std::move(report));
    res.status = 204;
  });
}

}  // namespace tavrimo::fake
