// Test-only, never packaged: loaded with LD_PRELOAD into the unpacked program, it uses the program's own windows as
// a person would (paste the link, start, "全部下载", open About, close the window) and writes what it saw to a
// report file, one "key=value" a line. The program itself has no test switch; this library reaches its widgets by
// their object names.
// Environment: TAVRIMO_DRIVER_LINK   the homepage link to paste
//              TAVRIMO_DRIVER_ROWS   how many rows the listing must show before downloading
//              TAVRIMO_DRIVER_REPORT the report file
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "gui/skin_kit_probe.h"

namespace {

constexpr int kStatusColumn = 3;
constexpr qint64 kGiveUpMs = 240000;

// Where the skin kit library this process has loaded lives, from the process's own memory map; "" when none is.
QString LoadedSkinKit() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  for (const QByteArray& line : maps.readAll().split('\n')) {
    int at = line.indexOf('/');
    if (at >= 0 && line.endsWith("/SkinH_EL.dll")) return QFile::decodeName(line.mid(at));
  }
  return {};
}

QWidget* VisibleTopLevel(const QString& objectName) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->objectName() == objectName) return widget;
  }
  return nullptr;
}

bool IsFinalStatus(const QString& status) {
  return status == QStringLiteral("下载成功!") || status == QStringLiteral("下载失败!") ||
         status == QStringLiteral("解析失败");
}

class Driver : public QObject {
 public:
  Driver() : report_(QString::fromLocal8Bit(qgetenv("TAVRIMO_DRIVER_REPORT"))) {
    report_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start(50);
  }

 private:
  enum class Stage { kWaitWindow, kWaitRows, kWaitDownloads, kWaitDoneBox, kWaitAbout, kWaitAboutGone, kClosed };

  void Write(const QString& key, const QString& value) {
    report_.write(QStringLiteral("%1=%2\n").arg(key, value).toUtf8());
    report_.flush();
  }

  void Step() {
    if (stage_ == Stage::kClosed) return;
    QWidget* main = VisibleTopLevel(QStringLiteral("MainWindow"));
    if (clock_.elapsed() > kGiveUpMs) {
      Write(QStringLiteral("gave-up-at-stage"), QString::number(static_cast<int>(stage_)));
      Close(main);
      return;
    }
    if (main == nullptr) return;
    auto* table = main->findChild<QTableView*>(QStringLiteral("超级列表框1"));
    switch (stage_) {
      case Stage::kWaitWindow: {
        const QString kit = LoadedSkinKit();
        Write(QStringLiteral("skin-kit"), kit);
        Write(QStringLiteral("skin-attach-count"), QString::number(tavrimo::testing::SkinKitAttachCount(kit)));
        main->findChild<QLineEdit*>(QStringLiteral("编辑框_个人主页链接"))
            ->setText(QString::fromLocal8Bit(qgetenv("TAVRIMO_DRIVER_LINK")));
        main->findChild<QPushButton*>(QStringLiteral("按钮_开始获取"))->click();
        stage_ = Stage::kWaitRows;
        break;
      }
      case Stage::kWaitRows:
        if (table->model()->rowCount() == qEnvironmentVariableIntValue("TAVRIMO_DRIVER_ROWS")) {
          Write(QStringLiteral("rows"), QString::number(table->model()->rowCount()));
          Choose(main, QStringLiteral("全部下载"));
          stage_ = Stage::kWaitDownloads;
        }
        break;
      case Stage::kWaitDownloads: {
        QStringList statuses;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
          statuses << table->model()->index(row, kStatusColumn).data().toString();
        }
        if (std::all_of(statuses.begin(), statuses.end(), IsFinalStatus)) {
          Write(QStringLiteral("statuses"), statuses.join(QLatin1Char(',')));
          stage_ = Stage::kWaitDoneBox;
        }
        break;
      }
      case Stage::kWaitDoneBox:
        // The run's closing box; it closes by itself, after which the About window can be opened.
        if (auto* box = qobject_cast<QMessageBox*>(VisibleTopLevel(QStringLiteral("TimedMessageBox")))) {
          Write(QStringLiteral("done-box"), box->text());
          box->close();
          Choose(main, QStringLiteral("关于"));
          stage_ = Stage::kWaitAbout;
        }
        break;
      case Stage::kWaitAbout:
        if (QWidget* about = VisibleTopLevel(QStringLiteral("AboutWindow"))) {
          Write(QStringLiteral("about-tooltip"), about->toolTip());
          about->close();
          stage_ = Stage::kWaitAboutGone;
        }
        break;
      case Stage::kWaitAboutGone:
        if (VisibleTopLevel(QStringLiteral("AboutWindow")) == nullptr) Close(main);
        break;
      case Stage::kClosed:
        break;
    }
  }

  // Chooses a popup menu entry the way a click on it does.
  static void Choose(QWidget* main, const QString& text) {
    for (QAction* action : main->findChild<QMenu*>(QStringLiteral("菜单"))->actions()) {
      // Queued: the About window is modal and would otherwise run its loop inside this step.
      if (action->text() == text) QTimer::singleShot(0, action, &QAction::trigger);
    }
  }

  void Close(QWidget* main) {
    Write(QStringLiteral("closing"), QStringLiteral("1"));
    stage_ = Stage::kClosed;
    timer_.stop();
    if (main != nullptr) main->close();
  }

  QFile report_;
  QElapsedTimer clock_;
  QTimer timer_;
  Stage stage_ = Stage::kWaitWindow;
};

// Runs in the application object's constructor; the driver itself starts once the event loop runs.
void StartDriver() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { new Driver(); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
