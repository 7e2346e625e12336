/*
 * Turns the counts of a panel section into a row of small icon-and-text chips, then measures,
 * paints and hit-tests that row. chips() builds the list, and the static functions work on any
 * such list, so a caller can draw the row without creating a widget. The widget keeps its own
 * list, replaces it in setSection() and hands it to the same functions. Measuring, painting and
 * tooltip lookup must agree on font, glyph size and gaps, or tooltips would drift away from the
 * chips they describe.
 */
#include "operator/views/panel/SectionSummary.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kGlyph = ui::Size::icon9;
constexpr int kInner = 3;

const QFont &chipFont()
{
    // Built on first use and then shared by measuring and painting, so both see the same metrics.
    static const QFont font = ui::withTabularDigits(ui::poppinsFont(QFont::Medium, ui::FontSize::f10));
    return font;
}

int gap(bool compact)
{
    return compact ? 6 : 10;
}

int chipWidth(const SectionSummary::Chip &chip)
{
    return kGlyph + kInner + QFontMetrics(chipFont()).horizontalAdvance(chip.text);
}

} // namespace

SectionSummary::SectionSummary(const PanelSection &section, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_chips(chips(section, compact))
    , m_compact(compact)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SectionSummary::setSection(const PanelSection &section)
{
    QList<Chip> now = chips(section, m_compact);
    // The comparison covers every field of a chip, tint included, so an equal list means the row
    // would look the same.
    if (now == m_chips)
        return;
    m_chips = std::move(now);
    updateGeometry();
    update();
}

// Example in the full form: activeCount 5, ringingCount 2 and freeCount 1 give "2 sonando", "3
// hablando", "1 libre". The compact form gives "2" and "3".
QList<SectionSummary::Chip> SectionSummary::chips(const PanelSection &section, bool compact)
{
    QList<Chip> out;
    const auto add = [&out, compact](const char *symbol, const QColor &tint, int count, const char *word) {
        Chip c;
        c.symbol = QString::fromLatin1(symbol);
        c.tint = tint;
        c.count = count;
        c.word = QString::fromUtf8(word);
        c.tooltip = QString::number(count) + QLatin1Char(' ') + c.word;
        c.text = compact ? QString::number(count) : c.tooltip;
        out.append(c);
    };
    if (section.ringingCount >= 1)
        add("bell.fill", ui::Color::warning(), section.ringingCount, "sonando");
    // activeCount includes the ringing ones, so they are subtracted to avoid counting them twice.
    if (section.activeCount - section.ringingCount >= 1)
        add("phone.fill", ui::Color::alert(), section.activeCount - section.ringingCount, "hablando");
    // Unlike the other two, this chip is shown at zero too ("0 libres"), so the full form always
    // has at least one chip, while the compact form can be empty.
    if (!compact)
        add("checkmark.circle.fill", ui::Color::success(), section.freeCount,
            section.freeCount == 1 ? "libre" : "libres");
    return out;
}

int SectionSummary::widthFor(const QList<Chip> &chips, bool compact)
{
    int w = 0;
    for (const Chip &c : chips)
        w += chipWidth(c);
    // There is one gap fewer than chips: three chips in the full form add 2 * 10 pixels. Without
    // the empty check, no chips would give a negative width.
    return chips.isEmpty() ? 0 : w + int(chips.size() - 1) * gap(compact);
}

void SectionSummary::paint(QPainter &painter, const QRect &rect, const QList<Chip> &chips, bool compact)
{
    // The painter may belong to a caller, so its font and pen are put back at the end.
    painter.save();
    painter.setFont(chipFont());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    int x = rect.left();
    const int cy = rect.center().y();
    for (const Chip &c : chips) {
        painter.drawPixmap(QRect(x, cy - kGlyph / 2, kGlyph, kGlyph), ui::icon(c.symbol, c.tint, kGlyph, dpr));
        x += kGlyph + kInner;
        const int tw = QFontMetrics(chipFont()).horizontalAdvance(c.text);
        painter.setPen(ui::Color::textSecondary());
        painter.drawText(QRect(x, rect.top(), tw + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        // Glyph, inner space, text and gap add up to the step that tooltipAt() takes per chip.
        x += tw + gap(compact);
    }
    painter.restore();
}

QString SectionSummary::tooltipAt(const QList<Chip> &chips, bool compact, int x)
{
    int at = 0;
    for (const Chip &c : chips) {
        const int w = chipWidth(c);
        // The right edge is exclusive, and an x inside a gap matches no chip.
        if (x >= at && x < at + w)
            return c.tooltip;
        at += w + gap(compact);
    }
    return {};
}

QSize SectionSummary::sizeHint() const
{
    return {widthFor(m_chips, m_compact), 16};
}

void SectionSummary::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, rect(), m_chips, m_compact);
}

bool SectionSummary::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The widget paints from its left edge, so the local x is already relative to the row.
        const QString tip = tooltipAt(m_chips, m_compact, help->pos().x());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ui::plainToolTip(tip), this);
        // The event counts as handled even between chips, so QWidget's own tooltip handling does
        // not run.
        return true;
    }
    return QWidget::event(event);
}
