/*
 * Shows the command palette as a dimmed layer with a card holding a search field, a painted hit
 * list, an action pane and a footer, all reading one PaletteModel. Typed text goes from the field
 * to the model; an event filter on the field takes the navigation keys and passes them to the
 * model, or asks the console to close. The model's signals come back to resize and repaint the
 * painted parts, which keep no copy of the hits. Rows are not widgets: painting, clicks and
 * tooltips all use the same rowRect() of their list, so a layout change belongs there. The model
 * has to exist before the widgets that hold a reference to it.
 */
#include "operator/views/palette/CommandPaletteOverlay.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "operator/PaletteConsole.h"
#include "operator/PaletteModel.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace palette_view {

namespace {

// The list's height in sizeHint() and the row positions in rowRect() are both built from these
// values, so painted rows, click areas and the scroll range change together.
constexpr int kListPadding = ui::Space::s8;
constexpr int kRowSpacing = ui::Space::s2;
constexpr int kRowHeight = 46;
constexpr int kActionRowHeight = ui::Size::compactRowHeight;
constexpr int kActionHeading = 20;
constexpr int kPanePadding = ui::Space::s10;
constexpr int kPaneWidth = 270;

qreal ratioOf(const QWidget *w)
{
    return w->devicePixelRatioF();
}

QFont keyCapFont()
{
    return ui::systemFont(ui::FontSize::f9_5, QFont::DemiBold);
}

// The text is centred in the cap, so the extra 8 and 2 pixels leave 4 at each side and 1 above and
// below. Callers use this size to place the cap before paintKeyCap() draws it.
QSize keyCapSize(const QString &text)
{
    const QFontMetrics fm(keyCapFont());
    return {fm.horizontalAdvance(text) + 8, fm.height() + 2};
}

// A key cap of the footer and the action rows; the same whatever the row's state.
void paintKeyCap(QPainter &p, const QRect &r, const QString &text)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::Color::border(), 1));
    p.setBrush(ui::Color::surface());
    // The half pixel inset puts the middle of the 1 pixel pen on pixel centres, so the edge stays
    // crisp and inside the rectangle.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r3, ui::Radius::r3);
    p.setFont(keyCapFont());
    p.setPen(ui::Color::textSecondary());
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

QString elided(const QFont &font, const QString &text, int width)
{
    // A long chip or key cap can leave a negative width; it is taken as 0.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

QString alternateKeys()
{
    return QStringLiteral("Ctrl ↩");
}

} // namespace

// The ranked hits, painted; rows are the hits in order.
class HitList final : public QWidget {
public:
    explicit HitList(PaletteModel &model, QWidget *parent = nullptr) : QWidget(parent), m_model(model)
    {
        // Without tracking, Qt sends move events only while a button is down, and hovering could
        // not move the highlight.
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setAccessibleName(QStringLiteral("Resultados"));
    }

    // Rows repeat every kRowHeight + kRowSpacing pixels after the top padding: row 2 starts at
    // kListPadding + 2 * (46 + kRowSpacing). The index is not checked against the number of hits.
    QRect rowRect(int index) const
    {
        return {kListPadding, kListPadding + index * (kRowHeight + kRowSpacing), width() - 2 * kListPadding,
                kRowHeight};
    }

    // Gives -1 for the padding and for the gaps between rows, so a click there does nothing.
    int rowAt(const QPoint &pos) const
    {
        for (int i = 0; i < m_model.results().size(); ++i) {
            if (rowRect(i).contains(pos))
                return i;
        }
        return -1;
    }

    QSize sizeHint() const override
    {
        const qsizetype n = m_model.results().size();
        // An empty list asks for the whole band, which gives the message of paintEmpty() its room.
        if (n == 0)
            return {400, CommandPaletteOverlay::bandHeight};
        // n rows have n - 1 gaps between them, so a single row adds none.
        return {400, int(2 * kListPadding + n * kRowHeight + (n - 1) * kRowSpacing)};
    }

