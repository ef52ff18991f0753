// The settings window "设置", its menu item and the kept settings: defaults, a round trip through the store and the
// window, damaged kept values, the controls' ranges, the validator's refusal and the folder chooser.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <tuple>
#include <vector>

#include "app/core_bindings.h"
#include "app/globals.h"
#include "app/program_settings.h"
#include "app/qt_program.h"
#include "app/settings_store.h"
#include "gui_test_support.h"
#include "runtime/video_list_store.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/user_folders.h"
#include "ui/window_loading.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;
using testing::VisibleTopLevel;

// Flattens the settings into one tuple so that a single EXPECT_EQ compares them together. The
// enums are cast to int, which gives them a plain equality and a readable number in a failure
// message. The tests that compare whole settings see just what is listed here, so a field added to
// DownloadSettings has to be added here as well before the round trips cover it.
auto Fields(const DownloadSettings& settings) {
  return std::make_tuple(settings.folder, settings.nameTemplate, settings.dayFolder, settings.simultaneousDownloads,
                         static_cast<int>(settings.quality), static_cast<int>(settings.browserWindow),
                         settings.extras.sidecar, settings.extras.cover, settings.extras.music);
}

// Handed to the window as plain text for the folder field's placeholder; the tests using it never
// open or create this folder.
const QString kDefaultFolder = QStringLiteral("/home/someone/Videos/Tavrimo");

// An empty Text means the settings are accepted, so OK and the checks that use this validator meet
// no refusal.
Text NoProblem(const DownloadSettings&) { return Text(); }

// Every test here works on the same kept settings of the process. Clearing them before each test
// keeps values saved by one from being read by the next, which matters most to the test that
// expects nothing to be kept.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ProgramSettings().clear(); }  // the process's own settings folder (PrepareHeadlessQt)
};

TEST_F(SettingsTest, NothingKeptReadsAsTheDefaultsAndTheWindowShowsThem) {
  const DownloadSettings loaded = LoadDownloadSettings();
  // Loading from an empty store must equal a value-initialised DownloadSettings. The literal
  // checks after it pin the defaults themselves, since a changed initialiser in the struct would
  // alter both sides of this comparison alike and pass.
  EXPECT_EQ(Fields(loaded), Fields(DownloadSettings{}));
  EXPECT_EQ(loaded.nameTemplate, "{title}");
  EXPECT_TRUE(loaded.dayFolder);
  EXPECT_EQ(loaded.simultaneousDownloads, 3);
  EXPECT_EQ(loaded.quality, VideoQuality::kBestH264);
  EXPECT_EQ(loaded.browserWindow, BrowserWindow::kHidden);

  SettingsWindow window(loaded, kDefaultFolder, NoProblem);
  EXPECT_EQ(window.windowTitle().toStdString(), "设置");
  // An empty folder stands for the default one. The path is shown as a placeholder and not as the
  // field's text, so accepting the window untouched keeps the setting empty instead of fixing
  // today's default path in it.
  EXPECT_TRUE(window.FolderEdit()->text().isEmpty());
  EXPECT_EQ(window.FolderEdit()->placeholderText(), kDefaultFolder);
  EXPECT_EQ(window.NameTemplateEdit()->text().toStdString(), "{title}");
  // The hint names every field, and its tip says what the two listing fields give.
  const QString hint = window.NameHint()->text();
  for (const char* field : {"{title}", "{id}", "{date}", "{author}", "{mix}", "{source}", "{n}"}) {
    EXPECT_TRUE(hint.contains(QString::fromUtf8(field))) << field << " in " << hint.toStdString();
  }
  const QString tip = window.NameHint()->toolTip();
  for (const char* word : {"{mix}", "{source}", "合集", "喜欢", "收藏"}) {
    EXPECT_TRUE(tip.contains(QString::fromUtf8(word))) << word << " in " << tip.toStdString();
  }
  EXPECT_TRUE(window.DayFolderBox()->isChecked());
  EXPECT_EQ(window.DayFolderBox()->text().toStdString(), "按日期建立子文件夹");
  EXPECT_EQ(window.SimultaneousBox()->value(), 3);
  EXPECT_EQ(window.QualityBox()->currentText().toStdString(), "最高(H.264)");
  EXPECT_EQ(window.BrowserBox()->currentText().toStdString(), "隐藏（默认）");
  EXPECT_EQ(window.BrowserNote()->text().toStdString(), "下次启动浏览器时生效");
  EXPECT_EQ(window.BrowseButton()->text().toStdString(), "浏览...");
  EXPECT_EQ(window.OkButton()->text().toStdString(), "确定");
  EXPECT_EQ(window.CancelButton()->text().toStdString(), "取消");
  // The window is not shown in this test, so isVisible() would be false for any of its children.
  // isVisibleTo() asks whether the label would appear if the window were shown, which is what
  // tells a hidden label from a waiting one.
  EXPECT_FALSE(window.ProblemLabel()->isVisibleTo(&window));
  // What is kept beside the media: a group of its own, every box off.
  EXPECT_EQ(window.ExtrasGroup()->title().toStdString(), "同时保存");
  const struct {
    QCheckBox* box;
    const char* text;
  } extras[] = {{window.SidecarBox(), "作品信息 (<名称>.json)"},
                {window.CoverBox(), "封面 (<名称>_cover.jpg)"},
                {window.MusicBox(), "音乐 (<名称>_music.mp3)"}};
  for (const auto& extra : extras) {
    EXPECT_EQ(extra.box->text().toStdString(), extra.text);
    EXPECT_FALSE(extra.box->isChecked()) << extra.text;
    EXPECT_EQ(extra.box->parentWidget(), static_cast<QWidget*>(window.ExtrasGroup())) << extra.text;
  }
}

