/*
 * Draws the scrolling wallboard and keeps a child tile widget for the extensions of its sections.
 * New data enters through setInputs, which matches the tiles to the data, works out the rectangles
 * and repaints what changed; a resize works out the rectangles again. Painting and clicks read
 * those stored rectangles and the scale that goes with them, so the layout must have run on the
 * current inputs first. The headline row has a cheaper path, refreshHeader, which lays the board
 * out again when the number of card rows changes.
 */
#include "operator/views/wallboard/WallboardContent.h"

#include "operator/OperatorConsoleSettings.h"
#include "operator/PanelOrderings.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

QColor white(qreal a) { return ui::withOpacity(Qt::white, a); }

// The two appearances: dark for the TV, the light theme inside the panel.
struct Look {
    bool tv;
    QColor background() const { return tv ? ui::Color::tvBackground() : ui::Color::appBackground(); }
    QColor card() const { return tv ? white(0.07) : QColor(Qt::white); }
    QColor strong() const { return tv ? QColor(Qt::white) : ui::Color::textPrimary(); }
    QColor soft() const { return tv ? white(0.65) : ui::Color::textSecondary(); }
    qreal inset() const { return tv ? 24 : 16; }
};

QFont boardFont(qreal size, QFont::Weight weight, bool digits = false)
{
    QFont f = ui::systemFont(size, weight);
    // Tabular digits share one width, so a clock or a running count does not shift sideways as its
    // numbers change.
    return digits ? ui::withTabularDigits(f) : f;
}

// The spacing is absolute, not a share of the font size. Code that measures a caption must use the
// same spacing as the code that draws it, as kpiMinimumWidth and paintKPI do with 0.4.
QFont spaced(QFont f, qreal spacing)
{
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}


// Line heights inside a headline card, and the height of the whole card, at one scale. relayout
// reserves rows from height and paintKPI steps down the card by the three line heights, so both
// take them from headerMetrics.
struct HeaderMetrics {
    qreal label, figure, detail, height;
};

HeaderMetrics headerMetrics(qreal s)
{
    HeaderMetrics m;
    m.label = QFontMetricsF(boardFont(ui::FontSize::f11 * s, QFont::Bold)).height();
    m.figure = QFontMetricsF(boardFont(ui::FontSize::f38 * s, QFont::Bold, true)).height();
    m.detail = QFontMetricsF(boardFont(ui::FontSize::f11 * s, QFont::Normal)).height();
    // Two insets of 12 * s, the three lines, and two gaps of 4 * s between them: the same steps
    // paintKPI takes. A change of spacing there needs the same change here, or the last line
    // leaves its place in the card.
    m.height = 12 * s * 2 + m.label + m.figure + m.detail + 8 * s;
    return m;
}

qreal tileHeight(qreal s)
{
    // Two text lines with 3 pixels between them, measured from the real fonts; the padding of 14 *
    // s is added below. The tile's own minimum wins when the text needs less.
    const qreal content = QFontMetricsF(boardFont(ui::FontSize::f16 * s, QFont::Bold, true)).height() + 3
        + QFontMetricsF(boardFont(ui::FontSize::f11 * s, QFont::Medium)).height();
    return std::max<qreal>(WallTileView::minimumHeightFor(s), std::ceil(content + 14 * s));
}

// The narrowest a headline card may be: its caption whole at 85 % of its
// size, beside its symbol, within the card's insets.
qreal kpiMinimumWidth(const QList<WallboardKPI> &kpis, qreal s)
{
    const QFontMetricsF fm(spaced(boardFont(ui::FontSize::f11 * s * 0.85, QFont::Bold), 0.4));
    qreal widest = 0;
    for (const WallboardKPI &kpi : kpis)
        widest = std::max(widest, fm.horizontalAdvance(kpi.title.toUpper()));
    // The symbol's size and gap are worked out as in paintKPI, and 28 * s is the two side insets
    // of 14 * s. The extra pixel absorbs rounding, so a caption measured as fitting is not elided
    // after all.
    const qreal icon = std::max(9, int(std::round(11 * s))) + 5 * s;
    return std::ceil(widest + icon + 28 * s + 1);
}

