#pragma once

#include "ui/views/CallButtonStyles.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class SilentRingManager;

// The views of silent mode (this computer does not ring while the extension
// rings elsewhere). Each follows SilentRingManager::isEnabledChanged and
// changes the switch only through setEnabled, so a change made anywhere shows
// everywhere at once. The colour of silent mode is Hue::orange.

// A small orange capsule: the muted speaker and "Silencio".
class SilentRingChip final : public QWidget {
    Q_OBJECT
public:
    explicit SilentRingChip(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The round silent-mode button of the dial pad.
class SilentRingToggleButton final : public PressScaleButton {
    Q_OBJECT
public:
    explicit SilentRingToggleButton(SilentRingManager &silent, QWidget *parent = nullptr);

    // The disc: orange when on; off, the border colour at 0.6 under the
    // pointer, else the muted surface.
    QColor discColor() const;
    QString symbol() const;

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    void refresh();
    SilentRingManager &m_silent;
};

// The dial pad's notice while silent mode is on; hidden (no space) when off.
class SilentRingBanner final : public QWidget {
    Q_OBJECT
public:
    explicit SilentRingBanner(SilentRingManager &silent, QWidget *parent = nullptr);
    QAbstractButton *offButton() const { return m_off; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SilentRingManager &m_silent;
    QAbstractButton *m_off = nullptr;
};

// The row the settings screen places: icon tile, texts and a switch.
class SilentRingSettingsRow final : public QWidget {
    Q_OBJECT
public:
    explicit SilentRingSettingsRow(SilentRingManager &silent, QWidget *parent = nullptr);
    QAbstractButton *toggle() const { return m_switch; }
    SilentRingChip *chip() const { return m_chip; }
    QLabel *descriptionLabel() const { return m_description; }

private:
    void refresh();
    SilentRingManager &m_silent;
    QAbstractButton *m_switch = nullptr;
    SilentRingChip *m_chip = nullptr;
    QLabel *m_description = nullptr;
};

namespace silentring {
// "Ctrl+Shift+S" as the desktop writes it.
QString shortcutText();
QString toggleHelp(bool on);
} // namespace silentring
