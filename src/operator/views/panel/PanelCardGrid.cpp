/*
 * Shows the panel's extensions as cards in a scroll area, with widgets made only for the cards
 * near the viewport. setContent turns the content into card inputs, relayout works out rectangles
 * for one of three modes, and pinHeaders and placeVisible then put headers and recycled cards in
 * place; scrolling repeats just those last two. Cells refer to card inputs by index, so
 * buildInputs must be followed by relayout before anything reads a cell. A running fold calls
 * relayout at each step. Arrow keys, group drops and the focus ring work from the last layout's
 * rectangles rather than from widgets.
 */
#include "operator/views/panel/PanelCardGrid.h"

#include "operator/OperatorConsole.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "operator/views/panel/PanelSectionHeaders.h"
#include "operator/views/panel/PanelSections.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Cards this far outside the viewport are made ahead, so a small scroll
// does not show empty space for a frame.
constexpr int kOverscan = 160;
// A section folds and unfolds with an ease-in-out of 0.18 s.
constexpr int kFoldMs = 180;

// A header may be the source of the drag that led here: it goes once the
// event loop is back, out of sight at once.
void discard(QWidget *header)
{
    header->hide();
    header->deleteLater();
}

} // namespace

// The tall widget inside the scroll area: it paints the group cards' frames
// and takes group drops; the cards and headers are its children.
class PanelCanvas final : public QWidget {
public:
    // The grid passes itself from its own member initialisers, so this may only keep the
    // reference: other members of the grid may not be set up yet.
    explicit PanelCanvas(PanelCardGrid &grid)
        : m_grid(grid)
    {
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Around the card, in the gap the layout leaves between cards.
        if (m_grid.hasFocus()) {
            // The ring needs the focus as well as a cursor, which is why focusInEvent and
            // focusOutEvent both repaint its area.
            if (const auto *cell = m_grid.keyCursorCell()) {
                const auto &in = m_grid.m_lists.at(cell->list).at(cell->index);
                ui::paintFocusRing(p, QRectF(cell->rect), ui::RingShape::roundedRect, extcard::cornerRadius(in));
            }
        }
        // Only columns mode has frames, and a divider is added only along with a frame, so without
        // frames nothing is left to draw.
        if (m_grid.m_frames.isEmpty())
            return;
        for (const auto &f : m_grid.m_frames) {
            if (!f.rect.adjusted(-2, -2, 2, 2).intersects(event->rect()))
                continue;
            const bool target = m_grid.m_draggedOver == f.key;
            p.setBrush(ui::withOpacity(Qt::white, 0.6));
            p.setPen(target ? QPen(ui::Color::brand(), 2) : QPen(ui::withOpacity(ui::Color::border(), 0.6), 1));
            // Half the pen's width, 1 for the 2-pixel pen and 0.5 for the 1-pixel one, so the
            // stroke stays inside the frame's rectangle.
            const qreal inset = target ? 1 : 0.5;
            p.drawRoundedRect(QRectF(f.rect).adjusted(inset, inset, -inset, -inset), ui::Radius::r14, ui::Radius::r14);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::divider());
        for (const QRect &d : m_grid.m_dividers) {
            if (d.intersects(event->rect()))
                p.drawRect(d);
        }
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (m_grid.groupDragMoved(*event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (m_grid.groupDragMoved(*event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { m_grid.groupDragLeft(); }
    void dropEvent(QDropEvent *event) override
    {
        if (m_grid.groupDropped(*event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    PanelCardGrid &m_grid;
};

PanelCardGrid::PanelCardGrid(ExtensionCardView::Services cards, Hooks hooks, QWidget *parent)
    : QScrollArea(parent)
    , m_cardServices(cards)
    , m_hooks(std::move(hooks))
    , m_canvas(new PanelCanvas(*this))
{
    setObjectName(QStringLiteral("panelCardGrid"));
    // The panel's keys go here: the cursor through the cards, and Space or
    // Return for the console while no card is under the cursor.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layout functions size the canvas themselves: its width follows the viewport, its height
    // the content.
    setWidgetResizable(false);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
    // A slim bar in the theme's muted tint rather than the stock one.
    ui::makeThinScrollBar(verticalScrollBar());
    // Scrolling leaves the layout's rectangles as they are, so a full relayout is not needed here.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        pinHeaders();
        placeVisible();
    });
}

PanelCardGrid::~PanelCardGrid() = default;

// Folds start before m_content is replaced, as finding them takes the old and the new state
// together, and before buildInputs, which keeps a folding section's cards only if the section is
// already in m_folds. In another order the cards would vanish at the first step.
void PanelCardGrid::setContent(Content content)
{
    // A section shown before and after that folded or unfolded does so in steps.
    if (content.mode != Mode::reception && content.mode == m_content.mode && ui::animationsEnabled() && isVisible()) {
        QSet<QString> before;
        for (const PanelSection &s : std::as_const(m_content.sections))
            before.insert(s.id);
        for (const PanelSection &s : content.sections) {
            const bool folded = content.layout.isSectionCollapsed(s.id);
            if (before.contains(s.id) && m_content.layout.isSectionCollapsed(s.id) != folded)
                startFold(s.id, folded);
        }
    }
    const Cell *ringed = keyCursorCell();
    // Copied because relayout empties m_cells, which leaves the pointer dangling.
    const QRect ringBefore = ringed ? ringed->rect : QRect();
    m_content = std::move(content);
    if (m_content.mode != Mode::columns)
        m_draggedOver.reset();
    buildInputs();
    relayout();
    // The ring follows its card, and goes with it.
    const Cell *cell = keyCursorCell();
    if (!cell)
        m_keyCursor.reset();
    // The old and the new place both need a repaint, to wipe the ring and to draw it again:
    // relayout repaints the canvas only when frames or dividers changed.
    if (!ringBefore.isNull() && (!cell || cell->rect != ringBefore)) {
        m_canvas->update(ringBefore.adjusted(-4, -4, 4, 4));
        updateKeyRing(cell);
    }
}

// Rebuilds m_lists so that, in grid and columns mode, list i belongs to section i, even when that
// section is shut and its list is empty. The layout functions find their cards by this index.
void PanelCardGrid::buildInputs()
{
    const Content &c = m_content;
    const bool reception = c.mode == Mode::reception;
    const QHash<QString, int> keys = reception ? PanelSections::favoriteKeys(c.favorites) : QHash<QString, int>{};
    const auto make = [&](const OperatorExtensionDTO &e) {
        ExtensionCardInputs in;
        in.ext = e;
        in.isFavorite = c.layout.favorites.contains(e.number);
        in.isSelected = c.selected == e.number;
        in.isService = c.layout.services.contains(e.number);
        if (const auto note = c.layout.notes.constFind(e.number); note != c.layout.notes.constEnd())
            in.note = *note;
        // Without the first test, an extension with an empty number would be marked as own while
        // the own number is not known.
        in.isOwn = !c.ownNumber.isEmpty() && e.number == c.ownNumber;
        in.density = reception ? PanelDensity::large : c.density;
        in.style = reception ? ExtensionCardInputs::Style::person : ExtensionCardInputs::Style::tile;
        if (const auto key = keys.constFind(e.number); key != keys.constEnd())
            in.favoriteKey = *key;
        return in;
    };
    const auto listOf = [&](const QList<OperatorExtensionDTO> &items) {
        QList<ExtensionCardInputs> out;
        out.reserve(items.size());
        for (const OperatorExtensionDTO &e : items)
            out.append(make(e));
        return out;
    };
    m_lists.clear();
    if (reception) {
        // List 0: the favourites (shown only with no filter); list 1: the one section.
        m_lists.append(c.noFilter ? listOf(c.favorites) : QList<ExtensionCardInputs>{});
        // An empty list still takes its slot, so the favourites stay at 0 and the section at 1,
        // with or without a filter.
        m_lists.append(c.sections.isEmpty() ? QList<ExtensionCardInputs>{} : listOf(c.sections.first().items));
        return;
    }
    m_lists.reserve(c.sections.size());
    for (const PanelSection &s : c.sections) {
        // A folded section builds no cards, once it has finished folding.
        const bool shut = c.layout.isSectionCollapsed(s.id) && !m_folds.contains(s.id);
        m_lists.append(shut ? QList<ExtensionCardInputs>{} : listOf(s.items));
    }
}

// Starts a fold or turns a running one round. open is 1 for a section fully open and 0 for a shut
// one; a fold caught at 0.4 and reversed runs on from 0.4 to 1 rather than jumping to an end
// first.
void PanelCardGrid::startFold(const QString &key, bool folding)
{
    Fold &fold = m_folds[key];
    if (!fold.animation) {
        fold.open = folding ? 1 : 0;
        fold.animation = new QVariantAnimation(this);
        fold.animation->setObjectName(QStringLiteral("sectionFold"));
        fold.animation->setDuration(kFoldMs);
        fold.animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(fold.animation, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &v) {
            const auto it = m_folds.find(key);
            // A value equal to the stored one would move nothing, so it costs no relayout.
            if (it == m_folds.end() || it->open == v.toReal())
                return;
            it->open = v.toReal();
            relayout();
        });
        connect(fold.animation, &QVariantAnimation::finished, this, [this, key] {
            // The entry must leave m_folds before buildInputs runs, which would otherwise still
            // take the section for a moving one and keep its cards.
            const Fold done = m_folds.take(key);
            // The animation is still emitting this signal, so it is deleted later; its name goes
            // now, so that a search by name no longer finds it in the meantime.
            done.animation->setObjectName(QString());
            done.animation->deleteLater();
            // The folded section's cards go now; the open one's stay.
            buildInputs();
            relayout();
        });
    }
    // Stopping part way does not emit finished, so the entry and its open value survive the
    // restart.
    fold.animation->stop();
    fold.animation->setStartValue(fold.open);
    fold.animation->setEndValue(folding ? 0.0 : 1.0);
    fold.animation->start();
}

// Empty for a section at rest, which tells it apart from a fold that is running but stands at 0 or
// 1.
std::optional<qreal> PanelCardGrid::foldOpen(const QString &key) const
{
    const auto it = m_folds.constFind(key);
    return it == m_folds.constEnd() ? std::nullopt : std::optional(it->open);
}

// Cuts a section's full height down to what its running fold shows, and notes that strip in
// m_reveals for placeVisible. A height of 200 at open 0.25 gives 50; with no fold the height comes
// back whole and no strip is noted.
int PanelCardGrid::foldShown(const QString &key, int list, int top, int height)
{
    const auto it = m_folds.constFind(key);
    if (it == m_folds.constEnd())
        return height;
    const int shown = qRound(height * it->open);
    m_reveals.insert(list, {top, shown, it->open});
    return shown;
}

// Lays out one list in rows of equally wide cards, appends their cells and returns the height
// taken, 0 for an empty list. With width 1000, minimum 236 and spacing 14, 1014 / 250 gives 4
// columns of (1000 - 42) / 4 = 239; they use 998, so centring moves them right by 1.
int PanelCardGrid::layGrid(int list, int left, int top, int width, int minWidth, int colSpacing, int rowSpacing,
                           bool centred)
{
    const QList<ExtensionCardInputs> &items = m_lists.at(list);
    if (items.isEmpty())
        return 0;
    // The added spacing allows for the last column having none after it. Keeping at least one
    // column avoids a division by zero below when the width is less than minWidth; the card is
    // then narrower than the minimum.
    const int cols = std::max(1, (width + colSpacing) / (minWidth + colSpacing));
    const int cw = std::max(1, (width - (cols - 1) * colSpacing) / cols);
    const int used = cols * cw + (cols - 1) * colSpacing;
    const int x0 = left + (centred ? (width - used) / 2 : 0);
    int y = top;
    for (int row = 0; row * cols < items.size(); ++row) {
        const int first = row * cols;
        const int last = std::min<int>(int(items.size()), first + cols);
        // The tallest card sets the height of its whole row, so neighbours end on the same line.
        int rowH = 0;
        for (int i = first; i < last; ++i)
            rowH = std::max(rowH, ExtensionCardView::preferredHeight(items.at(i), cw));
        for (int i = first; i < last; ++i)
            m_cells.append({QRect(x0 + (i - first) * (cw + colSpacing), y, cw, rowH), list, i});
        y += rowH + rowSpacing;
    }
    // The last row added a spacing with nothing below it: two rows of 100 spaced by 14 count as
    // 214.
    return y - rowSpacing - top;
}

void PanelCardGrid::layReception(int width)
{
    constexpr int pad = ui::Space::s20;
    constexpr int gap = ui::Space::s18;
    const int usable = std::max(1, width - 2 * pad);
    int y = pad;
    const Content &c = m_content;
    // The three widgets are made together on first use and then kept, so testing m_favHeader
    // stands for all of them, here and in relayout.
    if (!m_favHeader) {
        m_favHeader = new PanelHeaderRow(QStringLiteral("star.fill"), m_canvas);
        m_teamHeader = new PanelHeaderRow(QStringLiteral("person.2.fill"), m_canvas);
        m_hint = new FavoritesHint(m_canvas);
    }
    m_favHeader->setVisible(c.noFilter);
    m_hint->setVisible(c.noFilter && c.favorites.isEmpty());
    if (c.noFilter) {
        m_favHeader->setTexts(QStringLiteral("Favoritos"),
                              c.favorites.isEmpty() ? QString() : QStringLiteral("Teclas 1–9: llamar o pasar tu llamada"));
        m_favHeader->setGeometry(pad, y, usable, PanelHeaderRow::rowHeight);
        y += PanelHeaderRow::rowHeight + gap;
        if (c.favorites.isEmpty()) {
            const int h = m_hint->heightForWidth(usable);
            m_hint->setGeometry(pad, y, usable, h);
            y += h + gap;
        } else {
            y += layGrid(0, pad, y, usable, 236, 14, 14, true) + gap;
        }
    }
    m_teamHeader->setVisible(!c.sections.isEmpty());
    if (!c.sections.isEmpty()) {
        const PanelSection &s = c.sections.first();
        m_teamHeader->setTexts(c.noFilter ? QStringLiteral("Equipo") : QStringLiteral("Resultados"),
                               PanelSections::receptionSubtitle(s));
        m_teamHeader->setGeometry(pad, y, usable, PanelHeaderRow::rowHeight);
        y += PanelHeaderRow::rowHeight + gap;
        y += layGrid(1, pad, y, usable, 236, 14, 14, true) + gap;
    }
    // Each block above ends in a gap; the last one is taken back and replaced by the bottom
    // padding.
    m_canvas->resize(width, y - gap + pad);
}

void PanelCardGrid::layGridSections(int width)
{
    const Content &c = m_content;
    const int minW = PanelSections::cardMinWidth(c.density);
    const int sp = PanelSections::cardSpacing(c.density);
    const int rowSp = c.density == PanelDensity::compact ? 8 : 12;
    int y = 0;
    QHash<QString, GridSectionHeader *> kept;
    for (int i = 0; i < c.sections.size(); ++i) {
        const PanelSection &s = c.sections.at(i);
        // Taking headers out by section id reuses the widget of a section that stays. What is left
        // in m_gridHeaders after the loop belongs to sections that are gone.
        GridSectionHeader *h = m_gridHeaders.take(s.id);
        if (!h) {
            h = new GridSectionHeader(m_hooks.toggleSection, m_canvas);
            // A child added to a parent that is already on screen stays hidden until it is shown.
            h->show();
        }
        kept.insert(s.id, h);
        const bool folded = c.layout.isSectionCollapsed(s.id);
        h->setSection(s, folded);
        const int top = y;
        y += GridSectionHeader::rowHeight;
        // Even during a fold layGrid gives the cells their full-size positions. Only the height
        // added to y shrinks, so the sections below slide while these cards stay where they are.
        if (!m_lists.at(i).isEmpty())
            y += foldShown(s.id, i, y, layGrid(i, 16, y, std::max(1, width - 32), minW, sp, rowSp, true) + 8);
        // The header gets no geometry here: pinHeaders sets it from this span, which ends with the
        // section's cards and leaves out the 10 pixels before the next section.
        m_sticky.append({h, top, y});
        y += 10;
    }
    for (GridSectionHeader *gone : std::as_const(m_gridHeaders))
        discard(gone);
    m_gridHeaders = kept;
    // Resizing comes last because a shorter canvas can change the scroll value, and that handler
    // reads m_cells and m_sticky right away.
    m_canvas->resize(width, c.sections.isEmpty() ? 0 : y - 10 + 16);
}

void PanelCardGrid::layColumns(int width)
{
    const Content &c = m_content;
    const int usable = std::max(1, width - 32);
    m_columns = PanelSections::columnCount(usable, c.density, int(c.sections.size()));
    m_columnWidth = PanelSections::columnWidth(usable, m_columns);
    QSet<QString> folded;
    // The sections are about to be spread over columns, where their position no longer gives their
    // index in m_lists; the id leads back to it.
    QHash<QString, int> listOf;
    for (int i = 0; i < c.sections.size(); ++i) {
        listOf.insert(c.sections.at(i).id, i);
        if (c.layout.isSectionCollapsed(c.sections.at(i).id))
            folded.insert(c.sections.at(i).id);
    }
    const auto columns = PanelSections::balancedColumns(c.sections, m_columns, folded);
    const int minW = PanelSections::cardMinWidth(c.density);
    const int sp = PanelSections::cardSpacing(c.density);
    QHash<QString, GroupCardHeader *> kept;
    int bottom = 16;
    for (int col = 0; col < columns.size(); ++col) {
        const int x = 16 + col * (m_columnWidth + 14);
        int y = 16;
        for (const PanelSection &s : columns.at(col)) {
            GroupCardHeader *h = m_groupHeaders.take(s.id);
            if (!h) {
                h = new GroupCardHeader(m_hooks.toggleSection, m_canvas);
                h->show();
            }
            kept.insert(s.id, h);
            const bool isFolded = folded.contains(s.id);
            h->setSection(s, isFolded);
            h->setGeometry(x, y, m_columnWidth, GroupCardHeader::rowHeight);
            int end = y + GroupCardHeader::rowHeight;
            const int list = listOf.value(s.id);
            if (!isFolded || m_folds.contains(s.id)) {
                // The cards start 11 below the header, 1 for the divider and 10 of padding, with
                // 10 more under them. A grid 200 high makes a body of 1 + 200 + 20 = 221, and an
                // open group without cards has just the divider's 1.
                const int gridH = layGrid(list, x + 10, end + 11, std::max(1, m_columnWidth - 20), minW, sp, 10, false);
                const int shown = foldShown(s.id, list, end, 1 + (gridH > 0 ? gridH + 20 : 0));
                // A fold that has come down to 0 leaves no divider under its header.
                if (shown > 0)
                    m_dividers.append(QRect(x, end, m_columnWidth, 1));
                end += shown;
            }
            m_frames.append({s.id, QRect(x, y, m_columnWidth, end - y)});
            y = end + 14;
        }
        // Takes back the gap after the column's last group. A column without groups gives 2 here,
        // so the initial 16 stands.
        bottom = std::max(bottom, y - 14);
    }
    for (GroupCardHeader *gone : std::as_const(m_groupHeaders))
        discard(gone);
    m_groupHeaders = kept;
    m_canvas->resize(width, bottom + 16);
}

void PanelCardGrid::relayout()
{
    // Resizing the canvas can show or hide the scroll bar and so resize the viewport, which leads
    // back here through resizeEvent. The nested call is dropped, as the outer one has not finished
    // with these lists.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const QList<Frame> oldFrames = m_frames;
    const QList<QRect> oldDividers = m_dividers;
    m_cells.clear();
    m_frames.clear();
    m_dividers.clear();
    // Emptied before headers are discarded below, so that no entry is left pointing at a header
    // about to be deleted.
    m_sticky.clear();
    m_reveals.clear();
    m_columns = 0;
    m_columnWidth = 0;
    const int width = std::max(1, viewport()->width());
    const bool reception = m_content.mode == Mode::reception;
    // Reception's headers and hint are only hidden, ready for its next use, while the headers of
    // the other two modes are discarded when their mode ends.
    if (m_favHeader && !reception) {
        m_favHeader->hide();
        m_teamHeader->hide();
        m_hint->hide();
    }
    if (m_content.mode != Mode::grid) {
        for (GridSectionHeader *h : std::as_const(m_gridHeaders))
            discard(h);
        m_gridHeaders.clear();
    }
    if (m_content.mode != Mode::columns) {
        for (GroupCardHeader *h : std::as_const(m_groupHeaders))
            discard(h);
        m_groupHeaders.clear();
    }
    switch (m_content.mode) {
    case Mode::reception:
        layReception(width);
        break;
    case Mode::grid:
        layGridSections(width);
        break;
    case Mode::columns:
        layColumns(width);
        break;
    }
    // The canvas itself is repainted only when its frames moved: repainting it
    // would repaint every card over it as well.
    if (m_frames != oldFrames || m_dividers != oldDividers)
        m_canvas->update();
    // Both calls need the canvas at its final width and the scroll position that follows from its
    // new height.
    pinHeaders();
    placeVisible();
    m_inLayout = false;
}

// Identifies a card from one layout to the next: "0|101" and "1|101" for the two places of
// extension 101 in reception, plain "101" elsewhere. Keys must differ between cells, since m_live
// holds one card per key.
QString PanelCardGrid::cellKey(const Cell &cell) const
{
    const QString &number = m_lists.at(cell.list).at(cell.index).ext.number;
    // In reception a favourite also shows in the section, so the list tells them apart.
    return m_content.mode == Mode::reception ? QString::number(cell.list) + QLatin1Char('|') + number : number;
}

// Works in three passes: cells in reach keep the card already live under their key, the live cards
// left over are hidden and pooled, and cells still without a card draw on the pool before a new
// one is made. Pooling comes before drawing, or scrolling would build new cards while those that
// just left lie idle.
void PanelCardGrid::placeVisible()
{
    const int top = verticalScrollBar()->value();
    // At scroll 1000 with a viewport 600 high, this spans 920 pixels starting at 840.
    const QRect visible(0, top - kOverscan, m_canvas->width(), viewport()->height() + 2 * kOverscan);
    QHash<QString, ExtensionCardView *> next;
    next.reserve(m_live.size() + 8);
    QList<const Cell *> missing;
    const auto apply = [this](ExtensionCardView *card, const Cell &cell) {
        if (card->setInputs(m_lists.at(cell.list).at(cell.index)))
            ++m_changedCards;
        if (card->geometry() != cell.rect)
            card->setGeometry(cell.rect);
        // A section folding or unfolding shows only what its height lets
        // through, fading with it.
        const auto reveal = m_reveals.constFind(cell.list);
        if (reveal == m_reveals.constEnd()) {
            // Clears what an earlier fold left on the card, which may have come through the pool
            // from another section.
            card->setReveal({}, 1);
        } else {
            // The visible strip in the card's own coordinates: a card 100 high at y 300, with a
            // strip of 60 starting at 300, shows its top 60. A card wholly inside the strip gets
            // an empty rectangle, as it does outside a fold, but keeps the fold's open value.
            const QRect part = QRect(cell.rect.left(), reveal->top, cell.rect.width(), reveal->height) & cell.rect;
            card->setReveal(part == cell.rect ? QRect() : part.translated(-cell.rect.topLeft()), reveal->open);
        }
    };
    const auto hiddenByFold = [this](const Cell &cell) {
        const auto reveal = m_reveals.constFind(cell.list);
        return reveal != m_reveals.constEnd() && cell.rect.top() >= reveal->top + reveal->height;
    };
    for (const Cell &cell : std::as_const(m_cells)) {
        if (!cell.rect.intersects(visible) || hiddenByFold(cell))
            continue;
        const QString key = cellKey(cell);
        if (ExtensionCardView *card = m_live.take(key)) {
            apply(card, cell);
            next.insert(key, card);
        } else {
            // The pointer stays valid for the last pass because nothing in this function changes
            // m_cells.
            missing.append(&cell);
        }
    }
    for (ExtensionCardView *card : std::as_const(m_live)) {
        card->hide();
        m_pool.append(card);
    }
    for (const Cell *cell : std::as_const(missing)) {
        ExtensionCardView *card = m_pool.isEmpty() ? new ExtensionCardView(m_cardServices, m_canvas) : m_pool.takeLast();
        apply(card, *cell);
        card->show();
        next.insert(cellKey(*cell), card);
    }
    m_live = std::move(next);
    // Pinned headers stay above the cards scrolling under them.
    for (const Sticky &s : std::as_const(m_sticky)) {
        // The raise in pinHeaders is not enough: a card created above goes on top of its siblings,
        // headers included.
        if (s.header->y() != s.top)
            s.header->raise();
    }
}

void PanelCardGrid::pinHeaders()
{
    const int top = verticalScrollBar()->value();
    for (const Sticky &s : std::as_const(m_sticky)) {
        // The header follows the scroll position but stays within its section. For a section from
        // 100 to 500 and, say, a header 40 high, scroll 50 leaves it at 100, scroll 300 puts it at
        // 300, and scroll 480 holds it at 460, where the section's end pushes it out.
        const int y = std::clamp(top, s.top, std::max(s.top, s.bottom - GridSectionHeader::rowHeight));
        const QRect r(0, y, m_canvas->width(), GridSectionHeader::rowHeight);
        if (s.header->geometry() != r)
            s.header->setGeometry(r);
        if (y != s.top)
            s.header->raise();
    }
}

void PanelCardGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

// Returns false in columns mode and when no cell has the number, as with one in a shut section.
// Cards out of sight are found too, since m_cells covers the whole layout. In reception the
// favourites are laid out first, so a shown favourite is reached there and not in the section.
bool PanelCardGrid::scrollToNumber(const QString &number)
{
    if (m_content.mode == Mode::columns)
        return false;
    const Cell *found = nullptr;
    for (const Cell &cell : std::as_const(m_cells)) {
        if (m_lists.at(cell.list).at(cell.index).ext.number == number) {
            found = &cell;
            break;
        }
    }
    if (!found)
        return false;
    QScrollBar *bar = verticalScrollBar();
    // Centres the card as far as the range allows: a card centred on 900 in a viewport 600 high
    // gives 600.
    const int target = std::clamp(found->rect.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
    // A scroll still under way would go on writing to the same bar and fight the new one.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (!ui::animationsEnabled()) {
        bar->setValue(target);
        return true;
    }
    auto *anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(250);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    m_scrollAnimation = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

// The hash keeps no order, so the cards are sorted by row and then from left to right. Cards in
// the overscan margin count as shown.
QList<ExtensionCardView *> PanelCardGrid::shownCards() const
{
    QList<ExtensionCardView *> out = m_live.values();
    std::sort(out.begin(), out.end(), [](const ExtensionCardView *a, const ExtensionCardView *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return out;
}

// The rectangle is in canvas coordinates and comes from the layout, so a card scrolled far out of
// sight, without a widget, has one as well.
std::optional<QRect> PanelCardGrid::cardRect(const QString &number) const
{
    for (const Cell &cell : m_cells) {
        if (m_lists.at(cell.list).at(cell.index).ext.number == number)
            return cell.rect;
    }
    return std::nullopt;
}

QList<std::pair<QString, QRect>> PanelCardGrid::groupFrames() const
{
    QList<std::pair<QString, QRect>> out;
    for (const Frame &f : m_frames)
        out.append({f.key, f.rect});
    return out;
}

// The gaps between groups belong to no frame, so a point there gives no key.
std::optional<QString> PanelCardGrid::frameAt(QPoint at) const
{
    for (const Frame &f : m_frames) {
        if (f.rect.contains(at))
            return f.key;
    }
    return std::nullopt;
}

void PanelCardGrid::setDraggedOver(const std::optional<QString> &key)
{
    if (key == m_draggedOver)
        return;
    // update only queues the repaint, so the frame losing the highlight and the one gaining it are
    // both painted with the value set below.
    for (const Frame &f : std::as_const(m_frames)) {
        if (f.key == m_draggedOver || f.key == key)
            m_canvas->update(f.rect.adjusted(-2, -2, 2, 2));
    }
    m_draggedOver = key;
}

// In columns mode a group is accepted anywhere on the canvas, even over a gap, so the drag is not
// refused on its way between frames. groupDropped is what turns down a drop outside a frame.
bool PanelCardGrid::groupDragMoved(const QMimeData &mime, QPoint at)
{
    if (m_content.mode != Mode::columns || !DraggableGroup::fromMimeData(mime)) {
        setDraggedOver(std::nullopt);
        return false;
    }
    setDraggedOver(frameAt(at));
    return true;
}

void PanelCardGrid::groupDragLeft()
{
    setDraggedOver(std::nullopt);
}

bool PanelCardGrid::groupDropped(const QMimeData &mime, QPoint at)
{
    // Done before any return, because a drop is not followed by a leave event and the frame would
    // stay highlighted.
    setDraggedOver(std::nullopt);
    if (m_content.mode != Mode::columns)
        return false;
    const auto group = DraggableGroup::fromMimeData(mime);
    const auto target = frameAt(at);
    // Dropping a group on itself does nothing.
    if (!group || !target || group->key == *target)
        return false;
    if (m_hooks.moveGroup)
        m_hooks.moveGroup(group->key, *target);
    return true;
}

// ---- keyboard ---------------------------------------------------------------

const PanelCardGrid::Cell *PanelCardGrid::keyCursorCell() const
{
    // The pointer returned leads into m_cells and lasts only until the next relayout. The hint can
    // be out of range or name another card after one, so both index and key are checked before it
    // is used.
    if (!m_keyCursor)
        return nullptr;
    // Asked at every paint of the canvas: the last place found is tried first.
    if (m_keyCellHint < m_cells.size() && cellKey(m_cells.at(m_keyCellHint)) == *m_keyCursor)
        return &m_cells.at(m_keyCellHint);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (cellKey(m_cells.at(i)) == *m_keyCursor) {
            m_keyCellHint = i;
            return &m_cells.at(i);
        }
    }
    return nullptr;
}

std::optional<QString> PanelCardGrid::keyCursorNumber() const
{
    if (const Cell *cell = keyCursorCell())
        return m_lists.at(cell->list).at(cell->index).ext.number;
    return std::nullopt;
}

void PanelCardGrid::updateKeyRing(const Cell *cell)
{
    if (cell)
        m_canvas->update(cell->rect.adjusted(-4, -4, 4, 4));
}

void PanelCardGrid::setKeyCursor(std::optional<QString> key)
{
    // Must come before the key changes, while the old card's cell can still be looked up.
    updateKeyRing(keyCursorCell());
    m_keyCursor = std::move(key);
    const Cell *cell = keyCursorCell();
    updateKeyRing(cell);
    if (!cell)
        return;
    // Clear of the pinned section header above it.
    const QRect r = cell->rect;
    // The margins reach from the card's centre past its edges, so the whole card comes into view:
    // one of 236 by 100 asks for 126 to each side, and for 58 plus a header's height above and
    // below.
    ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 8, r.height() / 2 + GridSectionHeader::rowHeight + 8);
}

void PanelCardGrid::moveKeyCursor(int key)
{
    if (m_cells.isEmpty())
        return;
    const Cell *from = keyCursorCell();
    if (!from) {
        // The first card in sight, else the first of all.
        const QRect seen(0, verticalScrollBar()->value(), m_canvas->width(), viewport()->height());
        const auto it = std::find_if(m_cells.cbegin(), m_cells.cend(), [&](const Cell &c) { return seen.contains(c.rect); });
        setKeyCursor(cellKey(it != m_cells.cend() ? *it : m_cells.first()));
        return;
    }
    const qsizetype at = from - m_cells.constData();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Reading order: across a row, then on to the next row or section.
        const qsizetype next = at + (key == Qt::Key_Right ? 1 : -1);
        // The cursor stops at the first and last card instead of wrapping. In columns mode the
        // cells run down one column of groups before the next begins.
        if (next >= 0 && next < m_cells.size())
            setKeyCursor(cellKey(m_cells.at(next)));
        return;
    }
    // Up and down: the nearest card above or below, in the same column when
    // there is one.
    const bool down = key == Qt::Key_Down;
    const QRect here = from->rect;
    const Cell *best = nullptr;
    std::pair<int, int> bestScore{};
    for (const Cell &c : m_cells) {
        const bool beyond = down ? c.rect.top() >= here.bottom() : c.rect.bottom() <= here.top();
        if (!beyond)
            continue;
        const int dy = down ? c.rect.top() - here.bottom() : here.top() - c.rect.bottom();
        const int dx = std::abs(c.rect.center().x() - here.center().x());
        const bool sameColumn = c.rect.left() < here.right() && c.rect.right() > here.left();
        // Pairs compare by their first part, so a card overlapping this one's column beats one
        // that does not, however near. Within the column, vertical distance weighs four times: dy
        // 15 with dx 40 scores 100 and beats dy 30 with dx 0, which scores 120.
        const std::pair<int, int> score{sameColumn ? 0 : 1, sameColumn ? dy * 4 + dx : dy + dx};
        // Only a strictly lower score replaces the best, so at a tie the earlier cell stays.
        if (!best || score < bestScore) {
            best = &c;
            bestScore = score;
        }
    }
    if (best)
        setKeyCursor(cellKey(*best));
}

void PanelCardGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is left out because keypad Enter, and on macOS the arrow keys, arrive with
    // it set.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const auto number = keyCursorNumber();
    OperatorConsole *console = m_cardServices.console;
    if (plain && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)
        && !m_cells.isEmpty()) {
        moveKeyCursor(key);
        event->accept();
        return;
    }
    if (plain && number && console) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            console->dial(*number);
            event->accept();
            return;
        }
        if (key == Qt::Key_Space) {
            // Not null here: number is set only when this same lookup found a cell.
            const Cell *cell = keyCursorCell();
            if (m_lists.at(cell->list).at(cell->index).ext.isRinging())
                console->pickup(*number);
            else
                console->answerOldestRinging();
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            setKeyCursor(std::nullopt);
            event->accept();
            return;
        }
    }
    // Without a card under the cursor, Return, Space and Escape end up here; the scroll area
    // ignores them, so they go on to the parent widget.
    QScrollArea::keyPressEvent(event);
}

void PanelCardGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const Cell *cell = keyCursorCell();
    // Null also when the cursor's card has been scrolled out of reach and has no widget; the base
    // class then handles the event.
    ExtensionCardView *card = cell ? m_live.value(cellKey(*cell)) : nullptr;
    if (event->reason() != QContextMenuEvent::Keyboard || !card) {
        QScrollArea::contextMenuEvent(event);
        return;
    }
    // The card's own menu, as a secondary click on its middle opens it.
    const QPoint middle = card->rect().center();
    QContextMenuEvent forwarded(QContextMenuEvent::Keyboard, middle, card->mapToGlobal(middle));
    // sendEvent delivers at once and takes no ownership, so an event on the stack will do.
    QCoreApplication::sendEvent(card, &forwarded);
    event->accept();
}

void PanelCardGrid::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    // Reached with Tab, the keys land on a card, ringed, so it shows where
    // they are. Given back in any other way (Escape, a new screen) the grid
    // keeps the card it had, or none: Return still answers the oldest call.
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // With no cursor yet, moveKeyCursor ignores the direction and picks the first card fully in
    // sight, so the key passed here does not matter.
    if (tabbed && !keyCursorCell() && !m_cells.isEmpty())
        moveKeyCursor(Qt::Key_Down);
    updateKeyRing(keyCursorCell());
}

void PanelCardGrid::focusOutEvent(QFocusEvent *event)
{
    QScrollArea::focusOutEvent(event);
    // hasFocus is now false, so this repaint wipes the ring while the cursor itself is kept.
    updateKeyRing(keyCursorCell());
}