// What the window shows is what it gives back, and what is kept is what is read next time.
TEST_F(SettingsTest, EveryFieldSurvivesTheStoreAndTheWindow) {
  // Between them the cases use all three qualities, both browser choices, both values of each
  // checkbox, and 1 and 8, the two ends of the simultaneous range. The folders include an empty
  // one, one with a space and one outside ASCII, because each of these could be lost on the way
  // through the settings file.
  const DownloadSettings cases[] = {
      {"/srv/视频", "{date}/{author}/{title}_{n}", false, 1, VideoQuality::kBestAny, BrowserWindow::kShown},
      {"", "{id}", true, 8, VideoQuality::kStandard, BrowserWindow::kHidden, {true, false, true}},
      {"/tmp/a b", "{title}", false, 5, VideoQuality::kBestH264, BrowserWindow::kShown, {false, true, false}},
      {"/tmp/c", "{title}", true, 2, VideoQuality::kBestH264, BrowserWindow::kHidden, {true, true, true}},
  };
  for (const DownloadSettings& settings : cases) {
    // The store is not cleared between cases, so each save has to replace what the case before it
    // left. The second case has an empty folder, for example, and must not read back "/srv/视频"
    // from the first.
    SaveDownloadSettings(settings);
    const DownloadSettings loaded = LoadDownloadSettings();
    EXPECT_EQ(Fields(loaded), Fields(settings)) << settings.nameTemplate;
    SettingsWindow window(loaded, kDefaultFolder, NoProblem);
    EXPECT_EQ(Fields(window.Settings()), Fields(settings)) << settings.nameTemplate;
    EXPECT_EQ(window.SidecarBox()->isChecked(), settings.extras.sidecar);
    EXPECT_EQ(window.CoverBox()->isChecked(), settings.extras.cover);
    EXPECT_EQ(window.MusicBox()->isChecked(), settings.extras.music);
  }
  // A box the person ticks is what the window gives back.
  SettingsWindow window(DownloadSettings{}, kDefaultFolder, NoProblem);
  // click() takes the same path as a person's click, toggling the box from off to on. Comparing
  // all of Fields afterwards also shows that the other settings stayed at their defaults.
  window.CoverBox()->click();
  DownloadSettings coverOnly;
  coverOnly.extras.cover = true;
  EXPECT_EQ(Fields(window.Settings()), Fields(coverOnly));
}

