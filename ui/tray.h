// The tray icon: "全部同步", "显示窗口" and "退出" from its menu, and its balloon message.
#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tavrimo {

// GUI thread. Made only where the desktop has a tray (Available); the On... members run when the item is chosen,
// or for onShowWindowChosen when the icon itself is clicked, and do nothing while empty.
class ProgramTray : public QObject {
  Q_OBJECT

 public:
  // Whether the desktop shows tray icons now.
  static bool Available();

  explicit ProgramTray(QObject* parent = nullptr);
  ~ProgramTray() override;

  std::function<void()> onSyncAllChosen;     // "全部同步"
  std::function<void()> onFollowListChosen;  // "关注列表"
  std::function<void()> onShowWindowChosen;  // "显示窗口", or a click on the icon
  std::function<void()> onQuitChosen;        // "退出"

  void Show();
  bool Visible() const;
  // A balloon next to the icon, for the desktops without a notification service.
  void ShowMessage(const QString& title, const QString& text);
  // While a sync runs "全部同步" cannot start another; the tip says what it does.
  void SetSyncRunning(bool running, const QString& tip);

  QMenu* Menu() const { return menu_; }
  QSystemTrayIcon* Icon() const { return icon_; }

 private:
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* syncAll_ = nullptr;
};

}  // namespace tavrimo
