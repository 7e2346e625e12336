/*
 * Draws and measures times such as "1:05" from eleven glyphs and advances kept per font, and hands
 * any other text to QPainter or QFontMetrics. Both the drawing and the measuring side fetch the
 * font's set through of(), ask covers() and only then call advance() or draw(), which index the
 * tables without a check. The constructor sets m_valid last, so a set whose layout failed at any
 * step covers nothing and the usual text path takes over.
 */
#include "ui/ClockText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>

#include <memory>

namespace ui {

namespace {

// The order here is the table index: slot() gives 0 to 9 for the digits and 10 for the colon, so a
// new character needs slot() and both arrays changed with it.
constexpr QStringView clockCharacters = u"0123456789:";

} // namespace

ClockGlyphs::ClockGlyphs(const QFont &font)
{
    // Laid out as one run, so the glyphs and their advances are the ones the
    // usual text path would use; a fallback font would split the run.
    QTextLayout layout(clockCharacters.toString(), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return;
    const QList<quint32> glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    if (glyphs.size() != qsizetype(m_glyph.size()) || positions.size() != glyphs.size())
        return;
    for (size_t i = 0; i < m_glyph.size(); ++i) {
        // Index 0 is a font's missing-glyph mark, so such a font must not count as covering the
        // clock.
        if (glyphs[qsizetype(i)] == 0)
            return;
        m_glyph[i] = glyphs[qsizetype(i)];
        // An advance is the distance to the next glyph's start; the colon comes last and uses the
        // end of the line instead. Starts at 0, 8 and 16 give the first two digits 8 each.
        const qreal next = i + 1 < m_glyph.size() ? positions[qsizetype(i + 1)].x() : line.naturalTextWidth();
        m_advance[i] = next - positions[qsizetype(i)].x();
    }
    m_raw = runs.front().rawFont();
    const QFontMetricsF metrics(font);
    m_ascent = metrics.ascent();
    m_height = metrics.height();
    m_valid = m_raw.isValid();
}

const ClockGlyphs &ClockGlyphs::of(const QFont &font)
{
    // Never deleted: a font engine let go after the application has ended
    // would outlive the font system it came from.
    static auto *const made = new QHash<QString, std::shared_ptr<const ClockGlyphs>>;
    const QString key = font.key();
    auto it = made->constFind(key);
    if (it == made->constEnd())
        it = made->insert(key, std::make_shared<const ClockGlyphs>(font));
    return **it;
}

int ClockGlyphs::slot(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return c == u':' ? 10 : -1;
}

bool ClockGlyphs::covers(QStringView text) const
{
    if (!m_valid || text.isEmpty())
        return false;
    for (QChar c : text) {
        if (slot(c) < 0)
            return false;
    }
    return true;
}

qreal ClockGlyphs::advance(QStringView text) const
{
    qreal w = 0;
    // An uncovered character has slot -1, which as size_t lies far outside the array, hence the
    // need for covers() first.
    for (QChar c : text)
        w += m_advance[size_t(slot(c))];
    return w;
}

void ClockGlyphs::draw(QPainter &p, const QPointF &origin, QStringView text) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (QChar c : text) {
        const auto i = size_t(slot(c));
        glyphs.append(m_glyph[i]);
        positions.append(QPointF(x, 0));
        x += m_advance[i];
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.drawGlyphRun(origin, run);
}

bool drawClockGlyphs(QPainter &p, const QFont &font, const QRectF &box, Qt::Alignment align, QStringView text)
{
    const ClockGlyphs &glyphs = ClockGlyphs::of(font);
    // Glyphs alone carry no text: a document, a picture or a recording of
    // what was painted gets the text itself.
    const bool onScreen = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    if (!onScreen || !glyphs.covers(text))
        return false;
    const qreal w = glyphs.advance(text);
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - w;
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - w / 2;
    // Centres the font's height, not the ink: a box 40 high and a font 20 high leave 10 above. The
    // ascent then leads down to the baseline, where glyph runs start.
    const qreal top = box.top() + (box.height() - glyphs.height()) / 2;
    glyphs.draw(p, QPointF(x, top + glyphs.ascent()), text);
    return true;
}

void drawClockText(QPainter &p, const QFont &font, const QRectF &box, Qt::Alignment align, const QString &text)
{
    if (drawClockGlyphs(p, font, box, align, text))
        return;
    p.setFont(font);
    p.drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

int clockTextWidth(const QFont &font, const QString &text)
{
    const ClockGlyphs &glyphs = ClockGlyphs::of(font);
    if (!glyphs.covers(text))
        return QFontMetrics(font).horizontalAdvance(text);
    return qRound(glyphs.advance(text));
}

} // namespace ui
