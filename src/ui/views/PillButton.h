#pragma once

#include "ui/Metrics.h"

#include <QAbstractButton>
#include <QColor>

namespace ui {
class Fader;
}

// A capsule text button: solid tint with a white label, or a tinted label on
// a faint tint; lighter under the pointer, shrinks a little while pressed,
// fades when disabled.
class PillButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillButton(const QString &text, const QColor &tint, bool filled = false, bool compact = false,
                        QWidget *parent = nullptr);

    QColor tint() const { return m_tint; }
    bool filled() const { return m_filled; }
    bool compact() const { return m_compact; }
    void setTint(const QColor &tint);
    void setFilled(bool filled);
    // A symbol drawn before the title in the label's colour, at the screen's
    // pixel ratio; a QIcon set through setIcon is drawn when there is none.
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    bool isHovering() const;
    // Fill opacity and overall opacity as painted right now.
    qreal backgroundOpacity() const;
    qreal paintOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    int glyphSize() const { return m_compact ? ui::Size::icon11 : ui::Size::icon13; }
    bool hasGlyph() const { return !m_symbol.isEmpty() || !icon().isNull(); }

    QColor m_tint;
    bool m_filled;
    bool m_compact;
    ui::Fader *m_hover;
    QString m_symbol;
};
