/*
 * Draws one queue as a card and judges how urgent it looks. The constructor builds the labels once
 * from the queue and the alert settings handed in, and no later step updates them, so changed
 * figures need a new tile. The static rules depend on their arguments alone; isInAlert decides for
 * the pill, the waiting colour, the spoken label and the border, so they agree on what an alert
 * is. The constructor uses these rules for the child widgets, and paintEvent draws the frame
 * behind them. Mouse and keyboard both end in clicked, which leaves the acting to whoever is
 * connected.
 */
#include "operator/views/queues/QueueTile.h"

#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/QueueBars.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A symbol and a text side by side in one colour.
QWidget *symbolLabel(const QString &symbol, int symbolSize, const QString &text, const QFont &font, const QColor &color,
                     QWidget *parent, int spacing = ui::Space::s4)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins({});
    row->setSpacing(spacing);
    // An empty symbol adds no widget at all, so the text starts at the left edge without a gap.
    // longestWait relies on this for its dash and for waits that are still short.
    if (!symbol.isEmpty())
        row->addWidget(new SymbolView(symbol, color, symbolSize, w));
    row->addWidget(opview::makeLabel(text, font, color, w));
    return w;
}

// The status word on a capsule of its own colour.
class StatusPill final : public QWidget {
public:
    StatusPill(const QueueTile::Look &look, QWidget *parent) : QWidget(parent), m_look(look)
    {
        // The size is measured once, from the title already held in m_look. The pill has no
        // setter, so it never needs to measure again.
        setFixedSize(sizeHint());
        setAccessibleName(look.title);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f10));
        // Across: 8 of margin, 10 of icon, 4 of gap, the text, then 8 of margin. paintEvent uses
        // the same figures, starting the text at 22 = 8 + 10 + 4, so both places must change
        // together, and the font with them.
        return {8 + 10 + 4 + fm.horizontalAdvance(m_look.title) + 8, fm.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(m_look.color, 0.12));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.drawPixmap(QRect(8, (height() - 10) / 2, 10, 10),
                     ui::icon(m_look.symbol, m_look.color, ui::Size::icon10, devicePixelRatioF()));
        p.setFont(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f10));
        p.setPen(m_look.color);
        p.drawText(rect().adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_look.title);
    }

private:
    QueueTile::Look m_look;
};

} // namespace

QueueTile::QueueTile(const QueueStatus &queue, const OperatorAlertSettings &alerts, bool isSelected, QWidget *parent)
    : QWidget(parent), m_queue(queue), m_alerts(alerts), m_selected(isSelected)
{
    setFocusPolicy(Qt::StrongFocus);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r16);
    setToolTip(ui::plainToolTip(QStringLiteral("Ver agentes de ") + queue.name));
    setAccessibleName(accessibilityLabel(queue, alerts));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::margins(ui::Space::s16));
    column->setSpacing(ui::Space::s12);

    // Title row.
    auto *titleRow = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(ui::Space::s1);
    auto *name = opview::makeElidedLabel(queue.name, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14),
                                         ui::Color::textPrimary(), this);
    // The name's own length puts no demand on the tile's width: a long name is elided instead of
    // pushing the column wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    auto *number = opview::makeLabel(QStringLiteral("Cola ") + queue.shortNumber(),
                                     ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                     ui::Color::textTertiary(), this);
    number->setToolTip(ui::plainToolTip(QStringLiteral("Número completo: ") + queue.number));
    names->addWidget(number);
    titleRow->addLayout(names, 1);
    titleRow->addWidget(new StatusPill(status(queue, alerts), this), 0, Qt::AlignTop);
    column->addLayout(titleRow);

    // Without figures a note stands in for the two big numbers, and the day's row and the service
    // level are left out. The agents below are shown either way.
    const bool stats = queue.hasStats();
    if (stats) {
        // Waiting now and the longest wait, as big figures.
        auto *metrics = new QHBoxLayout;
        metrics->setSpacing(ui::Space::s22);
        const QFont big = ui::withTabularDigits(ui::systemFont(ui::FontSize::f26, QFont::Bold));
        const QFont caption = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
        auto *waitingBlock = new QVBoxLayout;
        waitingBlock->setSpacing(ui::Space::none);
        waitingBlock->addWidget(opview::makeLabel(QString::number(queue.waiting), big, waitingColor(queue, alerts), this));
        waitingBlock->addWidget(opview::makeLabel(QStringLiteral("en espera"), caption, ui::Color::textSecondary(), this));
        metrics->addLayout(waitingBlock);
        const Look wait = longestWait(queue, alerts);
        auto *waitBlock = new QVBoxLayout;
        waitBlock->setSpacing(ui::Space::none);
        waitBlock->addWidget(symbolLabel(wait.symbol, ui::Size::icon13, wait.title, big, wait.color, this));
        waitBlock->addWidget(opview::makeLabel(
            QStringLiteral("mayor espera · umbral ") + opview::formatCallDuration(alerts.queueAlertWaitSeconds), caption,
            ui::Color::textSecondary(), this));
        metrics->addLayout(waitBlock);
        metrics->addStretch(1);
        column->addLayout(metrics);
    } else {
        column->addWidget(new NoQueueStatsNote(this));
    }

    // Either source is enough: a count above zero or a list with someone in it. A queue whose
    // three counts are 0 but whose list names an agent still gets the bar, not the message.
    const bool agents = queue.agentsAvailable + queue.agentsBusy + queue.agentsPaused > 0
        || (queue.agents && !queue.agents->isEmpty());
    if (agents) {
        column->addWidget(new AgentsBar(queue.agentsAvailable, queue.agentsBusy, queue.agentsPaused, this));
    } else {
        column->addWidget(symbolLabel(QStringLiteral("person.crop.circle.badge.questionmark"), ui::Size::icon12,
                                      QStringLiteral("La centralita no informa de agentes en esta cola"),
                                      ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textTertiary(),
                                      this));
    }

    if (stats) {
        auto *day = new QHBoxLayout;
        day->setSpacing(ui::Space::s12);
        const QFont font = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
        // A missing figure leaves its label out, while a reported 0 is shown. The same holds for
        // the abandoned calls, which turn coral from the first one on.
        if (queue.answeredToday)
            day->addWidget(symbolLabel(QStringLiteral("checkmark.circle"), ui::Size::icon11,
                                       opview::countedWord(*queue.answeredToday, QStringLiteral("atendida")), font,
                                       ui::Color::textSecondary(), this));
        if (queue.abandonedToday)
            day->addWidget(symbolLabel(QStringLiteral("xmark.circle"), ui::Size::icon11,
                                       opview::countedWord(*queue.abandonedToday, QStringLiteral("abandonada")), font,
                                       *queue.abandonedToday >= 1 ? ui::Color::coral() : ui::Color::textSecondary(), this));
        day->addStretch(1);
        column->addLayout(day);
        if (queue.slaPercent)
            column->addWidget(new SLABar(*queue.slaPercent, alerts, this));
    }
}

