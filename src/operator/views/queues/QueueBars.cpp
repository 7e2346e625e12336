/*
 * Paints the figures shown for a queue: a service level bar with its target, a proportional agents
 * bar with a legend, and a tinted note for when there are no statistics. Both bars work alike: the
 * constructor calls set, set stores the numbers, renews the accessible name and asks for a
 * repaint, and paintEvent derives the picture afresh from what was stored. The arithmetic and
 * wording sit in static functions that depend on their arguments and not on a widget. Each
 * sizeHint adds up the same heights its paintEvent draws with, so the two have to change together.
 */
#include "operator/views/queues/QueueBars.h"

#include "operator/views/OperatorViewKit.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Height of the caption line in SLABar; sizeHint and paintEvent both build on it, so the bar below
// moves with it.
constexpr int kRowHeight = 16;

// The size is in logical pixels; dpr goes to ui::icon so the pixmap can suit the screen while the
// target rectangle stays the same.
void drawSymbol(QPainter &p, const QString &symbol, const QColor &color, int size, QPoint topLeft, qreal dpr)
{
    p.drawPixmap(QRect(topLeft, QSize(size, size)), ui::icon(symbol, color, size, dpr));
}

} // namespace

// ---- SLABar ----

SLABar::SLABar(double sla, const OperatorAlertSettings &alerts, QWidget *parent) : QWidget(parent)
{
    // With a Fixed vertical policy the height is exactly that of sizeHint, which the painting
    // relies on.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set(sla, alerts);
}

void SLABar::set(double sla, const OperatorAlertSettings &alerts)
{
    m_sla = sla;
    // Any fraction of the target is dropped here, so the band, the caption and the marker all work
    // from the same whole number.
    m_target = int(alerts.slaTargetPercent);
    // Truncated as in valueText, so a screen reader announces the number that is painted.
    setAccessibleName(QStringLiteral("Nivel de servicio ") + QString::number(qint64(std::trunc(sla)))
                      + QStringLiteral(" por ciento, objetivo ") + QString::number(m_target));
    update();
}

int SLABar::band(double sla, int targetPercent)
{
    const double target = targetPercent;
    if (sla >= target)
        return 0;
    if (sla >= target - 10)
        return 1;
    return 2;
}

QColor SLABar::bandColor(int band)
{
    return band == 0 ? ui::Color::success() : band == 1 ? ui::Color::warning() : ui::Color::alert();
}

QString SLABar::bandSymbol(int band)
{
    if (band == 1)
        return QStringLiteral("clock.badge.exclamationmark");
    if (band == 2)
        return QStringLiteral("exclamationmark.triangle.fill");
    return {};
}

// Truncating instead of rounding keeps a level just short of a whole target from looking as if it
// had met it: 84.9 against 85 shows as "84%", in the warning colour.
QString SLABar::valueText(double sla)
{
    return QString::number(qint64(std::trunc(sla))) + QLatin1Char('%');
}

qreal SLABar::fillWidth(double sla, qreal width)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives an empty
    // bar.
    if (!(sla > 0))
        return 0;
    // On a bar 240 wide, 42 fills 100.8; 130 is capped to 100 and fills all 240.
    return width * std::min(sla, 100.0) / 100.0;
}

QSize SLABar::sizeHint() const
{
    // 16 for the caption, 4 of gap and 10 for the marker, the tallest part of the bar: 30 in all.
    return {240, kRowHeight + 4 + 10};
}