    // Has to run after the hits change and after the card is placed, because the height depends on
    // both. A short list is stretched to the height of its parent, the scroll area's viewport; a
    // longer one keeps its own height and scrolls.
    void refit()
    {
        setFixedHeight(std::max(sizeHint().height(), parentWidget() ? parentWidget()->height() : 0));
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<PaletteResult> &results = m_model.results();
        if (results.isEmpty()) {
            paintEmpty(p);
            return;
        }
        for (int i = 0; i < results.size(); ++i) {
            const QRect r = rowRect(i);
            // Rows outside the exposed part are skipped, so scrolling a long list paints just the
            // rows that come into view.
            if (r.intersects(event->rect()))
                paintRow(p, r, results[i], i);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        // The highlight follows the pointer only when it reaches another row. If the arrow keys
        // have moved the highlight from row 3 to row 5, a small movement of a mouse resting on row
        // 3 does not pull it back.
        if (row >= 0 && row != m_hovered) {
            m_hovered = row;
            m_model.setHighlighted(row);
        }
        setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    // Forgetting the row lets the pointer highlight it again when it comes back in on the same
    // one.
    void leaveEvent(QEvent *) override { m_hovered = -1; }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const int row = rowAt(event->position().toPoint());
        if (row < 0)
            return;
        // activate() takes no row, so the clicked one is highlighted first. The false is what
        // Return without Ctrl passes in handleKey(), so a click and a plain Return do the same.
        m_model.setHighlighted(row);
        m_model.activate(false);
    }

private:
    void paintEmpty(QPainter &p)
    {
        const QRect area = rect().adjusted(24, 70, -24, 0);
        const QPixmap symbol = ui::icon(QStringLiteral("questionmark.circle"), ui::Color::textTertiary(),
                                        ui::Size::icon26,
                                        ratioOf(this));
        p.drawPixmap(QRect(area.center().x() - 13, area.top(), 26, 26), symbol);
        // An empty query invites the user to type; a query without hits is quoted back, and a long
        // one is elided to the width of the area.
        const QString message = m_model.query().isEmpty()
            ? QStringLiteral("Escribe para buscar")
            : QStringLiteral("Sin resultados para «") + m_model.query() + QStringLiteral("»");
        const QFont medium = ui::poppinsFont(QFont::Medium, ui::FontSize::f13);
        p.setFont(medium);
        p.setPen(ui::Color::textSecondary());
        const QRect messageRect(area.left(), area.top() + 34, area.width(), QFontMetrics(medium).height());
        p.drawText(messageRect, Qt::AlignHCenter | Qt::AlignTop, elided(medium, message, area.width()));
        p.setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f11));
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRect(area.left(), messageRect.bottom() + 8, area.width(), 40),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral(
                       "Prueba con un nombre, una extensión (p. ej. 1502) o un número de teléfono."));
    }

    void paintRow(QPainter &p, const QRect &r, const PaletteResult &hit, int index)
    {
        const bool isHighlighted = index == m_model.highlighted();
        // A highlighted row has two looks: solid brand with white content while the keys act on
        // the list, and a pale tint with the normal colours while they act on the action pane. The
        // two flags are never true together.
        const bool solid = isHighlighted && !m_model.focusOnActions();
        const bool behind = isHighlighted && m_model.focusOnActions();
        const QColor &tint = hit.tint;
        const QColor white = ui::Color::surface();
        if (solid || behind) {
            p.setPen(Qt::NoPen);
            p.setBrush(solid ? ui::Color::brand() : ui::Color::brandTint());
            p.drawRoundedRect(r, ui::Radius::r9, ui::Radius::r9);
        }
        int x = r.left() + 10;
        // Symbol tile.
        const QRect tile(x, r.center().y() - 15, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(solid ? ui::withOpacity(white, 0.2) : ui::withOpacity(tint, 0.14));
        p.drawEllipse(tile);
        p.drawPixmap(QRect(tile.center().x() - 7, tile.center().y() - 7, 14, 14),
                     ui::icon(hit.icon, solid ? white : tint, ui::Size::icon14, ratioOf(this)));
        // The tile starts 10 pixels in and is 30 wide. QRect::right() is the last pixel inside, so
        // the text begins at r.left() + 51.
        x = tile.right() + 12;

        // Tag, then the status chip, from the right.
        int right = r.right() - 10;
        const QFont tagFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
        p.setFont(tagFont);
        p.setPen(solid ? ui::withOpacity(white, 0.8) : ui::Color::textTertiary());
        // The tag keeps a fixed column of 78 pixels whatever its length, so the status chips of
        // all rows end at the same x.
        const QRect tagRect(right - 78, r.top(), 78, r.height());
        p.drawText(tagRect, Qt::AlignRight | Qt::AlignVCenter, elided(tagFont, hit.tag, 78));
        right = tagRect.left() - 8;
        if (hit.statusText) {
            const QFont chipFont = ui::poppinsFont(QFont::Medium, ui::FontSize::f10);
            const QFontMetrics fm(chipFont);
            // Adds 7 pixels of padding at each side of the text.
            const int w = fm.horizontalAdvance(*hit.statusText) + 14;
            const QRect chip(right - w, r.center().y() - (fm.height() + 4) / 2, w, fm.height() + 4);
            p.setPen(Qt::NoPen);
            p.setBrush(solid ? ui::withOpacity(white, 0.2) : ui::withOpacity(tint, 0.12));
            p.drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
            p.setFont(chipFont);
            p.setPen(solid ? white : tint);
            p.drawText(chip, Qt::AlignCenter, *hit.statusText);
            right = chip.left() - 8;
        }

        // Title and subtitle.
        const QFont titleFont = ui::poppinsFont(QFont::Medium, ui::FontSize::f14);
        const QFont subFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
        // The text gets what the tag and chip leave. Without a chip it ends at r.right() - 96; a
        // chip whose text is 40 wide measures 54 and moves that to r.right() - 158.
        const int textWidth = right - x;
        const QFontMetrics tm(titleFont);
        const QFontMetrics sm(subFont);
        // Both lines are centred as one block with a pixel between them. Line heights of 20 and 16
        // make a block of 37, which starts 18 above the centre of the row.
        const int block = tm.height() + 1 + sm.height();
        const int top = r.center().y() - block / 2;
        p.setFont(titleFont);
        p.setPen(solid ? white : ui::Color::textPrimary());
        p.drawText(QRect(x, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(titleFont, hit.title, textWidth));
        p.setFont(subFont);
        p.setPen(solid ? ui::withOpacity(white, 0.85) : ui::Color::textSecondary());
        p.drawText(QRect(x, top + tm.height() + 1, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(subFont, hit.subtitle, textWidth));
    }

    PaletteModel &m_model;
    int m_hovered = -1;
};

// The highlighted hit's actions, painted.
class ActionPane final : public QWidget {
public:
    explicit ActionPane(PaletteModel &model, QWidget *parent = nullptr) : QWidget(parent), m_model(model)
    {
        setFixedWidth(kPaneWidth);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("Acciones"));
    }

    // Asked from the model afresh at each call, so painting, clicks and tooltips follow the
    // current highlight. Without a highlighted hit the list is empty.
    QList<PaletteAction> currentActions() const
    {
        const std::optional<PaletteResult> hit = m_model.highlightedResult();
        return hit ? m_model.actions(*hit) : QList<PaletteAction>();
    }

    // Rows 4 apart, closer (and a little lower) when the hit has more
    // actions than the band holds that way: every action stays in sight.
    int rowPitch(qsizetype count) const
    {
        constexpr int natural = kActionRowHeight + 4;
        // Also keeps the division below from running with a count of 0.
        if (count <= 0)
            return natural;
        const int room = height() - 2 * kPanePadding - kActionHeading;
        // With 200 pixels of room, 10 actions get a pitch of 20 if the natural one is larger. The
        // lower limit of 1 covers a pane that has no usable height yet, where room is negative.
        return std::clamp(room / int(count), 1, natural);
    }

    int contentTop(qsizetype count) const
    {
        const int content = kActionHeading + int(count) * rowPitch(count);
        // Heading and rows are centred as one block: 140 pixels of content in a height of 300
        // would start at 80. When little space is left, the padding wins and the block starts
        // there.
        return std::max(kPanePadding, (height() - content) / 2);
    }

    // Position and height depend on how many actions the current hit has, so a rectangle is valid
    // only until the highlight or the actions change.
    QRect rowRect(int index) const
    {
        const qsizetype count = currentActions().size();
        const int pitch = rowPitch(count);
        return {kPanePadding, contentTop(count) + kActionHeading + index * pitch, width() - 2 * kPanePadding,
                std::min(kActionRowHeight, pitch)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ui::withOpacity(ui::Color::surfaceMuted(), 0.5));
        const QList<PaletteAction> list = currentActions();
        const int top = contentTop(list.size());
        QFont heading = ui::systemFont(ui::FontSize::f10, QFont::Bold);
        heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(heading);
        p.setPen(ui::Color::textTertiary());
        p.drawText(QRect(kPanePadding + 8, top, width(), kActionHeading - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("ACCIONES"));
        for (int i = 0; i < list.size(); ++i)
            paintAction(p, rowRect(i), list[i], i);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QList<PaletteAction> list = currentActions();
        for (int i = 0; i < list.size(); ++i) {
            if (rowRect(i).contains(event->position().toPoint())) {
                // The list is a local copy, so the action stays valid whatever run() changes in
                // the model. Returning right after it keeps one click to one action.
                m_model.run(list[i]);
                return;
            }
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QList<PaletteAction> list = currentActions();
        bool over = false;
        for (int i = 0; i < list.size(); ++i)
            over = over || rowRect(i).contains(event->position().toPoint());
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    // The rows are painted, so Qt knows no tooltip for them; it is looked up here by position.
    // Passing the row's rectangle to showText() makes Qt hide the tip once the pointer leaves that
    // row.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QList<PaletteAction> list = currentActions();
            for (int i = 0; i < list.size(); ++i) {
                if (rowRect(i).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), ui::plainToolTip(tooltip(list[i])), this, rowRect(i));
                    return true;
                }
            }
            // Over the heading or an empty part, the tip of the last row is taken down. Returning
            // true keeps the event from the default handling.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

public:
    // Gives the plain title for an action without confirmation. With one, the text tells which
    // press comes next: a title "Colgar" reads "Colgar (pide confirmación)" at first and "Pulsa
    // otra vez para colgar" once armed.
    QString tooltip(const PaletteAction &action) const
    {
        if (!action.confirm)
            return action.title;
        if (m_model.isArmed(action))
            return QStringLiteral("Pulsa otra vez para ") + action.title.toLower();
        return action.title + QStringLiteral(" (pide confirmación)");
    }

private:
    void paintAction(QPainter &p, const QRect &r, const PaletteAction &action, int index)
    {
        const bool armed = m_model.isArmed(action);
        const bool selected = m_model.focusOnActions() && index == m_model.actionIndex();
        const bool primary = action.role == PaletteAction::Role::primary;
        // The order below matters: armed wins over selected, and selected over primary, so an
        // action waiting for confirmation keeps its coral even under the keyboard selection. Fully
        // transparent means no background is drawn.
        QColor fill = Qt::transparent;
        if (armed)
            fill = ui::Color::coral();
        else if (selected)
            fill = ui::Color::brand();
        else if (primary)
            fill = ui::withOpacity(ui::Color::brand(), 0.08);
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, ui::Radius::r7, ui::Radius::r7);
        }
        // Armed and selected rows have a strong fill and take the light surface colour. A primary
        // action has a faint fill, so its text is in the brand colour.
        const QColor ink = armed || selected ? ui::Color::surface()
            : primary                        ? ui::Color::brand()
                                             : ui::Color::textPrimary();
        int x = r.left() + 8;
        p.drawPixmap(QRect(x + 1, r.center().y() - 7, 14, 14),
                     ui::icon(action.icon, ink, ui::Size::icon14, ratioOf(this)));
        x += 16 + 8;
        QString cap;
        // While the action is armed, the cap says to press again in place of its key, and the
        // label below changes to match.
        if (armed)
            cap = QStringLiteral("otra vez");
        else if (action.role == PaletteAction::Role::primary)
            cap = QStringLiteral("↩");
        else if (action.role == PaletteAction::Role::alternate)
            cap = alternateKeys();
        int right = r.right() - 8;
        if (!cap.isEmpty()) {
            const QSize size = keyCapSize(cap);
            const QRect capRect(right - size.width(), r.center().y() - size.height() / 2, size.width(),
                                size.height());
            paintKeyCap(p, capRect, cap);
            right = capRect.left() - 6;
        }
        const QFont font = ui::poppinsFont(armed ? QFont::DemiBold : QFont::Medium, ui::FontSize::f11);
        const QString label = armed ? QStringLiteral("Confirmar: ") + action.title.toLower() : action.title;
        p.setFont(font);
        p.setPen(ink);
        // The label runs from 32 pixels inside the row to 6 before the key cap, or to 8 before the
        // edge when there is no cap.
        p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(font, label, right - x));
    }

    PaletteModel &m_model;
};

