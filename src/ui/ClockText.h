#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <array>

class QPainter;
class QPointF;
class QRectF;

namespace ui {

// A running time ("1:05", "1:02:09") drawn from glyphs laid out once per
// font: a clock that turns every second then does no text layout, which
// is most of what its repaint costs.
class ClockGlyphs final {
public:
    // The glyphs for the digits and the colon in this font; when the font
    // lacks one of them (another font would stand in), covers() is false.
    explicit ClockGlyphs(const QFont &font);
    // One per font, made on first use; the GUI thread only.
    static const ClockGlyphs &of(const QFont &font);

    bool covers(QStringView text) const;
    // The text's width; only for covered text.
    qreal advance(QStringView text) const;
    qreal ascent() const { return m_ascent; }
    qreal height() const { return m_height; }
    // Draws covered text with its baseline starting at origin, in the pen's colour.
    void draw(QPainter &p, const QPointF &origin, QStringView text) const;

private:
    static int slot(QChar c);

    QRawFont m_raw;
    std::array<quint32, 11> m_glyph{};
    std::array<qreal, 11> m_advance{};
    qreal m_ascent = 0;
    qreal m_height = 0;
    bool m_valid = false;
};

// The time in box as QPainter::drawText would place one line of it
// (horizontal alignment from align, centred vertically by the font's
// height), in the painter's pen; any other text, and any text on another
// device than an image or the screen, is drawn as usual.
void drawClockText(QPainter &p, const QFont &font, const QRectF &box, Qt::Alignment align, const QString &text);
// The same from glyphs alone: false, with nothing drawn, where drawClockText
// would take the usual path.
bool drawClockGlyphs(QPainter &p, const QFont &font, const QRectF &box, Qt::Alignment align, QStringView text);
// Its width as QFontMetrics::horizontalAdvance gives it.
int clockTextWidth(const QFont &font, const QString &text);

} // namespace ui