void SLABar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int b = band(m_sla, m_target);
    const QColor color = bandColor(b);
    const qreal w = width();

    // Caption, then the value and the target at the trailing edge.
    const QFont caption = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
    const QFont value = ui::poppinsFont(QFont::Bold, ui::FontSize::f11);
    p.setFont(caption);
    p.setPen(ui::Color::textTertiary());
    p.drawText(QRect(0, 0, width(), kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Nivel de servicio"));
    const QString target = QStringLiteral("obj. ") + QString::number(m_target) + QLatin1Char('%');
    const int targetWidth = QFontMetrics(caption).horizontalAdvance(target);
    // From here x walks leftwards from the right edge: first the target, then the value, then the
    // symbol, each placed by its measured width.
    int x = width() - targetWidth;
    p.drawText(QRect(x, 0, targetWidth, kRowHeight), Qt::AlignRight | Qt::AlignVCenter, target);
    const QString shown = valueText(m_sla);
    const int valueWidth = QFontMetrics(value).horizontalAdvance(shown);
    x -= 6 + valueWidth;
    p.setFont(value);
    p.setPen(color);
    p.drawText(QRect(x, 0, valueWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (b != 0) {
        // 9 is the symbol's size and 6 the gap before the value. On target there is no symbol, so
        // this step is skipped.
        x -= 6 + 9;
        drawSymbol(p, bandSymbol(b), color, 9, QPoint(x, (kRowHeight - 9) / 2), devicePixelRatioF());
    }

    // Track, fill and target marker.
    const qreal top = kRowHeight + 4;
    // The track is 6 high and starts 2 below the top of the 10 high marker, so the marker sticks
    // out by 2 above and below.
    const QRectF track(0, top + 2, w, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surfaceMuted());
    p.drawRoundedRect(track, ui::Radius::r3, ui::Radius::r3);
    const qreal fill = fillWidth(m_sla, w);
    if (fill > 0) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(0, track.top(), fill, 6), ui::Radius::r3, ui::Radius::r3);
    }
    p.setBrush(ui::withOpacity(ui::Color::textPrimary(), 0.55));
    // Moved back by 1 so the 2 wide marker is centred on the target: on a width of 240 with target
    // 85 it covers 203 to 205.
    p.drawRect(QRectF(w * m_target / 100.0 - 1, top, 2, 10));
}

// ---- AgentsBar ----

AgentsBar::AgentsBar(qint64 available, qint64 busy, qint64 paused, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set(available, busy, paused);
}

void AgentsBar::set(qint64 available, qint64 busy, qint64 paused)
{
    m_available = available;
    m_busy = busy;
    m_paused = paused;
    setAccessibleName(legend(available, busy, paused).join(QStringLiteral(", ")));
    update();
}

// Each part gives up 2 of its share for the gap after it. Counts of 3, 1 and 0 on a width of 240
// give 178 and 58.
QList<AgentsBar::Segment> AgentsBar::segments(qint64 available, qint64 busy, qint64 paused, qreal width)
{
    const qint64 sum = available + busy + paused;
    // At least 1, so a queue without agents does not divide by zero.
    const double total = double(std::max<qint64>(sum, 1));
    QList<Segment> out;
    const auto add = [&](qint64 count, const QColor &color) {
        // Below 4 a part would be hard to see or even negative: 1 agent of 200 on 240 gets 1.2 -
        // 2, raised to 4. The parts can then add up to more than the bar, and the clip in
        // paintEvent cuts off the excess.
        if (count >= 1)
            out.append({color, std::max(width * double(count) / total - 2, 4.0)});
    };
    add(available, ui::Color::success());
    add(busy, ui::Color::alert());
    add(paused, ui::Color::warning());
    return out;
}

// The order free, busy, paused is also that of the symbols and colours in paintEvent, which are
// matched by index.
QStringList AgentsBar::legend(qint64 available, qint64 busy, qint64 paused)
{
    const auto plural = [](qint64 n, const char *word) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    return {plural(available, "libre"), plural(busy, "ocupado"), QString::number(paused) + QStringLiteral(" en pausa")};
}

QSize AgentsBar::sizeHint() const
{
    return {240, 8 + 5 + 15};
}

void AgentsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, w, 8), ui::Radius::r4, ui::Radius::r4);
    p.save();
    // The parts are plain rectangles; the clip gives the bar its round ends.
    p.setClipPath(capsule);
    const QList<Segment> parts = segments(m_available, m_busy, m_paused, w);
    if (parts.isEmpty()) {
        p.fillPath(capsule, ui::Color::surfaceMuted());
    } else {
        qreal x = 0;
        for (const Segment &s : parts) {
            p.fillRect(QRectF(x, 0, s.width, 8), s.color);
            x += s.width + 2;
        }
    }
    // The clip has to go before the legend is drawn, because the legend lies below the capsule and
    // would be cut away entirely.
    p.restore();

    // Legend.
    const QStringList texts = legend(m_available, m_busy, m_paused);
    const QString symbols[] = {QStringLiteral("checkmark.circle.fill"), QStringLiteral("phone.fill"),
                               QStringLiteral("pause.circle.fill")};
    const QColor colors[] = {ui::Color::success(), ui::Color::alert(), ui::Color::warning()};
    const QFont font = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
    const QFontMetrics fm(font);
    p.setFont(font);
    int x = 0;
    const int top = 8 + 5;
    const int h = 15;
    for (int i = 0; i < 3; ++i) {
        drawSymbol(p, symbols[i], colors[i], 9, QPoint(x, top + (h - 9) / 2), devicePixelRatioF());
        x += 9 + 3;
        p.setPen(ui::Color::textSecondary());
        const int tw = fm.horizontalAdvance(texts[i]);
        p.drawText(QRect(x, top, tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        x += tw + 10;
    }
}

// ---- NoQueueStatsNote ----

NoQueueStatsNote::NoQueueStatsNote(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::s8));
    row->setSpacing(ui::Space::s8);
    auto *symbol = new SymbolView(QStringLiteral("chart.bar.xaxis"), ui::Color::textTertiary(), ui::Size::icon12, this);
    // Aligned to the top so the symbol stays beside the heading when the detail wraps onto more
    // lines.
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s2);
    texts->addWidget(opview::makeLabel(QStringLiteral("Sin estadísticas del servidor"),
                                       ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11),
                                       ui::Color::textSecondary(), this));
    auto *detail = opview::makeLabel(
        QStringLiteral("La centralita aún no informa de llamadas en espera, atendidas ni abandonadas."),
        ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(), this);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    setAccessibleName(QStringLiteral("Sin estadísticas del servidor. La centralita aún no informa de llamadas en espera, "
                                     "atendidas ni abandonadas."));
}

void NoQueueStatsNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surfaceMuted());
    p.drawRoundedRect(QRectF(rect()), ui::Radius::r10, ui::Radius::r10);
}
