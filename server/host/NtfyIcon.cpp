/*
 * Keeps a system tray icon in step with three values: the active flag, the icon and the hint.
 * ShowIcon and HideIcon change what the tray shows and record it in shown_, and UpdateIcon either
 * refreshes the visible icon or shows or hides it. The tray's activated signal goes to
 * HandleActivation, which turns each reason into a click or a double click. A right click opens
 * the popup menu when there is one, and a double click runs the menu's default item; only when
 * these do nothing do OnClick or OnDblClick run.
 */
#include "server/host/NtfyIcon.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace vorlin {

QString ShortHint(const std::string& hint) {
  // When there is no "|", find returns npos and substr keeps the whole hint.
  QString tip = QString::fromStdString(hint.substr(0, hint.find('|')));
  if (tip.size() > TNotificationIcon::kMaxTipLength) {
    // A surrogate pair is kept whole or dropped whole.
    qsizetype cut = TNotificationIcon::kMaxTipLength;
    // The length counts UTF-16 units. For example, with a 130-unit tip whose unit 126 is a high
    // surrogate, the cut moves to 126 so that the pair is not split.
    if (tip.at(cut - 1).isHighSurrogate()) --cut;
    tip.truncate(cut);
  }
  return tip;
}

TNotificationIcon::TNotificationIcon(QObject* owner) : QObject(owner), tray_(std::make_unique<QSystemTrayIcon>()) {
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { HandleActivation(reason, QCursor::pos()); });
}

TNotificationIcon::~TNotificationIcon() {
  // Cleared first so that HandleActivation ignores anything the tray reports from now on.
  enabled_ = false;
  HideIcon();
}

void TNotificationIcon::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  active ? ShowIcon() : HideIcon();
}

void TNotificationIcon::SetHint(const std::string& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  UpdateIcon();
}

void TNotificationIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  UpdateIcon();
}

QString TNotificationIcon::ShownTip() const {
  // The status texts part their lines with a CR; the tray breaks lines at LF.
  QString tip = ShortHint(hint_);
  tip.replace(QChar('\r'), QChar('\n'));
  return tip;
}

void TNotificationIcon::ShowIcon() {
  // Starts from a hidden tray, so a null icon leaves it hidden with shown_ false.
  HideIcon();
  if (icon_.isNull()) return;
  tray_->setIcon(icon_);
  tray_->setToolTip(ShownTip());
  tray_->show();
  shown_ = true;
}

void TNotificationIcon::HideIcon() {
  tray_->hide();
  shown_ = false;
}

void TNotificationIcon::UpdateIcon() {
  // While hidden, a change shows the icon only when active; ShowIcon still refuses a null icon.
  if (!shown_) {
    if (active_) ShowIcon();
    return;
  }
  if (icon_.isNull()) {
    HideIcon();
    return;
  }
  tray_->setIcon(icon_);
  tray_->setToolTip(ShownTip());
}

void TNotificationIcon::HandleActivation(QSystemTrayIcon::ActivationReason reason, const QPoint& at) {
  if (!enabled_) return;
  switch (reason) {
    case QSystemTrayIcon::Trigger: Click(TMouseButton::Left, at); break;
    case QSystemTrayIcon::Context: Click(TMouseButton::Right, at); break;
    case QSystemTrayIcon::MiddleClick: Click(TMouseButton::Middle, at); break;
    case QSystemTrayIcon::DoubleClick: DoubleClick(); break;
    default: break;
  }
}

void TNotificationIcon::Click(TMouseButton button, const QPoint& at) {
  // A right click with no usable menu still reaches OnClick as Right.
  if (button == TMouseButton::Right && PopupAtCursor(at)) return;
  if (OnClick) OnClick(button);
}

void TNotificationIcon::DoubleClick() {
  if (RunDefaultItem()) return;
  if (OnDblClick) OnDblClick();
}

bool TNotificationIcon::PopupAtCursor(const QPoint& at) {
  if (!active_ || !popupMenu_) return false;
  popupMenu_->popup(at);
  return true;
}

bool TNotificationIcon::RunDefaultItem() {
  if (!active_ || !popupMenu_ || popupMenu_->actions().isEmpty()) return false;
  QAction* item = popupMenu_->defaultAction();
  if (!item || !item->isEnabled()) return false;
  item->trigger();
  return true;
}

}  // namespace vorlin