// The key hints and the hit count.
class Footer final : public QWidget {
public:
    explicit Footer(PaletteModel &model, QWidget *parent = nullptr) : QWidget(parent), m_model(model)
    {
        // The cap's height comes from the font and not from its text, so one sample is enough; 18
        // leaves 9 pixels above and below.
        setFixedHeight(keyCapSize(QStringLiteral("esc")).height() + 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont word = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
        const QFontMetrics wm(word);
        int x = 16;
        // These words describe what handleKey() does, so a key changed there has to be changed
        // here too. The array's size must match the number of hints.
        const std::array<std::pair<QString, QString>, 5> hints{{
            {QStringLiteral("↑↓"), QStringLiteral("navegar")},
            {QStringLiteral("↩"), QStringLiteral("acción")},
            {alternateKeys(), QStringLiteral("alternativa")},
            {QStringLiteral("⇥"), QStringLiteral("más acciones")},
            {QStringLiteral("esc"), QStringLiteral("cerrar")},
        }};
        for (const auto &[cap, text] : hints) {
            const QSize size = keyCapSize(cap);
            paintKeyCap(p, QRect(x, (height() - size.height()) / 2, size.width(), size.height()), cap);
            x += size.width() + 4;
            p.setFont(word);
            p.setPen(ui::Color::textSecondary());
            p.drawText(QRect(x, 0, wm.horizontalAdvance(text) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            // Each hint takes its cap, 4 pixels, its word and 14 more: a cap of 20 and a word of
            // 40 put the next hint 78 pixels further on.
            x += wm.horizontalAdvance(text) + 14;
        }
        const qsizetype n = m_model.results().size();
        // Only exactly 1 takes the singular; no hits read "0 resultados".
        const QString count = QString::number(n) + (n == 1 ? QStringLiteral(" resultado") : QStringLiteral(" resultados"));
        p.setPen(ui::Color::textTertiary());
        p.drawText(rect().adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, count);
    }

private:
    PaletteModel &m_model;
};

} // namespace palette_view

using namespace palette_view;

namespace {

// The "esc" cap beside the search field: outlined only.
class EscCap final : public QWidget {
public:
    explicit EscCap(QWidget *parent) : QWidget(parent)
    {
        const QFontMetrics fm(font());
        setFixedSize(fm.horizontalAdvance(QStringLiteral("esc")) + 10, fm.height() + 4);
    }
    // Hides QWidget::font(), so the constructor measures with the same font that paintEvent()
    // draws with.
    QFont font() const { return ui::systemFont(ui::FontSize::f10, QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Color::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r4, ui::Radius::r4);
        p.setFont(font());
        p.setPen(ui::Color::textTertiary());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("esc"));
    }
};

// The source chip of the transfer mode: white text on a brand capsule.
class SourceChip final : public QWidget {
public:
    SourceChip(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
    {
        const QFontMetrics fm(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));
        // Limits a long label to 280 pixels: an advance of 100 gives a chip of 122, one of 300
        // would give 322 and is cut. The tooltip carries the full text for that case.
        setFixedSize(std::min(fm.horizontalAdvance(m_text) + 22, 280), fm.height() + 8);
        setToolTip(ui::plainToolTip(m_text));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::brand());
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const QFont font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
        p.setFont(font);
        p.setPen(ui::Color::surface());
        // Elided only past its widest; the advance alone can round short of the drawn text.
        p.drawText(rect().adjusted(9, 0, -9, 0), Qt::AlignCenter,
                   QFontMetrics(font).elidedText(m_text, Qt::ElideRight, width() - 14));
    }

private:
    QString m_text;
};

// The card's white rounded body with its hairline edge.
class CardBody final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::Radius::r16, ui::Radius::r16);
        // Only the rounded shape is filled. The corners outside it stay unpainted and show the
        // dimmed layer and the shadow that the overlay draws behind the card.
        p.fillPath(path, ui::Color::surface());
        p.setPen(QPen(ui::Color::border(), 1));
        p.drawPath(path);
    }
};

