#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// A plain-styled button: a symbol or a text with no background of its own,
// the pointing-hand cursor over it (clear buttons, close buttons, links).
class PlainButton final : public QAbstractButton {
    Q_OBJECT
public:
    // A symbol of `size` logical pixels.
    static PlainButton *withSymbol(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);
    // A text in `font`.
    static PlainButton *withText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbol; }
    void setColor(const QColor &color);
    void setUnderline(bool underline);
    // A capsule behind the label (the notice's action button).
    void setBackground(const QColor &fill, QMargins padding);
    void setGlyphOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit PlainButton(QWidget *parent);

    QString m_symbol;
    int m_size = 0;
    QFont m_font;
    QColor m_color;
    QColor m_fill = Qt::transparent;
    QMargins m_padding;
    qreal m_opacity = 1.0;
};
