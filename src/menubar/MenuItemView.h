// SPDX-License-Identifier: GPL-3.0-or-later
// One row of the status menu (280 x 40): a volume, or the memory row (class
// 5), with icon, name, "Total: %@", "Free: %@", a usage bar, and an eject or
// free-memory button at the right. Shown in the menu through a
// QWidgetAction where the tray draws Qt's own menu (XEmbed).
//
// A click on a volume row closes the menu and posts
// "openFinderWhenClickItems" with the mount point; the memory row posts
// nothing. The eject button (backDisk) asks for the eject through
// ejectRequested(): the owner ejects off the GUI thread and rebuilds the
// menu later, never from inside this row's own handler. The free-memory
// button shows "Freeing..." and posts "cleanMemoryClickAction".
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "menubar/UsageRule.h"

class QToolButton;

namespace twinsift::menubar {

inline constexpr uint64_t kMemoryRowClass = 5;
inline constexpr int32_t kMemoryRowTag = 5;

class MenuItemView final : public QWidget {
  Q_OBJECT
 public:
  // frame, class (0-4 a volume class, 5 the memory row), icon, button icon
  // (unused), can-eject, name, display type, total text, free text, disk-size
  // view (unused), tag.
  MenuItemView(const QRect& frame, uint64_t storage, const QIcon& volIcon, const QIcon& buttonIcon, bool canEject,
               const QString& name, int32_t isPrograss, const QString& totalText, const QString& freeText,
               QWidget* diskSizeView, int32_t tag, QWidget* parent = nullptr);

  void setVolumName(const QString& name);
  void setFreeTextFieldSpace(const QString& text);
  void setTotleTextFieldSpace(const QString& text);
  int32_t getTag() const { return ViewTag; }
  // Busy (an eject under way, or memory being freed): `text` in place of the
  // name and the button disabled; not busy restores both.
  void setBusy(bool busy, const QString& text = {});
  bool isBusy() const { return m_busy; }
  // A network mount is unmounted, not ejected: the button says so.
  void setUnmountsOnly(bool unmount);

  // The usage of the row's figures against errorValue; volumes of classes 2,
  // 3 and 4 never show the warning form.
  std::optional<UsageLevel> getPrograssImage() const;

  QString volumeName() const { return volumeSize; }
  QString totalText() const { return u64TotalSpace; }
  QString freeText() const { return u64FreeSpace; }
  QToolButton* backButton() const { return m_backButton; }
  QToolButton* cleanMemoryButton() const { return m_memoryButton; }

  uint64_t nTotalSize = 0;
  uint64_t nFreeSize = 0;
  int16_t volRefNumber = 0;
  int32_t volType = -1;
  std::string volRootDir;
  bool bCanEject = false;
  bool bIsDefaultVol = false;
  bool clicked = false;
  uint64_t myStorage = 0;
  int32_t aIsPrograss = 0;
  QString errorValue;  // the warning threshold in percent, as text

 Q_SIGNALS:
  void ejectRequested(int16_t volRefNumber);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void backDisk();
  void cleanMemoryButtonClick();

  QString volumeSize;  // the row's name
  QString u64TotalSpace, u64FreeSpace;
  QIcon m_icon;
  QToolButton* m_backButton = nullptr;
  QToolButton* m_memoryButton = nullptr;
  int32_t ViewTag = 0;
  bool m_busy = false;
  QString m_busyText;
};

// The coloured header over each group of rows (280 x 16), titled by the
// class's text: 0 "LOCAL_STORAGE" ... 4 "DISK_IMAGE", 5 "FREE_MEMORY"; any
// other class draws the bar alone.
class CustomGreyBarView final : public QWidget {
 public:
  CustomGreyBarView(const QRect& frame, uint64_t storage, QWidget* parent = nullptr);
  static const char* titleKey(uint64_t storage);  // nullptr for no title
  QColor myColor() const { return m_color; }
  void changeColor(const QColor& color) { m_color = color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
  uint64_t titleImplment = 0;
};

}  // namespace twinsift::menubar
