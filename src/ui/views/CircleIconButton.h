#pragma once

#include "ui/Metrics.h"

#include <QAbstractButton>
#include <QColor>

namespace ui {
class Fader;
}

// A round icon button: a white glyph on a solid tint disc, or a tinted glyph
// on a faint tint (stronger under the pointer); shrinks while pressed, fades
// when disabled.
class CircleIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CircleIconButton(const QString &symbol, const QColor &tint, int size = ui::Size::iconButton,
                              bool filled = false,
                              QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    bool filled() const { return m_filled; }
    int diameter() const { return m_size; }
    void setSymbol(const QString &symbol);
    void setTint(const QColor &tint);
    bool isHovering() const;
    qreal backgroundOpacity() const;
    qreal paintOpacity() const { return isEnabled() ? 1.0 : 0.4; }

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
    int m_size;
    bool m_filled;
    ui::Fader *m_hover;
};