// Makes a thin line as a plain widget whose palette background is the line; a plain QWidget paints
// that background only with autoFillBackground on. The parent owns the result.
QWidget *hairline(QWidget *parent, Qt::Orientation orientation)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, ui::Color::border());
    line->setPalette(pal);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(ui::Size::hairline);
    else
        line->setFixedWidth(ui::Size::hairline);
    return line;
}

} // namespace

CommandPaletteOverlay::CommandPaletteOverlay(std::optional<PaletteTransferSource> source, PaletteConsole &console,
                                             PaletteContacts &contacts, Clock &clock, OperatorConsole *activeHolder,
                                             QWidget *parent)
    : QWidget(parent)
    , m_console(console)
{
    setObjectName(QStringLiteral("commandPalette"));
    // Read before source is moved into the model on the next line; after the move, it can no
    // longer tell whether this is a transfer.
    const bool transfer = source.has_value();
    m_model = new PaletteModel(std::move(source), console, contacts, clock, this);
    // The holder may be null. The palette then works without being registered as the active one,
    // and without the poll connections made further down.
    if (activeHolder)
        activeHolder->setActivePalette(m_model, m_model);
    setAccessibleName(transfer ? QStringLiteral("Transferir llamada") : QStringLiteral("Paleta de comandos"));

    m_card = new CardBody(this);
    m_card->setObjectName(QStringLiteral("paletteCard"));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);

    // Header.
    auto *header = new QWidget(m_card);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s14));
    row->setSpacing(ui::Space::s10);
    const QString symbolName = transfer ? QStringLiteral("arrow.uturn.right.circle.fill")
                                        : QStringLiteral("magnifyingglass");
    const QColor symbolColor = transfer ? ui::Color::brand() : ui::Color::textTertiary();
    auto *symbol = new SymbolView(symbolName, symbolColor, ui::Size::icon18, header);
    row->addSpacing(ui::Space::s1);
    row->addWidget(symbol);
    row->addSpacing(ui::Space::s1);
    if (transfer) {
        // The label comes from the model, so the model has to be made before the header.
        auto *chip = new SourceChip(QStringLiteral("Transferir ") + m_model->transferLabel(), header);
        chip->setObjectName(QStringLiteral("transferChip"));
        row->addWidget(chip);
    }
    m_field = new QLineEdit(header);
    m_field->setObjectName(QStringLiteral("paletteField"));
    m_field->setFrame(false);
    m_field->setFont(ui::systemFont(ui::FontSize::f17, QFont::Normal));
    m_field->setPlaceholderText(transfer ? QStringLiteral("¿A quién? Nombre, extensión, cola o número…")
                                         : QStringLiteral("Buscar extensión, departamento, cola, contacto o número…"));
    // The field has no visible label, so its placeholder also serves as the name for screen
    // readers.
    m_field->setAccessibleName(m_field->placeholderText());
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, ui::Color::textPrimary());
    fieldPalette.setColor(QPalette::PlaceholderText, ui::Color::textTertiary());
    m_field->setPalette(fieldPalette);
    // The field keeps the keyboard focus while the palette is used, so the keys for the list and
    // the pane are caught here, before the line edit handles them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    row->addWidget(new EscCap(header));
    column->addWidget(header);
    column->addWidget(hairline(m_card, Qt::Horizontal));

    // Middle band: hits and the action pane.
    auto *band = new QWidget(m_card);
    // A fixed height keeps the card the same size while the number of hits changes; more hits than
    // fit are scrolled.
    band->setFixedHeight(bandHeight);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins({});
    bandRow->setSpacing(ui::Space::none);
    m_scroll = new QScrollArea(band);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the viewport's width, from which rowRect() works out its rows. The height
    // is not stretched, because refit() fixes it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling or clicking in the list must not take the focus from the field, where the keys are
    // handled.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_hits = new HitList(*m_model, m_scroll->viewport());
    m_scroll->setWidget(m_hits);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // A slim rounded thumb on the card, not the stock bar.
    ui::makeThinScrollBar(m_scroll->verticalScrollBar());
    // Has to come after setWidget(), which turns autoFillBackground on for the widget it is given;
    // otherwise the list would cover the card with its own background.
    m_hits->setAutoFillBackground(false);
    bandRow->addWidget(m_scroll, 1);
    m_actionsDivider = hairline(band, Qt::Vertical);
    bandRow->addWidget(m_actionsDivider);
    m_actions = new ActionPane(*m_model, band);
    bandRow->addWidget(m_actions);
    column->addWidget(band);
    column->addWidget(hairline(m_card, Qt::Horizontal));

    m_footer = new Footer(*m_model, m_card);
    column->addWidget(m_footer);

    // Brings the painted parts in line with the model. Without a highlighted hit, the pane and its
    // divider are hidden and the list gets their width.
    auto refreshAll = [this] {
        m_hits->refit();
        const std::optional<PaletteResult> hit = m_model->highlightedResult();
        // The painted rows are one element for assistive tools: it reads the highlighted hit.
        m_hits->setAccessibleDescription(hit ? hit->tag + QStringLiteral(": ") + hit->title + QStringLiteral(", ")
                                                   + hit->subtitle
                                             : QString());
        const bool pane = hit.has_value();
        m_actions->setVisible(pane);
        m_actionsDivider->setVisible(pane);
        m_actions->update();
        m_footer->update();
    };
    connect(m_model, &PaletteModel::resultsChanged, this, refreshAll);
    connect(m_model, &PaletteModel::highlightedChanged, this, [this, refreshAll] {
        // The order matters: refit() inside has to give the list its new height before
        // followHighlight() scrolls within it.
        refreshAll();
        followHighlight();
    });
    connect(m_model, &PaletteModel::focusOnActionsChanged, this, refreshAll);
    // A change of the selected action or of the confirmation state shows only in the pane, so the
    // list and its size are left alone.
    connect(m_model, &PaletteModel::actionIndexChanged, m_actions, qOverload<>(&QWidget::update));
    connect(m_model, &PaletteModel::confirmStateChanged, m_actions, qOverload<>(&QWidget::update));
    connect(m_model, &PaletteModel::focusOnActionsChanged, m_hits, qOverload<>(&QWidget::update));
    // textEdited is sent for the user's edits and not for setText(), so filling the field from
    // code would not start a search.
    connect(m_field, &QLineEdit::textEdited, m_model, &PaletteModel::setQuery);
    // Each poll reaches the open palette as it reaches the panel and the tray.
    if (activeHolder) {
        // Three signals of the same type go to one slot, so a loop over their pointers connects
        // them all.
        for (auto signal : {&OperatorService::extensionsChanged, &OperatorService::queuesChanged,
                            &OperatorService::parkedChanged})
            connect(&activeHolder->service(), signal, m_model, &PaletteModel::followPoll);
    }
    // The connections report only later changes, so the model's present state is shown by hand
    // once.
    refreshAll();
    if (parent)
        setGeometry(parent->rect());
    // Qt holds back the resize event of a widget that is not shown yet, so the card is placed here
    // rather than waiting for resizeEvent().
    placeCard();
}

