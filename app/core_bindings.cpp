// The one place where the core's handlers are bound to the main window's events.
#include "app/core_bindings.h"

#include <cstdio>
#include <memory>

#include <QLabel>
#include <QString>

#include "app/app_shell.h"
#include "app/globals.h"
#include "app/qt_program.h"
#include "app/settings_store.h"
#include "download/download_all.h"
#include "download/page_post_refresher.h"
#include "download/preview.h"
#include "download/run_planning.h"
#include "record/saved_posts.h"
#include "platform/browser/chromium_browser.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "listing/list_source.h"
#include "listing/listing_session.h"
#include "ui/main_window.h"
#include "ui/user_folders.h"
#include "ui/video_list_model.h"
#include "ui/window_loading.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

// Followed by the folder's path.
constexpr char kFolderNotOpenedMessage[] = "无法打开下载文件夹（未找到文件管理器）: ";

ListingSession* g_listing = nullptr;
DownloadContext* g_downloadContext = nullptr;

constexpr char kSavedPostsFile[] = "saved_posts.sqlite";

// The record of saved posts in the program's data folder; null when it cannot be opened (downloads then skip
// nothing and record nothing, and say so on the error stream).
SavedPosts* OpenSavedPosts() {
  const Text path = ProgramRecordPath();
  Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(path);
  if (!opened.Ok()) {
    std::fprintf(stderr, "tavrimo: the record of saved posts cannot be opened: %s\n", opened.Error().c_str());
    return nullptr;
  }
  return std::move(opened).Value().release();
}

}  // namespace

ListingSession& ProgramListing() { return *g_listing; }

Text ProgramRecordPath() { return ProgramDataDirectory() + "/" + kSavedPostsFile; }

DownloadContext& ProgramDownloadContext() { return *g_downloadContext; }

void BindCoreHandlers(MainWindow& window, QtProgram& program) {
  // Download coordinators and their tasks reach the context from other threads, possibly while the program ends:
  // it is made once and never freed, like the pool and the lock it names.
  static auto* downloadContext =
      new DownloadContext{program.VideoList(), program.Page(),        program.Prompts(),
                          program.Executor(),  *DownloadPool,         *DownloadLock,
                          OpenSavedPosts(),    &LoadDownloadSettings, &CurrentLocalDateTime,
                          ProgramUserFolders().downloadBase};
  g_downloadContext = downloadContext;
  // A row whose addresses ended asks the page for its post again; the answer comes with the page's others.
  static auto* refresher =
      new PagePostRefresher(*new PageSenderFromWorkers(program.Page(), program.Executor()));
  downloadContext->refresher = refresher;
  // The program's one listing; its workers' results and timers may come until the end, so it is never freed either.
  static auto* listing = new ListingSession(program.Listing());
  g_listing = listing;
  listing->isSaved = [](const PostMedia& media) { return IsPostSaved(downloadContext->record, media); };
  listing->isIgnored = [](const PostMedia& media) { return IsPostIgnored(downloadContext->record, media); };
  listing->onHolding = [&window](const Text& holding) {
    window.HoldingLabel()->setText(QString::fromStdString(holding));
  };
  // The box shows the link the listing opens; with none found it keeps what the person typed.
  window.onStartClicked = [&program] {
    const Text link = ListFromPastedText(program.Listing(), *listing, program.HomepageLinkText());
    if (!link.empty()) program.SetHomepageLinkText(link);
  };
  ChromiumBrowser& browser = program.Browser();
  browser.answerWanted = [](const Text& address) { return IsAnySourceRequest(address) || IsDetailRequest(address); };
  browser.onRequest = [](const Text& address) { listing->OnRequest(address); };
  // A refresh's answer is the refresher's alone: a listing of one post must not take it for its own.
  browser.onAnswer = [](const Text& address, const Text& body) {
    if (!refresher->OnPageAnswer(address, body)) listing->OnPageAnswer(address, body);
  };
  browser.onLoaded = [&program](const Text& address) {
    listing->OnPageLoaded(address);
    program.RefreshSessionState();
  };
  program.onBrowserLost = [] { listing->OnBrowserLost(); };
  program.onBrowserClosed = [] { listing->OnBrowserClosed(); };
  QtPrompts& prompts = program.Prompts();
  prompts.onCheckClosed = [] { listing->OnVerificationClosed(); };
  prompts.onSignedIn = [] { listing->OnSignedIn(); };
  prompts.onLoginWallClosed = [] { listing->OnLoginWallClosed(); };
  // The own lists are on the site the browser last opened (the service's, unless a test points it elsewhere).
  window.onLikesChosen = [&program] {
    ListOwnList(program.Listing(), *listing, SourceKind::kLikes, program.Page().Site());
  };
  window.onCollectionsChosen = [&program] {
    ListOwnList(program.Listing(), *listing, SourceKind::kCollections, program.Page().Site());
  };
  window.onLoginChosen = [&program] { OnLoginChosen(program.Prompts(), *listing); };
  window.onSignOutChosen = [&program] { OnSignOutChosen(program.Page()); };
  window.onPreviewChosen = [&program] {
    OnPreviewChosen({program.VideoList(), program.Page(), program.Player(), program.Executor()}, PreviewAddress,
                    PreviewTitle, LoadDownloadSettings().quality);
  };
  window.onDownloadAllChosen = [] { OnDownloadAllChosen(*downloadContext); };
  // Kept settings apply from the next run, which reads them when it starts.
  window.onSettingsChosen = [&window] {
    ProgramKeyValues kept;
    EditKeptSettingsModal(&window, kept);
  };
  window.onDownloadSelectedChosen = [] { OnDownloadSelectedChosen(*downloadContext); };
  window.onStopDownloadChosen = [] { OnStopDownloadChosen(*downloadContext); };
  window.onDownloadShownChosen = [](const std::vector<int>& rows) { OnDownloadRowsChosen(*downloadContext, rows); };
  window.onOpenFolderChosen = [&program, &window] {
    const Text folder = FolderToOpen(*downloadContext);
    if (program.OpenFolder(folder)) return;
    const Text said = kFolderNotOpenedMessage + folder;
    window.ShowActivity(QString::fromStdString(said));
    program.Prompts().ShowTimedMessage(said, kProgramCaption);
  };
  // "停止下载" is offered while a run has rows to go.
  QObject::connect(window.VideoList(), &VideoListModel::RunProgressChanged, &window,
                   [&window](int /*ended*/, int total) { window.SetRunGoingOn(total > 0); });
  // The status line: the listing's steps and ends, and each run's end as its box says it (the box goes, the line
  // keeps it until the next action).
  listing->onActivity = [&window](const Text& text) { window.ShowActivity(QString::fromStdString(text)); };
  browser.onLoadFailed = [](const Text& address, const Text& error) { listing->OnPageFailed(address, error); };
  downloadContext->onRunEnded = [&window, &program](const Text& text) {
    program.Executor().Post([&window, text] { window.ShowActivity(QString::fromStdString(text)); });
  };
  program.Player().onCreated = [&program] { OnPlayerWindowCreated(program.Player(), PreviewAddress, PreviewTitle); };
}

}  // namespace tavrimo
