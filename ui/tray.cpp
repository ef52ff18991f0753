// The tray icon and its menu.
#include "ui/tray.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "util/program_texts.h"

namespace tavrimo {
namespace {

void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

// The program carries no icon file of its own size for the tray: a small drawn one, the theme's when there is one.
QIcon TrayIcon() {
  const QIcon themed = QIcon::fromTheme(QStringLiteral("tavrimo"));
  if (!themed.isNull()) return themed;
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0xfe, 0x2c, 0x55));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("T"));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

bool ProgramTray::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

ProgramTray::ProgramTray(QObject* parent) : QObject(parent) {
  menu_ = new QMenu();
  menu_->setObjectName(QStringLiteral("托盘菜单"));
  syncAll_ = menu_->addAction(QStringLiteral("全部同步"));
  QAction* followList = menu_->addAction(QStringLiteral("关注列表"));
  QAction* showWindow = menu_->addAction(QStringLiteral("显示窗口"));
  menu_->addSeparator();
  QAction* quit = menu_->addAction(QStringLiteral("退出"));
  connect(syncAll_, &QAction::triggered, this, [this] { Run(onSyncAllChosen); }, Qt::QueuedConnection);
  connect(followList, &QAction::triggered, this, [this] { Run(onFollowListChosen); }, Qt::QueuedConnection);
  connect(showWindow, &QAction::triggered, this, [this] { Run(onShowWindowChosen); }, Qt::QueuedConnection);
  connect(quit, &QAction::triggered, this, [this] { Run(onQuitChosen); }, Qt::QueuedConnection);

  icon_ = new QSystemTrayIcon(TrayIcon(), this);
  icon_->setToolTip(QString::fromUtf8(kProgramCaption));
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) Run(onShowWindowChosen);
  });
}

ProgramTray::~ProgramTray() { delete menu_; }

void ProgramTray::Show() { icon_->show(); }

bool ProgramTray::Visible() const { return icon_->isVisible(); }

void ProgramTray::ShowMessage(const QString& title, const QString& text) {
  icon_->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

void ProgramTray::SetSyncRunning(bool running, const QString& tip) {
  syncAll_->setEnabled(!running);
  icon_->setToolTip(tip.isEmpty() ? QString::fromUtf8(kProgramCaption) : tip);
}

}  // namespace tavrimo