// Reaching a threshold counts as much as passing it. With limits of 60 seconds and 3 calls, one
// call waiting 60 seconds is an alert and two calls at 59 seconds are not. An empty queue is never
// in alert, even if its longest wait still holds an old value.
bool QueueTile::isInAlert(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    return queue.waiting >= 1
        && (queue.longestWaitSeconds >= alerts.queueAlertWaitSeconds || queue.waiting >= alerts.queueAlertWaitingCalls);
}

// The order of the tests matters: missing figures win over the rest, so a waiting count of 0 does
// not read as a quiet queue when the server reports nothing. What is left at the end has calls
// waiting below both thresholds.
QueueTile::Look QueueTile::status(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    if (!queue.hasStats())
        return {QStringLiteral("Sin datos"), QStringLiteral("chart.bar.xaxis"), ui::Color::textSecondary()};
    if (queue.waiting < 1)
        return {QStringLiteral("Sin espera"), QStringLiteral("checkmark.circle.fill"), ui::Color::success()};
    if (isInAlert(queue, alerts))
        return {QStringLiteral("En alerta"), QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert()};
    return {QStringLiteral("Atendiendo"), QStringLiteral("person.badge.clock"), ui::Color::warning()};
}

// Judges the wait alone, not the number of calls, so a queue in alert through its count can still
// show a green wait. With a threshold of 60, 60 seconds is red, 30 is amber and 29 is green. The
// half is a whole-number division: a threshold of 45 turns amber at 22.
QueueTile::Look QueueTile::longestWait(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    const qint64 l = queue.longestWaitSeconds;
    const qint64 t = alerts.queueAlertWaitSeconds;
    const QString text = opview::formatCallDuration(l);
    if (queue.waiting < 1)
        return {QStringLiteral("—"), {}, ui::Color::textTertiary()};
    if (l >= t)
        return {text, QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert()};
    if (l >= t / 2)
        return {text, QStringLiteral("clock.badge.exclamationmark"), ui::Color::warning()};
    return {text, {}, ui::Color::success()};
}

QColor QueueTile::waitingColor(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    if (queue.waiting == 0)
        return ui::Color::textPrimary();
    return isInAlert(queue, alerts) ? ui::Color::alert() : ui::Color::warning();
}

// Says in words what the tile shows by colour and symbol, the alert included.
QString QueueTile::accessibilityLabel(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    if (!queue.hasStats())
        return queue.name + QStringLiteral(": sin estadísticas del servidor");
    return queue.name + QStringLiteral(": ") + QString::number(queue.waiting) + QStringLiteral(" en espera, mayor espera ")
        + opview::formatCallDuration(queue.longestWaitSeconds)
        + (isInAlert(queue, alerts) ? QStringLiteral(", en alerta") : QString());
}

// Selection wins over alert: a selected queue in alert gets the brand border, and its pill and
// figures still show the alert.
std::pair<QColor, qreal> QueueTile::border(const QueueStatus &queue, const OperatorAlertSettings &alerts, bool selected)
{
    if (selected)
        return {ui::Color::brand(), 2};
    if (isInAlert(queue, alerts))
        return {ui::withOpacity(ui::Color::alert(), 0.7), 2};
    return {ui::Color::border(), 1};
}

void QueueTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [color, line] = border(m_queue, m_alerts, m_selected);
    // The pen is centred on the path, so the rectangle shrinks by half the line on each side. A
    // line of 2 moves it in by 1, and the stroke stays inside the widget instead of being clipped.
    const QRectF r = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setBrush(ui::Color::surface());
    p.setPen(QPen(color, line));
    p.drawRoundedRect(r, ui::Radius::r16, ui::Radius::r16);
}

void QueueTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile does nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void QueueTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        // Returning here keeps the key from the parent widgets; other keys go on to the base
        // class.
        return;
    }
    QWidget::keyPressEvent(event);
}
