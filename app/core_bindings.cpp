// The one place where the core's handlers are bound to the main window's events.
#include "app/core_bindings.h"

#include "app/globals.h"
#include "app/qt_gui_runtime.h"
#include "download/download_all.h"
#include "download/preview.h"
#include "platform/browser/chromium_browser.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "listing/listing_session.h"
#include "listing/video_list_fetch.h"
#include "ui/main_window.h"

namespace tavrimo {

void BindCoreHandlers(MainWindow& window, QtGuiRuntime& runtime) {
  // Download coordinators and their tasks reach the context from other threads, possibly while the program ends:
  // it is made once and never freed, like the pool and the lock it names.
  static auto* downloadContext = new DownloadContext{runtime, *DownloadPool, *DownloadLock};
  window.onStartClicked = [&runtime] { OnStartClicked(runtime); };
  ChromiumBrowser& browser = runtime.Browser();
  browser.answerWanted = [](const Text& address) { return IsListRequest(address); };
  browser.onRequest = [&runtime](const Text& address) { OnBrowserRequest(runtime, address); };
  browser.onAnswer = [&runtime](const Text& address, const Text& body) { OnPageAnswer(runtime, address, body); };
  browser.onLoaded = [&runtime](const Text& address) {
    OnPageLoaded(runtime, address);
    runtime.RefreshSessionState();
  };
  runtime.onBrowserLost = [&runtime] { OnBrowserLost(runtime); };
  runtime.onVerificationClosed = [&runtime] { OnVerificationClosed(runtime); };
  runtime.onSignedIn = [&runtime] { OnSignedIn(runtime); };
  runtime.onLoginWallClosed = [&runtime] { OnLoginWallClosed(runtime); };
  window.onLoginChosen = [&runtime] { OnLoginChosen(runtime); };
  window.onSignOutChosen = [&runtime] { OnSignOutChosen(runtime); };
  window.onPreviewChosen = [&runtime] { OnPreviewChosen(runtime, PreviewAddress, PreviewTitle); };
  window.onDownloadAllChosen = [] { OnDownloadAllChosen(*downloadContext); };
  runtime.onPlayerWindowCreated = [&runtime] { OnPlayerWindowCreated(runtime, PreviewAddress, PreviewTitle); };
}

}  // namespace tavrimo