CommandPaletteOverlay::~CommandPaletteOverlay() = default;

// To be called when the palette starts to fade out. The flag stops the delayed focus request of
// showEvent() from pulling the keys back, and focus is cleared only if it lies inside the overlay,
// so a control that already has it elsewhere keeps it.
void CommandPaletteOverlay::leave()
{
    m_leaving = true;
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

QWidget *CommandPaletteOverlay::hitList() const
{
    return m_hits;
}

QWidget *CommandPaletteOverlay::actionPane() const
{
    return m_actions;
}

// The rectangle is in the list's own coordinates, which move with scrolling, and not in those of
// the overlay.
QRect CommandPaletteOverlay::hitRect(int index) const
{
    return m_hits->rowRect(index);
}

// In the coordinates of the action pane, and valid for the hit highlighted now.
QRect CommandPaletteOverlay::actionRect(int index) const
{
    return m_actions->rowRect(index);
}

void CommandPaletteOverlay::placeCard()
{
    // Leaves at least 16 pixels free at each side: an overlay 500 wide allows a card of 468, or
    // cardWidth if that is less. A width under 32 gives 0 rather than a negative size.
    const int width = std::min(cardWidth, std::max(0, this->width() - 32));
    const int height = m_card->sizeHint().height();
    m_card->setGeometry((this->width() - width) / 2, cardTop, width, height);
    // Last, because the list's height is worked out from the viewport that the new card geometry
    // belongs to.
    m_hits->refit();
}

void CommandPaletteOverlay::followHighlight()
{
    const int index = m_model->highlighted();
    // Nothing is highlighted, or the index no longer fits the hits, so there is no row to scroll
    // to.
    if (index < 0 || index >= m_model->results().size())
        return;
    const QRect r = m_hits->rowRect(index);
    // The point is the middle of the row, and the margin adds half its height plus the list
    // padding. The whole row comes into view, and the first and last rows show the padding beyond
    // them too.
    m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + kListPadding);
}

void CommandPaletteOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // 28 percent black comes to an alpha of 71. The dimming and the shadow are painted by the
    // overlay itself, so the card, being a child, is drawn on top of both.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.28 * 255)));
    ui::paintSoftShadow(p, QRectF(m_card->geometry()), ui::Radius::r16, QColor(0, 0, 0, qRound(0.25 * 255)), 30,
                        QPointF(0, 12));
}

// Presses that the card's widgets do not handle rise to the overlay as well, so the position has
// to be checked. The base class is not called, which leaves the press accepted and keeps it from
// the widget below.
void CommandPaletteOverlay::mousePressEvent(QMouseEvent *event)
{
    // A click on the dimmed area closes the palette without running anything.
    if (!m_card->geometry().contains(event->position().toPoint()))
        m_console.closePalette();
}

void CommandPaletteOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void CommandPaletteOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once the overlay is in the window, typing goes straight to the field.
    // A palette closed before then must not take the focus from the window.
    QTimer::singleShot(0, m_field, [this] {
        // By the time this runs, the palette may be hidden or fading out. The timer is tied to the
        // field, so it does not fire once the field has been deleted.
        if (m_field->isVisible() && !m_leaving)
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

bool CommandPaletteOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt asks with ShortcutOverride before it runs a shortcut. Accepting makes the key come
        // back as an ordinary KeyPress, which then goes to handleKey(); nothing is carried out at
        // this point.
        if (event->type() == QEvent::ShortcutOverride) {
            // Escape, Ctrl+K and the keys below belong to the palette, not to window shortcuts.
            switch (key->key()) {
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Tab:
                event->accept();
                return true;
            case Qt::Key_K:
                // Only Ctrl+K is claimed. K alone is a letter for the search text, and with
                // further modifiers it is left to others.
                if (key->modifiers() == Qt::ControlModifier) {
                    event->accept();
                    return true;
                }
                break;
            default:
                break;
            }
            return false;
        }
        // True swallows the key; false passes it on to the line edit, so ordinary typing still
        // works.
        return handleKey(key);
    }
    return QWidget::eventFilter(watched, event);
}

bool CommandPaletteOverlay::handleKey(QKeyEvent *event)
{
    // Keys on the numeric pad carry a flag of their own. It is removed so that the exact
    // comparison with Ctrl below sees just the modifiers held down.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        m_model->move(1);
        return true;
    case Qt::Key_Up:
        m_model->move(-1);
        return true;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. The focus switches between two places, so both
    // directions do the same, and taking the key keeps Tab from moving the focus out of the field.
    case Qt::Key_Backtab:
        m_model->toggleActionFocus();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl asks for the alternate action, as the footer and the key caps show; without it the
        // call matches a mouse click on the row.
        m_model->activate(mods.testFlag(Qt::ControlModifier));
        return true;
    case Qt::Key_Escape:
        // The overlay does not hide or delete itself: it asks the console to close, and
        // CommandPaletteHost takes it down through leave() and the fade.
        m_console.closePalette();
        return true;
    case Qt::Key_K:
        if (mods == Qt::ControlModifier) {
            m_console.closePalette();
            return true;
        }
        // Not handled, so a plain K is typed into the field.
        return false;
    default:
        return false;
    }
}