// A settings file as the program has written it since the settings were first kept loads as it was chosen, from the
// file the program has always used; and what is kept now reads back in the same texts.
TEST_F(SettingsTest, ASettingsFileWithTodaysKeysLoads) {
  const QString path = ProgramSettings().fileName();
  ASSERT_TRUE(path.endsWith(QStringLiteral("/tavrimo/tavrimo.conf"))) << path.toStdString();
  // The \x escapes are the UTF-8 bytes of 视频, so the file holds the raw characters. The space
  // after \x91 also ends that escape: a hex escape takes as many hex digits as follow, and the "a"
  // would otherwise become part of it.
  const char kept[] =
      "[browser]\n"
      "window=shown\n"
      "\n"
      "[download]\n"
      "dayFolder=false\n"
      "folder=/srv/\xE8\xA7\x86\xE9\xA2\x91 a\n"
      "nameTemplate={date}/{author}/{title}_{n}\n"
      "quality=bestAny\n"
      "simultaneous=5\n"
      "\n"
      "[follow]\n"
      "pauseSeconds=4\n"
      "redownloadDeleted=true\n";
  {
    // The inner scope closes the file, which flushes it, before the settings are loaded from the
    // same path. The length written is sizeof kept - 1 to leave out the terminating zero of the
    // literal.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(kept), static_cast<qint64>(sizeof kept - 1));
  }
  const DownloadSettings loaded = LoadDownloadSettings();
  EXPECT_EQ(Fields(loaded), Fields(DownloadSettings{"/srv/视频 a", "{date}/{author}/{title}_{n}", false, 5,
                                                    VideoQuality::kBestAny, BrowserWindow::kShown}));
  // Fields holds neither of the two [follow] values, so they are checked one by one.
  EXPECT_EQ(loaded.syncPauseSeconds, 4);
  EXPECT_TRUE(loaded.redownloadDeletedOnSync);

  SaveDownloadSettings(loaded);
  // QSettings may hold changes back in memory; sync() writes them out, so that the file read next
  // contains what was just saved.
  ProgramSettings().sync();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The same keys and texts are written back, with the extras' keys (off) beside them, the following ones as read.
  const char written[] =
      "[browser]\n"
      "window=shown\n"
      "\n"
      "[download]\n"
      "cover=false\n"
      "dayFolder=false\n"
      "folder=/srv/\xE8\xA7\x86\xE9\xA2\x91 a\n"
      "music=false\n"
      "nameTemplate={date}/{author}/{title}_{n}\n"
      "quality=bestAny\n"
      "sidecar=false\n"
      "simultaneous=5\n"
      "\n"
      "[follow]\n"
      "pauseSeconds=4\n"
      "redownloadDeleted=true\n";
  // The whole file is compared, including the order of groups and keys, which is alphabetical. A
  // new kept setting therefore needs its line in the expected text at its sorted place.
  EXPECT_EQ(file.readAll().toStdString(), written);
}

// Each damaged value falls back to its own default; the values beside it are still read.
TEST_F(SettingsTest, UnusableKeptValuesFallBackToTheirDefaults) {
  // Each of these six values differs from its default. A fallback can then be told from a value
  // that was read, and a neighbour that wrongly fell back with the damaged one shows up too.
  const DownloadSettings kept{"/srv/downloads", "{id}", false, 6, VideoQuality::kStandard, BrowserWindow::kShown};
  const struct {
    const char* key;
    QVariant value;
  } damaged[] = {
      {"download/simultaneous", 0},
      {"download/simultaneous", 9},
      {"download/simultaneous", -3},
      {"download/simultaneous", QStringLiteral("many")},
      {"download/quality", QStringLiteral("ultra")},
      {"download/quality", 2},
      {"download/dayFolder", QStringLiteral("maybe")},
      {"download/nameTemplate", QString()},
      {"browser/window", QStringLiteral("visible")},
      {"browser/window", 1},
      {"browser/window", true},
  };
  for (const auto& entry : damaged) {
    // Saving the full set first undoes the damage of the previous round, so exactly one value is
    // bad at a time.
    SaveDownloadSettings(kept);
    ProgramSettings().setValue(QString::fromLatin1(entry.key), entry.value);
    DownloadSettings expected = kept;
    const QString key = QString::fromLatin1(entry.key);
    // A number out of range is dropped, not clamped: a kept 9 reads as the default 3, not as the
    // maximum 8. Typing into the window's number box differs, as there 9 becomes 8.
    if (key.endsWith(QStringLiteral("simultaneous"))) expected.simultaneousDownloads = 3;
    if (key.endsWith(QStringLiteral("quality"))) expected.quality = VideoQuality::kBestH264;
    if (key.endsWith(QStringLiteral("dayFolder"))) expected.dayFolder = true;
    if (key.endsWith(QStringLiteral("nameTemplate"))) expected.nameTemplate = "{title}";
    if (key.endsWith(QStringLiteral("window"))) expected.browserWindow = BrowserWindow::kHidden;
    EXPECT_EQ(Fields(LoadDownloadSettings()), Fields(expected))
        << entry.key << " " << entry.value.toString().toStdString();
  }
}

