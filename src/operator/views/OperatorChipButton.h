#pragma once

#include "ui/Metrics.h"

#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

// A small painted button of the operator screens: an optional symbol, a
// title and an optional trailing symbol on a rounded rectangle (or a
// capsule) of its own fill. Lighter under the pointer, darker while pressed,
// faded when disabled, with the kit's focus ring.
class OperatorChipButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QString symbol;
        QString trailingSymbol;
        QFont font;
        QColor foreground;
        QBrush fill;
        qreal radius = -1;  // negative: a capsule
        QMargins padding = ui::margins(ui::Space::s8, ui::Space::s4);
        int spacing = ui::Space::s5;
        int symbolSize = 0; // 0: the font's pixel size + 1
        int trailingSize = ui::Size::icon8;
        bool centred = false; // symbol and title in the middle of a wider button

        bool operator==(const Look &) const = default;
    };

    OperatorChipButton(const QString &text, Look look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(Look look);
    void setLabel(const QString &text, const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int glyph() const;
    Look m_look;
    bool m_hover = false;
};