// Cards per row of the headline: all in one row when their captions fit,
// else as many rows as needed, filled evenly (six as three and three).
int kpisPerRow(qreal width, qreal gap, qsizetype count, qreal minimum)
{
    if (count <= 0)
        return 1;
    const int n = int(count);
    // A row of k cards needs k minimum widths and k - 1 gaps, so adding one gap to the width lets
    // a plain division give the count. The clamp keeps at least one card on a row, however narrow,
    // and no more than there are.
    const int fit = std::clamp(int(std::floor((width + gap) / (minimum + gap))), 1, n);
    const int rows = (n + fit - 1) / fit;
    // Both divisions round up. Six cards with room for five give (6 + 4) / 5 = 2 rows and (6 + 1)
    // / 2 = 3 cards on each; seven with room for four give four and three.
    return (n + rows - 1) / rows;
}

struct Grid {
    int columns;
    qreal cellWidth;
};

Grid grid(qreal width, qreal minimum, qreal spacing)
{
    // Fits as many columns as the minimum width allows, then widens them to use up the row. A
    // width of 1000, a minimum of 190 and a spacing of 10 give floor(1010 / 200) = 5 columns of
    // (1000 - 40) / 5 = 192. A width below the minimum still gives one column, so callers can
    // divide by columns.
    const int columns = std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
    return {columns, (width - spacing * (columns - 1)) / columns};
}

} // namespace


// Hours and minutes in the short form (without seconds, which a clock drawn
// once a minute must not show). The clock and its date are the user's, in
// the desktop's language and order, though the board's own words are Spanish.
QString WallboardContent::clockTime(const QDateTime &now)
{
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Takes the seconds together with the separator before them: "HH:mm:ss" becomes "HH:mm". A
    // format without seconds stays as it is.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    format.remove(seconds);
    return locale.toString(now.toLocalTime().time(), format);
}

// The long date without its year.
QString WallboardContent::clockDate(const QDateTime &now)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Matches the year with the spaces, punctuation and quoted word before it. "dddd, d 'de' MMMM
    // 'de' yyyy" loses " 'de' yyyy" but keeps the first quoted word, because no year follows that
    // one.
    static const QRegularExpression year(QStringLiteral("[\\s,.]*(?:'[^']*'\\s*)?y+[.]?"));
    format.remove(year);
    while (format.endsWith(QLatin1Char(',')) || format.endsWith(QLatin1Char(' ')))
        format.chop(1);
    return locale.toString(now.toLocalTime().date(), format);
}