TEST_F(SettingsTest, ControlsOfferOnlyTheAllowedChoices) {
  SettingsWindow window(DownloadSettings{}, kDefaultFolder, NoProblem);
  QSpinBox* simultaneous = window.SimultaneousBox();
  EXPECT_EQ(simultaneous->minimum(), 1);
  EXPECT_EQ(simultaneous->maximum(), 8);
  const struct {
    int asked, shown;
  } values[] = {{0, 1}, {1, 1}, {4, 4}, {8, 8}, {9, 8}, {100, 8}};
  for (const auto& value : values) {
    // A QSpinBox does not refuse a value outside its range but moves it to the nearest end, so 0
    // gives 1 and 100 gives 8.
    simultaneous->setValue(value.asked);
    EXPECT_EQ(window.Settings().simultaneousDownloads, value.shown) << value.asked;
  }

  QComboBox* quality = window.QualityBox();
  const struct {
    const char* name;
    VideoQuality quality;
  } qualities[] = {{"最高(H.264)", VideoQuality::kBestH264},
                   {"最高(含H.265)", VideoQuality::kBestAny},
                   {"标准", VideoQuality::kStandard}};
  // ASSERT ends the test here if the count differs, before the loop indexes the table. The order
  // matters beyond this test: the menu item's test picks its quality and browser choice by index.
  ASSERT_EQ(quality->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(quality->itemText(i).toStdString(), qualities[i].name);
    quality->setCurrentIndex(i);
    EXPECT_EQ(window.Settings().quality, qualities[i].quality) << i;
  }

  QComboBox* browser = window.BrowserBox();
  const struct {
    const char* name;
    BrowserWindow window;
  } browsers[] = {{"隐藏（默认）", BrowserWindow::kHidden}, {"显示窗口", BrowserWindow::kShown}};
  ASSERT_EQ(browser->count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(browser->itemText(i).toStdString(), browsers[i].name);
    browser->setCurrentIndex(i);
    EXPECT_EQ(window.Settings().browserWindow, browsers[i].window) << i;
  }

  // Empty fields mean the defaults their grey texts show.
  window.NameTemplateEdit()->clear();
  window.FolderEdit()->setText(QStringLiteral("  "));
  // The two empty fields come back differently: the template is replaced by "{title}", while the
  // folder, its blanks trimmed, stays empty to mean the default folder.
  EXPECT_EQ(window.Settings().nameTemplate, "{title}");
  EXPECT_EQ(window.Settings().folder, "");
}

// The validator sees the settings the controls show; its reason stays in the open window until the settings pass.
TEST_F(SettingsTest, ARefusedChoiceShowsTheReasonAndKeepsTheWindowOpen) {
  std::vector<Text> checked;
  // A non-empty Text refuses the settings and is the reason shown to the person. Recording the
  // template on each call lets the end of the test see when the validator was asked.
  auto validator = [&](const DownloadSettings& settings) {
    checked.push_back(settings.nameTemplate);
    return settings.nameTemplate.find('}') == Text::npos ? Text("文件名模板缺少 }") : Text();
  };
  bool driven = false;
  // Queued before the modal call, because that call does not return until the window closes; the
  // lambda runs inside its event loop. An ASSERT in here leaves just the lambda, not the test.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleTopLevel<SettingsWindow>() != nullptr; }));
    SettingsWindow* window = VisibleTopLevel<SettingsWindow>();
    EXPECT_EQ(QApplication::activeModalWidget(), window);
    window->NameTemplateEdit()->setText(QStringLiteral("{title"));
    window->SimultaneousBox()->setValue(5);
    window->OkButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->ProblemLabel()->isVisible());
    EXPECT_EQ(window->ProblemLabel()->text().toStdString(), "文件名模板缺少 }");
    window->NameTemplateEdit()->setText(QStringLiteral("{title}_{n}"));
    driven = true;
    window->OkButton()->click();
  });
  std::optional<DownloadSettings> chosen =
      LoadSettingsWindowModal(nullptr, DownloadSettings{}, kDefaultFolder, validator);
  EXPECT_TRUE(driven);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->nameTemplate, "{title}_{n}");
  EXPECT_EQ(chosen->simultaneousDownloads, 5);
  // Two entries for two OK clicks: changing the controls alone does not ask the validator.
  EXPECT_EQ(checked, (std::vector<Text>{"{title", "{title}_{n}"}));
  EXPECT_EQ(VisibleTopLevel<SettingsWindow>(), nullptr);
}

TEST_F(SettingsTest, CancelGivesNothingBackAndAsksNoValidator) {
  int asked = 0;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleTopLevel<SettingsWindow>() != nullptr; }));
    SettingsWindow* window = VisibleTopLevel<SettingsWindow>();
    window->SimultaneousBox()->setValue(7);
    window->CancelButton()->click();
  });
  // The 7 set before Cancel is dropped: the caller receives an empty optional, which it can tell
  // apart from accepted settings that happen to equal the defaults.
  std::optional<DownloadSettings> chosen = LoadSettingsWindowModal(nullptr, DownloadSettings{}, kDefaultFolder,
                                                                   [&](const DownloadSettings&) {
                                                                     ++asked;
                                                                     return Text();
                                                                   });
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(asked, 0);
}

