// The tray icon of the desktop program: an icon in the notification area
// with a tip, a menu opened by a right click and a default menu item run by
// a double click. The system's tray reports clicks, not the single button
// movements, so the events are click and double click.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

namespace vorlin {

enum class TMouseButton { Left, Right, Middle };

class TNotificationIcon : public QObject {
 public:
  static constexpr int kMaxTipLength = 127;

  explicit TNotificationIcon(QObject* owner = nullptr);
  // Disables the events and takes the icon off the tray.
  ~TNotificationIcon() override;

  // The icon is shown while Active and while it has an icon.
  bool Active() const { return active_; }
  void SetActive(bool active);
  // While false, the tray's clicks are ignored.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // The tip; only the part before the first "|" is shown, cut to 127
  // characters. Setting the same text again changes nothing.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  const QIcon& Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);
  // The menu of a right click; forgotten when the menu is destroyed.
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

  std::function<void(TMouseButton)> OnClick;
  std::function<void()> OnDblClick;

  // Whether the icon is in the tray now.
  bool Shown() const { return shown_; }
  // The tip as the tray shows it.
  QString ShownTip() const;
  // Hands one activation of the tray to the events (the tray's own signal
  // arrives here; tests call it directly). at: the cursor position.
  void HandleActivation(QSystemTrayIcon::ActivationReason reason, const QPoint& at);

  void ShowIcon();
  void HideIcon();
  void UpdateIcon();
  // Opens PopupMenu at the point; false when inactive or without menu.
  bool PopupAtCursor(const QPoint& at);
  // Triggers the menu's default item when it is enabled; false otherwise.
  bool RunDefaultItem();

 private:
  void Click(TMouseButton button, const QPoint& at);
  void DoubleClick();

  std::unique_ptr<QSystemTrayIcon> tray_;
  bool active_ = true;
  bool enabled_ = true;
  bool shown_ = false;
  std::string hint_;
  QIcon icon_;
  QPointer<QMenu> popupMenu_;
};

// The part of a hint the tray shows: up to the first "|", at most 127 characters.
QString ShortHint(const std::string& hint);

}  // namespace vorlin