WallboardContent::WallboardContent(WallTileView::Services tileServices,
                                   std::function<QList<WallboardKPI>(const QDateTime &)> kpis,
                                   std::function<QDateTime()> now, QWidget *parent)
    : QWidget(parent)
    , m_tileServices(tileServices)
    , m_kpis(std::move(kpis))
    , m_now(std::move(now))
{
    // It fills its own background: nothing under it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WallboardContent::setInputs(const Inputs &inputs)
{
    // Only what changed is repainted: an update of this widget's whole area
    // would repaint every tile over it too.
    const bool appearance = inputs.tv != m_in.tv;
    // Both comparisons need the old m_in, so they come before the assignment. Departments are
    // compared by value because this widget paints their cards; sections count here by number
    // alone, since their header rows are repainted below and their tiles repaint themselves.
    const bool blocks = inputs.departments != m_in.departments || inputs.sections.size() != m_in.sections.size();
    m_in = inputs;
    // syncTiles fills this list, and both syncTiles and relayout may set m_layoutChanged, so all
    // of that comes before the choice of what to repaint. relayout places the tiles syncTiles
    // leaves behind, which fixes the order of the two.
    m_glowChanged.clear();
    syncTiles();
    relayout();
    if (appearance || blocks || m_layoutChanged) {
        update();
    } else {
        for (const QRectF &row : std::as_const(m_sectionRows))
            update(row.toAlignedRect());
        // Updates the ring around the tile without the tile itself. Seven pixels stay within the
        // eight-pixel gap between tiles, so the neighbours are not repainted either.
        for (WallTileView *tile : std::as_const(m_glowChanged))
            update(QRegion(tile->geometry().adjusted(-7, -7, 7, 7)) - tile->geometry());
    }
    m_layoutChanged = false;
}

// While the number of rows holds, the blocks below stay where they are and the headline rectangle
// is enough to repaint. The figures fetched for the row count are not kept: paintHeader asks for
// them again when it draws.
void WallboardContent::refreshHeader()
{
    // A figure that came or went may need the cards on another row.
    if (headerRows(m_headerRect) != m_headerRows) {
        relayout();
        update();
        return;
    }
    update(m_headerRect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Reads the left and right edges of header but not its height, so relayout can pass a rectangle
// that has none yet. m_scale must be up to date, and the cards must be divided as in paintHeader,
// or the reserved height would not suit the rows drawn. Without figures the answer is still 1,
// which keeps a row for the clock.
int WallboardContent::headerRows(const QRectF &header) const
{
    const QDateTime now = m_now();
    const QList<WallboardKPI> kpis = m_kpis(now);
    if (kpis.isEmpty())
        return 1;
    const qreal width = headerCardsRight(header, now) - header.left();
    const int perRow = kpisPerRow(width, 12 * m_scale, kpis.size(), kpiMinimumWidth(kpis, m_scale));
    return int((kpis.size() + perRow - 1) / perRow);
}

// Tiles move from m_tiles to kept as the new data claims them. What remains in m_tiles belongs to
// extensions that went, and is deleted at the end.
void WallboardContent::syncTiles()
{
    QHash<QString, WallTileView *> kept;
    QList<WallTileView *> order;
    QList<QList<WallTileView *>> bySection;
    for (const PanelSection &section : m_in.sections) {
        // A copy, so sorting leaves m_in alone. The sort is stable, so of two items with the same
        // number the one listed first gets the tile.
        QList<OperatorExtensionDTO> items = section.items;
        // By number as a person reads it: 209 before 1001.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto &a, const auto &b) { return compareNumbers(a.number, b.number); });
        QList<WallTileView *> tiles;
        for (const OperatorExtensionDTO &ext : items) {
            // An extension listed in two sections has a tile in each, hence the section in the
            // key. The separator keeps the parts distinct: without it, section "a1" with number
            // "2" and section "a" with number "12" would share a key.
            const QString key = section.id + QChar(0x1f) + ext.number;
            WallTileView *tile = m_tiles.take(key);
            if (!tile && kept.contains(key))
                continue; // the same number twice in a section: one tile
            if (!tile)
                tile = new WallTileView(m_tileServices, this);
            // Read before setInputs replaces the tile's extension. The glow lies outside the tile
            // and is painted by this widget, so a tile that starts or stops ringing is noted for a
            // repaint of its surroundings.
            const bool rang = tile->inputs().ext.isRinging();
            WallTileInputs in;
            in.ext = ext;
            in.isSelected = m_in.selectedNumber && *m_in.selectedNumber == ext.number;
            in.isService = m_in.services.contains(ext.number);
            in.scale = m_scale;
            if (tile->setInputs(in) && rang != ext.isRinging())
                m_glowChanged.append(tile);
            kept.insert(key, tile);
            order.append(tile);
            tiles.append(tile);
        }
        bySection.append(tiles);
    }
    // Removed tiles leave a hole to repaint.
    if (!m_tiles.isEmpty())
        m_layoutChanged = true;
    // m_order and m_sectionTiles may still point to the deleted tiles until they are replaced just
    // below, so nothing may walk them in between.
    qDeleteAll(m_tiles);
    m_tiles = std::move(kept);
    m_order = std::move(order);
    m_sectionTiles = std::move(bySection);
}

void WallboardContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    // The full update below already covers the tiles that moved. Left set, the flag would force
    // another full repaint at the next setInputs.
    m_layoutChanged = false;
    update();
}

void WallboardContent::relayout()
{
    const Look look{m_in.tv};
    const qreal width = this->width();
    const qreal s = wallboard::scaleFor(width);
    // The scale must reach m_scale and the tiles before the rest: headerRows reads m_scale, and
    // the tile widths asked for further down depend on the inputs each tile holds.
    if (s != m_scale) {
        m_scale = s;
        for (WallTileView *tile : std::as_const(m_order)) {
            WallTileInputs in = tile->inputs();
            in.scale = s;
            tile->setInputs(in);
        }
    }
    const qreal inset = look.inset();
    const qreal inner = std::max<qreal>(0, width - 2 * inset);
    qreal y = inset;
    // The row count decides the height, so it is asked for with a provisional rectangle.
    // paintHeader divides the height the other way round: two rows reserve two card heights plus
    // 12 * s, and taking off that gap and halving gives the card height back.
    m_headerRows = headerRows(QRectF(inset, y, inner, 0));
    m_headerRect = QRectF(inset, y, inner, m_headerRows * headerMetrics(s).height + (m_headerRows - 1) * 12 * s);
    y = m_headerRect.bottom() + 16 * s;

    // With fewer than two departments these stay empty, which switches off the block in paintEvent
    // and leaves departmentAt nothing to hit.
    m_deptRects.clear();
    m_deptHeading = {};
    if (m_in.departments.size() >= 2) {
        const qreal headingH = QFontMetricsF(boardFont(ui::FontSize::f10_5 * s, QFont::Bold)).height();
        m_deptHeading = QRectF(inset, y, inner, headingH);
        y += headingH + 8;
        const Grid g = grid(inner, 190 * s, 10);
        // Insets of 10 * s above and below, the name line, the bar of 7 * s and the legend line,
        // with 6 pixels between them. paintDepartment steps through the same sizes, so the two
        // must change together.
        const qreal cardH = 20 * s + QFontMetricsF(boardFont(ui::FontSize::f12_5 * s, QFont::DemiBold)).height() + 6
            + 7 * s + 6 + QFontMetricsF(boardFont(ui::FontSize::f10_5 * s, QFont::Medium)).height();
        for (int i = 0; i < m_in.departments.size(); ++i) {
            const int row = i / g.columns;
            const int col = i % g.columns;
            m_deptRects.append(QRectF(inset + col * (g.cellWidth + 10), y + row * (cardH + 10), g.cellWidth, cardH));
        }
        // Rounded up, so a partly filled last row counts: seven cards in three columns take (7 +
        // 2) / 3 = 3 rows.
        const int rows = int((m_in.departments.size() + g.columns - 1) / g.columns);
        y += rows * cardH + (rows - 1) * 10 + 16 * s;
    }

    m_sectionRows.clear();
    const qreal titleH = QFontMetricsF(boardFont(ui::FontSize::f13 * s, QFont::DemiBold)).height();
    // Columns as wide as the longest name needs, so none is cut short
    // (never narrower than the board's own tile, nor wider than the row).
    qreal tileMinimum = 108 * s;
    for (WallTileView *tile : std::as_const(m_order))
        tileMinimum = std::max(tileMinimum, WallTileView::widthFor(tile->inputs()));
    // One grid serves all the sections, so their columns line up. One long name therefore widens
    // the tiles of the whole board.
    const Grid g = grid(inner, std::min(tileMinimum, inner), 8);
    const qreal tileH = tileHeight(s);
    for (int i = 0; i < m_sectionTiles.size(); ++i) {
        if (i > 0)
            y += 14;
        m_sectionRows.append(QRectF(inset, y, inner, titleH));
        y += titleH + 8;
        const QList<WallTileView *> &tiles = m_sectionTiles.at(i);
        for (int k = 0; k < tiles.size(); ++k) {
            const int row = k / g.columns;
            const int col = k % g.columns;
            const QRectF cell(inset + col * (g.cellWidth + 8), y + row * (tileH + 8), g.cellWidth, tileH);
            WallTileView *tile = tiles.at(k);
            // Compared after rounding to whole pixels, the form in which a widget holds its
            // geometry. A tile that stays put then does not raise the flag and cause a full
            // repaint.
            if (tile->geometry() != cell.toRect()) {
                tile->setGeometry(cell.toRect());
                m_layoutChanged = true;
            }
            // A child created after its parent was shown stays hidden until it is shown itself.
            // isVisibleTo leaves aside whether the board is on screen, so a hidden board does not
            // make its tiles look unshown.
            if (!tile->isVisibleTo(this))
                tile->show();
        }
        if (!tiles.isEmpty()) {
            const int rows = int((tiles.size() + g.columns - 1) / g.columns);
            y += rows * tileH + (rows - 1) * 8;
        }
    }
    y += inset;
    const int height = int(std::ceil(y));
    // A higher minimum may resize the widget and bring relayout back through resizeEvent. At an
    // unchanged width that pass arrives at the same height and stops at this check.
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

void WallboardContent::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look{m_in.tv};
    // The constructor promised Qt that this widget paints its whole area, so the exposed part is
    // filled first. The fill also wipes the glow of a tile that stopped ringing.
    p.fillRect(event->rect(), look.background());
    if (event->rect().intersects(m_headerRect.toAlignedRect()))
        paintHeader(p);
    if (!m_deptHeading.isEmpty()) {
        p.setFont(spaced(boardFont(ui::FontSize::f10_5 * m_scale, QFont::Bold), 0.5));
        p.setPen(look.soft());
        p.drawText(m_deptHeading, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PRESENCIA POR DEPARTAMENTO"));
        for (int i = 0; i < m_deptRects.size(); ++i) {
            if (event->rect().intersects(m_deptRects.at(i).toAlignedRect()))
                paintDepartment(p, m_deptRects.at(i), m_in.departments.at(i));
        }
    }
    for (int i = 0; i < m_sectionRows.size() && i < m_in.sections.size(); ++i) {
        if (event->rect().intersects(m_sectionRows.at(i).toAlignedRect()))
            paintSectionHeader(p, m_sectionRows.at(i), m_in.sections.at(i));
    }
    // The glow around ringing tiles, drawn here because it reaches past them.
    for (WallTileView *tile : std::as_const(m_order)) {
        if (!tile->inputs().ext.isRinging())
            continue;
        // Eight pixels take in the seven-pixel ring that setInputs updates, so a change of glow
        // passes this test.
        const QRect around = tile->geometry().adjusted(-8, -8, 8, 8);
        if (!event->rect().intersects(around))
            continue;
        QColor glow = tile->inputs().accentColor();
        glow.setAlphaF(0.6);
        // Child widgets are drawn after their parent, so the shadow lies beneath the tile. It
        // starts 1.5 pixels inside the tile's edge, which leaves no gap between the two.
        ui::paintSoftShadow(p, QRectF(tile->geometry()).adjusted(1.5, 1.5, -1.5, -1.5), WallTileView::cornerRadius,
                            glow, 6, QPointF(0, 0));
    }
}

qreal WallboardContent::clockWidth(const QDateTime &now) const
{
    const qreal s = m_scale;
    const QFontMetricsF tm(boardFont(ui::FontSize::f34 * s, QFont::DemiBold, true));
    const QFontMetricsF dm(boardFont(ui::FontSize::f12 * s, QFont::Normal));
    // The wider of the two lines decides. Of the 16 extra pixels, paintHeader leaves 8 free at the
    // right of the text. The width follows the text, so measuring and drawing must use the same
    // moment.
    return std::max(tm.horizontalAdvance(clockTime(now)), dm.horizontalAdvance(clockDate(now))) + 16;
}

qreal WallboardContent::headerCardsRight(const QRectF &header, const QDateTime &now) const
{
    qreal right = header.right();
    if (m_in.tv) {
        // With a right edge of 1896, a clock 200 wide and a scale of 1, the cards end at 1684. A
        // close button starting at 1650 brings that down to 1642. The limit holds for all rows of
        // cards, though the clock stands beside the first.
        right -= clockWidth(now) + 12 * m_scale;
        // The close button floats over the clock's column, not over a card.
        if (m_in.closeLeft)
            right = std::min(right, *m_in.closeLeft - 8.0);
    }
    return right;
}

void WallboardContent::paintHeader(QPainter &p)
{
    const qreal s = m_scale;
    const QDateTime now = m_now();
    const QList<WallboardKPI> kpis = m_kpis(now);
    // Sent before the early return for an empty list, so WallboardView plans its next tick even
    // when the header holds nothing but the clock.
    Q_EMIT headerPainted(kpis);
    if (m_in.tv) {
        // The clock, at the trailing end of the row (of the first row when
        // the cards take two).
        const QFont timeFont = boardFont(ui::FontSize::f34 * s, QFont::DemiBold, true);
        const QFont dateFont = boardFont(ui::FontSize::f12 * s, QFont::Normal);
        const QString time = clockTime(now);
        const QString date = clockDate(now);
        const QFontMetricsF tm(timeFont);
        const QFontMetricsF dm(dateFont);
        const qreal w = clockWidth(now);
        const qreal h = tm.height() + 2 + dm.height();
        const qreal rowH = std::min(m_headerRect.height(), headerMetrics(s).height);
        const QRectF clock(m_headerRect.right() - w, m_headerRect.top() + rowH / 2 - h / 2, w, h);
        p.setFont(timeFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(clock.left(), clock.top(), w - 8, tm.height()), Qt::AlignRight | Qt::AlignVCenter, time);
        p.setFont(dateFont);
        p.setPen(white(0.6));
        p.drawText(QRectF(clock.left(), clock.top() + tm.height() + 2, w - 8, dm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, date);
    }
    if (kpis.isEmpty())
        return;
    const qreal gap = 12 * s;
    const qreal right = headerCardsRight(m_headerRect, now);
    const qreal width = right - m_headerRect.left();
    // Counted again from the figures just fetched. The cards share the height relayout reserved,
    // so they stay within the header rectangle even if this count differs from m_headerRows until
    // refreshHeader next compares them.
    const int perRow = kpisPerRow(width, gap, kpis.size(), kpiMinimumWidth(kpis, s));
    const int rows = int((kpis.size() + perRow - 1) / perRow);
    const qreal cardW = (width - gap * (perRow - 1)) / perRow;
    const qreal cardH = (m_headerRect.height() - gap * (rows - 1)) / rows;
    for (int i = 0; i < kpis.size(); ++i) {
        const int row = i / perRow;
        const int col = i % perRow;
        const QRectF card(m_headerRect.left() + col * (cardW + gap), m_headerRect.top() + row * (cardH + gap), cardW,
                          cardH);
        paintKPI(p, card, kpis.at(i), now);
    }
}

void WallboardContent::paintKPI(QPainter &p, const QRectF &card, const WallboardKPI &kpi, const QDateTime &now)
{
    const Look look{m_in.tv};
    const qreal s = m_scale;
    const HeaderMetrics m = headerMetrics(s);
    const QColor &accent = kpi.color;
    p.setPen(Qt::NoPen);
    p.setBrush(look.card());
    p.drawRoundedRect(card, ui::Radius::r14 * s, ui::Radius::r14 * s);
    if (!m_in.tv) {
        // A line half a pixel wide, drawn a quarter of a pixel in, keeps its whole stroke inside
        // the card.
        p.setPen(QPen(ui::Color::borderSoft(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), ui::Radius::r14 * s, ui::Radius::r14 * s);
    }
    // The accent bar along the top edge.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(card.left() + 14 * s, card.top(), card.width() - 28 * s, 3), ui::Radius::r2,
                      ui::Radius::r2);

    const QRectF body = card.adjusted(14 * s, 12 * s, -14 * s, -12 * s);
    qreal y = body.top();
    // Label: symbol and caption in capitals.
    const int iconSize = std::max(9, int(std::round(11 * s)));
    const QPixmap icon = ui::icon(kpi.icon, accent, iconSize, p.device()->devicePixelRatioF());
    qreal x = body.left();
    if (!icon.isNull()) {
        p.drawPixmap(QPointF(x, y + (m.label - iconSize) / 2), icon);
        x += iconSize + 5 * s;
    }
    // A narrow card takes the caption a little smaller before cutting it.
    const QRectF labelRect(x, y, body.right() - x, m.label);
    const QString caption = kpi.title.toUpper();
    QFont labelFont = spaced(boardFont(ui::FontSize::f11 * s, QFont::Bold), 0.4);
    // Tries smaller sizes in steps of 0.5 down to 70 %: from 11 that means 11, 10.5 and so on to
    // 8. If none fits, the last size tried stays in labelFont and the caption is elided.
    for (qreal size = ui::FontSize::f11 * s; size >= ui::FontSize::f11 * s * 0.7; size -= 0.5) {
        labelFont = spaced(boardFont(size, QFont::Bold), 0.4);
        if (QFontMetricsF(labelFont).horizontalAdvance(caption) <= labelRect.width())
            break;
    }
    p.setFont(labelFont);
    p.setPen(accent);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(labelFont).elidedText(caption, Qt::ElideRight, labelRect.width()));
    // Steps by the full-size line height even when the caption shrank, so the figures of
    // neighbouring cards stay level.
    y += m.label + 4 * s;

    // Figure: a live count from clockStart, else the value; shrinks to 60 % before eliding.
    const QString value = kpi.clockStart ? formatCallDuration(kpi.clockStart->msecsTo(now) / 1000) : kpi.value;
    QFont figureFont = boardFont(ui::FontSize::f38 * s, QFont::Bold, true);
    // The step grows with the scale. From 38 at scale 1 the sizes run 38, 36 and so on to 24,
    // since 22 falls below the floor of 22.8.
    for (qreal size = ui::FontSize::f38 * s; size >= ui::FontSize::f38 * s * 0.6; size -= 2 * s) {
        figureFont = boardFont(size, QFont::Bold, true);
        if (QFontMetricsF(figureFont).horizontalAdvance(value) <= body.width())
            break;
    }
    p.setFont(figureFont);
    p.setPen(look.strong());
    const QRectF figureRect(body.left(), y, body.width(), m.figure);
    p.drawText(figureRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(figureFont).elidedText(value, Qt::ElideRight, figureRect.width()));
    y += m.figure + 4 * s;

    const QFont detailFont = boardFont(ui::FontSize::f11 * s, QFont::Normal);
    p.setFont(detailFont);
    p.setPen(look.soft());
    const QRectF detailRect(body.left(), y, body.width(), m.detail);
    p.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(detailFont).elidedText(kpi.detail.value_or(QStringLiteral(" ")), Qt::ElideRight,
                                                    detailRect.width()));
}

void WallboardContent::paintDepartment(QPainter &p, const QRectF &card, const DepartmentInfo &d)
{
    const Look look{m_in.tv};
    const qreal s = m_scale;
    p.setPen(Qt::NoPen);
    p.setBrush(look.card());
    p.drawRoundedRect(card, ui::Radius::r10 * s, ui::Radius::r10 * s);
    if (!m_in.tv) {
        p.setPen(QPen(ui::Color::borderSoft(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), ui::Radius::r10 * s, ui::Radius::r10 * s);
    }
    const QRectF body = card.adjusted(10 * s, 10 * s, -10 * s, -10 * s);
    qreal y = body.top();
    // Top line: name, and free of total.
    const QFont nameFont = boardFont(ui::FontSize::f12_5 * s, QFont::DemiBold);
    const QFont countFont = boardFont(ui::FontSize::f11 * s, QFont::Medium, true);
    const qreal lineH = QFontMetricsF(nameFont).height();
    const QString count = QString::number(d.free) + QLatin1Char('/') + QString::number(d.total) + QStringLiteral(" libres");
    // The count is measured first and takes the width it needs. The name gets the rest, less a gap
    // of 8 pixels, and is elided there, so a long name does not run into the count.
    const qreal countW = QFontMetricsF(countFont).horizontalAdvance(count);
    p.setFont(countFont);
    p.setPen(d.free == 0 ? ui::Color::alert() : look.soft());
    p.drawText(QRectF(body.right() - countW, y, countW, lineH), Qt::AlignRight | Qt::AlignVCenter, count);
    p.setFont(nameFont);
    p.setPen(look.strong());
    const qreal nameW = std::max<qreal>(0, body.width() - countW - 8);
    p.drawText(QRectF(body.left(), y, nameW, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(d.name, Qt::ElideRight, nameW));
    y += lineH + 6;

    // The presence bar, clipped to a capsule.
    const QRectF bar(body.left(), y, body.width(), 7 * s);
    // The clip has to be undone before the legend is drawn: the legend lies outside the bar and
    // would otherwise be cut away.
    p.save();
    QPainterPath capsule;
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.setClipPath(capsule);
    p.setPen(Qt::NoPen);
    const struct {
        int count;
        const QColor &color;
    } segments[] = {{d.free, ui::Color::success()}, {d.ringing, ui::Color::warning()}, {d.busy, ui::Color::alert()},
                    {d.dnd, ui::Hue::purple()}, {d.offline, ui::Color::textTertiary()}};
    qreal x = bar.left();
    // At least one, so a department whose total is zero does not cause a division by zero.
    const qreal total = std::max(d.total, 1);
    for (const auto &seg : segments) {
        if (seg.count <= 0)
            continue;
        // Each segment gives up 1.5 pixels for the gap after it: on a bar of 160 pixels, 4 of 8 is
        // drawn 78.5 wide and the next segment starts at 80. The minimum of 3 keeps a small share
        // visible; the sum may then run past the bar's end, where the clip cuts it.
        const qreal w = std::max<qreal>(3, seg.count * bar.width() / total - 1.5);
        p.setBrush(seg.color);
        p.drawRect(QRectF(x, bar.top(), w, bar.height()));
        x += w + 1.5;
    }
    p.restore();
    y += bar.height() + 6;

    // Legend: ringing, busy (always), do-not-disturb, offline.
    const QFont legendFont = boardFont(ui::FontSize::f10_5 * s, QFont::Medium, true);
    const QFontMetricsF lm(legendFont);
    const int iconSize = std::max(8, int(std::round(9 * s)));
    const struct {
        int count;
        bool always;
        const char *symbol;
        const QColor &color;
    } items[] = {{d.ringing, false, "bell.fill", ui::Color::warning()},
                 {d.busy, true, "phone.fill", ui::Color::alert()},
                 {d.dnd, false, "minus.circle.fill", ui::Hue::purple()},
                 {d.offline, false, "moon.zzz.fill", ui::Color::textTertiary()}};
    x = body.left();
    p.setFont(legendFont);
    // The free count is left out because the top line shows it. x moves on just for entries that
    // are drawn, so those left out at zero leave no hole.
    for (const auto &item : items) {
        if (!item.always && item.count <= 0)
            continue;
        const QPixmap icon = ui::icon(QString::fromLatin1(item.symbol), item.color, iconSize,
                                      p.device()->devicePixelRatioF());
        p.drawPixmap(QPointF(x, y + (lm.height() - iconSize) / 2), icon);
        x += iconSize + 3;
        const QString n = QString::number(item.count);
        p.setPen(look.soft());
        p.drawText(QRectF(x, y, lm.horizontalAdvance(n) + 1, lm.height()), Qt::AlignLeft | Qt::AlignVCenter, n);
        x += lm.horizontalAdvance(n) + 8;
    }
}

void WallboardContent::paintSectionHeader(QPainter &p, const QRectF &row, const PanelSection &section)
{
    const Look look{m_in.tv};
    const qreal s = m_scale;
    const QFont titleFont = boardFont(ui::FontSize::f13 * s, QFont::DemiBold);
    const QFont countFont = boardFont(ui::FontSize::f11 * s, QFont::Normal);
    qreal x = row.left();
    // At most 60 % of the row goes to the title, which leaves room for the counts after it. The
    // extra pixel keeps rounding from eliding a title that fits.
    const qreal titleW = std::min(row.width() * 0.6, QFontMetricsF(titleFont).horizontalAdvance(section.title) + 1);
    p.setFont(titleFont);
    p.setPen(look.strong());
    p.drawText(QRectF(x, row.top(), titleW, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(section.title, Qt::ElideRight, titleW));
    x += titleW + 8;
    const QString n = QString::number(section.items.size());
    const qreal nW = QFontMetricsF(countFont).horizontalAdvance(n) + 1;
    p.setFont(countFont);
    p.setPen(look.soft());
    p.drawText(QRectF(x, row.top(), nW, row.height()), Qt::AlignLeft | Qt::AlignVCenter, n);
    x += nW + 8;
    if (m_in.tv)
        return;
    // The section's counts in short: on a call, ringing, free.
    const struct {
        int count;
        const QColor &color;
        const char *word;
    } parts[] = {{section.activeCount, ui::Color::alert(), " en llamada"},
                 {section.ringingCount, ui::Color::warning(), " sonando"},
                 {section.freeCount, ui::Color::success(), section.freeCount == 1 ? " libre" : " libres"}};
    const QFont summaryFont = boardFont(ui::FontSize::f11 * s, QFont::Medium, true);
    const QFontMetricsF sm(summaryFont);
    p.setFont(summaryFont);
    for (const auto &part : parts) {
        if (part.count <= 0)
            continue;
        const QString text = QString::number(part.count) + QString::fromLatin1(part.word);
        // A dot of 6 pixels, a gap of 4, then the text. The loop ends at the first part without
        // room instead of trying a shorter one, so calls have priority over ringing, and ringing
        // over free.
        const qreal w = 6 + 4 + sm.horizontalAdvance(text);
        if (x + w > row.right())
            break;
        p.setPen(Qt::NoPen);
        p.setBrush(part.color);
        p.drawEllipse(QRectF(x, row.center().y() - 3, 6, 6));
        p.setPen(look.soft());
        p.drawText(QRectF(x + 10, row.top(), w - 10 + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + 10;
    }
}

// The index is valid for both m_deptRects and m_in.departments, which relayout keeps in the same
// order. The gaps between cards give -1, as does a board without department cards.
int WallboardContent::departmentAt(const QPointF &pos) const
{
    for (int i = 0; i < m_deptRects.size(); ++i) {
        if (m_deptRects.at(i).contains(pos))
            return i;
    }
    return -1;
}

void WallboardContent::mouseReleaseEvent(QMouseEvent *event)
{
    // The signal goes out in both appearances and the receiver decides what a click means;
    // WallboardView ignores it on the TV.
    const int i = event->button() == Qt::LeftButton ? departmentAt(event->position()) : -1;
    if (i >= 0 && i < m_in.departments.size())
        Q_EMIT departmentClicked(m_in.departments.at(i).name);
    QWidget::mouseReleaseEvent(event);
}

bool WallboardContent::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = departmentAt(help->pos());
        if (i >= 0 && i < m_in.departments.size()) {
            const QString &name = m_in.departments.at(i).name;
            // The tip gives the name in full, which the card may have elided. Passing the card's
            // rectangle lets Qt hide the tip once the pointer leaves that card.
            QToolTip::showText(help->globalPos(), ui::plainToolTip(m_in.tv ? name : QStringLiteral("Ver ") + name + QStringLiteral(" en la rejilla")),
                               this, m_deptRects.at(i).toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}