// "浏览..." starts at the default folder when the field is empty and puts the chosen folder into the field.
TEST_F(SettingsTest, BrowseFillsTheFolderField) {
  QTemporaryDir start, chosen;
  ASSERT_TRUE(start.isValid() && chosen.isValid());
  SettingsWindow window(DownloadSettings{}, start.path(), NoProblem);
  window.show();
  QString startedAt;
  // The button's click blocks while the folder dialog is open, so the steps that drive the dialog
  // must be queued first. The starting folder is read before setDirectory() moves the dialog away
  // from it.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(ProcessEventsUntil([] { return VisibleTopLevel<QFileDialog>() != nullptr; }));
    QFileDialog* dialog = VisibleTopLevel<QFileDialog>();
    startedAt = dialog->directory().absolutePath();
    dialog->setDirectory(chosen.path());
    dialog->selectFile(chosen.path());
    static_cast<QDialog*>(dialog)->accept();  // public there, protected in QFileDialog
  });
  window.BrowseButton()->click();
  EXPECT_EQ(startedAt, QDir(start.path()).absolutePath());
  // The field shows the path with the platform's separators, while the settings carry it with
  // forward slashes.
  EXPECT_EQ(window.FolderEdit()->text(), QDir::toNativeSeparators(chosen.path()));
  EXPECT_EQ(window.Settings().folder, chosen.path().toStdString());
}

// The program's "设置": the window opens with the kept settings, the download settings check refuses a folder that
// cannot be written, and what the window accepts is kept for the next run.
TEST_F(SettingsTest, TheMenuItemOpensTheKeptSettingsAndKeepsWhatTheCheckLetsThrough) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The 2 and "{id}" differ from the defaults, so the opened window proves that it read the kept
  // settings. They are left unchanged below and must still be there after the second save.
  SaveDownloadSettings({"", "{id}", true, 2, VideoQuality::kBestAny});
  CreateGlobals();
  VideoListStore store;
  QtProgram program(store);
  MainWindow window(store);
  program.AttachMainWindow(&window);
  BindCoreHandlers(window, program);
  window.show();

  // Polled rather than scheduled once: the window opens inside the item's handler, in a loop of its own.
  QString placeholder, refusal;
  int shownSimultaneous = 0;
  bool driven = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    SettingsWindow* settings = VisibleTopLevel<SettingsWindow>();
    if (settings == nullptr || driven) return;
    // Set before anything is clicked, so a later tick of the timer that finds the window still
    // open does not drive it a second time.
    driven = true;
    placeholder = settings->FolderEdit()->placeholderText();
    shownSimultaneous = settings->SimultaneousBox()->value();
    // No folder can be created under /proc, even by root, so the refusal does not depend on the
    // user running the test.
    settings->FolderEdit()->setText(QStringLiteral("/proc/tavrimo-cannot-be-made"));
    settings->OkButton()->click();
    // Read between the two OK clicks, while the refused window is still open. If no reason is
    // visible the text stays empty and the prefix check below fails.
    refusal = settings->ProblemLabel()->isVisible() ? settings->ProblemLabel()->text() : QString();
    settings->FolderEdit()->setText(folder.path());
    // Index 2 is "标准" and index 1 is "显示窗口", which the final comparison expects as kStandard and
    // kShown.
    settings->QualityBox()->setCurrentIndex(2);
    settings->BrowserBox()->setCurrentIndex(1);
    settings->OkButton()->click();
  });
  driver.start(10);
  for (QAction* item : window.PopupMenu()->actions()) {
    // The item is found by its text. If no item matches, nothing opens, driven stays false and the
    // wait below fails.
    if (item->text() == QStringLiteral("设置")) item->trigger();
  }
  ASSERT_TRUE(ProcessEventsUntil([&] { return driven && VisibleTopLevel<SettingsWindow>() == nullptr; }));

  EXPECT_EQ(shownSimultaneous, 2);
  EXPECT_EQ(placeholder, QDir::toNativeSeparators(QString::fromStdString(ProgramUserFolders().downloadBase)));
  EXPECT_TRUE(refusal.startsWith(QStringLiteral("无法写入下载文件夹"))) << refusal.toStdString();
  const DownloadSettings kept = LoadDownloadSettings();
  EXPECT_EQ(Fields(kept), Fields(DownloadSettings{folder.path().toStdString(), "{id}", true, 2,
                                                  VideoQuality::kStandard, BrowserWindow::kShown}));
}

}  // namespace
}  // namespace tavrimo
