/*
 * Shows one queue in detail: a fixed header over a scrolled page with its figures, bars and
 * agents, each agent with a button to pause or resume. The panel keeps its own copy of the queue
 * and alert settings, and both setQueue and the service's extensionsChanged signal lead to
 * rebuild, which replaces the whole page. A click runs toggleAgent, which starts a coroutine to
 * ask the service; the row changes when newer data arrives, not on the click. Because pages are
 * short-lived, rebuild also carries the scroll position and keyboard focus across, using the
 * agents shown before and the requests still pending in m_asked.
 */
#include "operator/views/queues/QueueDetailPanel.h"

#include "operator/OperatorService.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/QueueBars.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A filled rounded rectangle behind its children.
class Tinted final : public QWidget {
public:
    Tinted(const QColor &fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// The queue's symbol on a faint coral disc.
class QueueIcon final : public QWidget {
public:
    explicit QueueIcon(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(ui::Size::iconTileLarge, ui::Size::iconTileLarge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(ui::Color::coral(), 0.15));
        p.drawEllipse(rect());
        // 11 + 18 + 11 makes 40, so the symbol is centred in a tile of that size; another
        // iconTileLarge needs another offset.
        p.drawPixmap(QRect(11, 11, 18, 18),
                     ui::icon(QStringLiteral("person.3.fill"), ui::Color::coral(), ui::Size::icon18,
                                                     devicePixelRatioF()));
    }
};

// The look by presence alone, which agentLook then refines. There is no default case, so the
// compiler can point out a new state; offline leaves the switch and uses the final return.
QueueDetailPanel::AgentLook presenceLook(PresenceState presence)
{
    switch (presence) {
    case PresenceState::available:
        return {ui::Color::success(), QStringLiteral("checkmark.circle.fill"), QStringLiteral("Disponible")};
    case PresenceState::ringing:
        return {ui::Color::alert(), QStringLiteral("bell.fill"), QStringLiteral("Sonando")};
    case PresenceState::talking:
        return {ui::Color::alert(), QStringLiteral("phone.fill"), QStringLiteral("En llamada")};
    case PresenceState::held:
        return {ui::Color::alert(), QStringLiteral("pause.circle.fill"), QStringLiteral("En espera")};
    case PresenceState::dnd:
        return {ui::Hue::purple(), QStringLiteral("minus.circle.fill"), QStringLiteral("No molestar")};
    case PresenceState::offline:
        break;
    }
    return {ui::Color::textTertiary(), QStringLiteral("moon.zzz.fill"), QStringLiteral("Desconectado")};
}

// For display only: "20145" becomes "0145", and four characters or fewer stay as they are.
// Requests and lookups use the full number.
QString lastFour(const QString &number)
{
    return number.size() > 4 ? number.right(4) : number;
}

// Everything is taken by value because the coroutine outlives the click that started it, and a
// reference could dangle once it is suspended. The two QPointers let it notice that the service or
// the notices have gone.
QCoro::Task<> agentTask(QPointer<OperatorService> service, QPointer<Notices> notices, QString queue, QString queueName,
                        QueueAgent agent, std::function<void()> refused)
{
    if (!service)
        co_return;
    // The direction comes from the state the button showed when clicked, so a snapshot arriving
    // during the wait cannot reverse the request or the wording of the notice.
    const bool resume = agent.paused;
    const bool ok = co_await service->setQueueAgentState(queue, agent.number,
                                                         resume ? QStringLiteral("unpause") : QStringLiteral("pause"));
    // Comes before the check on notices, so a failed request is reported back to the caller even
    // when there is nowhere left to post. No notice is posted here for a failure.
    if (!ok)
        refused();
    if (!ok || !notices)
        co_return;
    Notice n;
    n.kind = Notice::Kind::success;
    n.text = resume ? agent.name + QStringLiteral(" vuelve a recibir llamadas")
                    : agent.name + QStringLiteral(" en pausa en ") + queueName;
    n.icon = resume ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle.fill");
    notices->post(n);
}

} // namespace

QueueDetailPanel::QueueDetailPanel(const QueueStatus &queue, const OperatorAlertSettings &alerts,
                                   std::function<void()> onClose, OperatorService &service, Notices &notices,
                                   QWidget *parent)
    : QWidget(parent), m_queue(queue), m_alerts(alerts), m_onClose(std::move(onClose)), m_service(service),
      m_notices(&notices)
{
    // White under everything, the scroll area included (the host's is grey).
    QPalette pal = palette();
    // Children inherit this palette. QScrollArea::setWidget turns on background filling for the
    // page it is given, so this colour is what shows behind the rows.
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(ui::margins(ui::Space::s16));
    header->setSpacing(ui::Space::s10);
    header->addWidget(new QueueIcon(this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s1);
    m_name = opview::makeElidedLabel({}, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f16), ui::Color::textPrimary(),
                                     this);
    // Ignored lets the layout squeeze the label below its text width; otherwise a long queue name
    // would widen the whole panel.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = opview::makeLabel({}, ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textSecondary(),
                                   this);
    titles->addWidget(m_name);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::Color::textTertiary(),
                                          ui::Size::icon18, this);
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar detalle de la cola"));
    close->setObjectName(QStringLiteral("queue-detail-close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new CardDivider(0, this));

    m_scroll = new QScrollArea(this);
    // Tab goes to the agents' buttons in it, not to the scroller around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, so names are elided and notes wrap instead of
    // needing the horizontal bar turned off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // The rows show live presence and calls from the service's extensions, so they have to be
    // redrawn even when the queue itself has not changed. Connected after the labels and the
    // scroll area exist, since rebuild uses them.
    connect(&m_service, &OperatorService::extensionsChanged, this, &QueueDetailPanel::rebuild);
    rebuild();
}

void QueueDetailPanel::setQueue(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    // Equal data leaves the page alone, which spares the rows, their focus and the scroll position
    // a needless rebuild. The alerts count too, since they hold the target of the service level
    // bar.
    if (queue == m_queue && alerts == m_alerts)
        return;
    // Pending requests are keyed by agent number alone, and the same agent may belong to the next
    // queue, where the request was never made.
    if (queue.number != m_queue.number)
        m_asked.clear();
    m_queue = queue;
    m_alerts = alerts;
    rebuild();
}

// The total comes from the queue's counters and not from its agent list, so it is there even when
// the PBX names no agents.
QString QueueDetailPanel::subtitle(const QueueStatus &queue)
{
    const qint64 n = queue.agentsAvailable + queue.agentsBusy + queue.agentsPaused;
    return QStringLiteral("Cola ") + queue.shortNumber() + QStringLiteral(" · ") + opview::countedWord(n, QStringLiteral("agente"));
}

// Four texts in the order of the labels in rebuild, which pairs them by index. A dash means not
// reported, or nobody waiting in the case of the longest wait; a reported zero shows as "0".
QStringList QueueDetailPanel::figures(const QueueStatus &queue)
{
    const QString none = QStringLiteral("—");
    return {QString::number(queue.waiting),
            queue.waiting > 0 ? opview::formatCallDuration(queue.longestWaitSeconds) : none,
            queue.answeredToday ? QString::number(*queue.answeredToday) : none,
            queue.abandonedToday ? QString::number(*queue.abandonedToday) : none};
}

// The first match decides: paused, ringing, the extension's current call, the agent's own
// talkingTo, then plain presence. A known extension takes precedence over the presence sent with
// the queue. A paused agent in a call therefore reads "En pausa".
QueueDetailPanel::AgentLook QueueDetailPanel::agentLook(const QueueAgent &agent,
                                                        const std::optional<OperatorExtensionDTO> &ext)
{
    const PresenceState presence = ext ? ext->effectivePresence() : agent.presence;
    const bool ringing = ext ? ext->isRinging() : presence == PresenceState::ringing;
    const AgentLook base = presenceLook(presence);
    AgentLook look = base;
    if (agent.paused) {
        look.color = ui::Color::warning();
        look.symbol = QStringLiteral("pause.circle.fill");
        look.status = QStringLiteral("En pausa");
        return look;
    }
    // The colour stays that of the presence; the symbol and the text change.
    if (ringing) {
        look.symbol = QStringLiteral("bell.fill");
        look.status = QStringLiteral("Sonando");
        return look;
    }
    if (ext) {
        if (const auto call = ext->primaryCall()) {
            // Colour and symbol stay those of the presence. The caller's number stands in when
            // there is no name.
            look.status = QStringLiteral("Con ") + call->peerName.value_or(call->peerNumber);
            return look;
        }
    }
    if (agent.talkingTo)
        look.status = QStringLiteral("Con ") + *agent.talkingTo;
    return look;
}

void QueueDetailPanel::toggleAgent(const QueueAgent &agent)
{
    const QString number = agent.number;
    // The value is the paused state being asked for: true after "Pausar", false after "Reanudar".
    // Stored before the task starts, because the task may fail without ever suspending and its
    // removal must find the entry.
    m_asked.insert(number, !agent.paused);
    QPointer<QueueDetailPanel> self(this);
    // The answer may come after the panel has closed, hence the guarded pointer. Dropping a
    // refused request keeps a later change made by someone else from passing as the user's own in
    // rebuild.
    agentTask(&m_service, m_notices, m_queue.number, m_queue.name, agent, [self, number] {
        if (self)
            self->m_asked.remove(number);
    });
}

QList<OperatorChipButton *> QueueDetailPanel::pauseButtons() const
{
    return m_pauseButtons;
}

QStringList QueueDetailPanel::agentStatusTexts() const
{
    return m_statusTexts;
}

// Builds the row and also appends to m_statusTexts, m_pauseButtons and m_rowAgents. The entries at
// one index belong to the same agent, and rebuild relies on that to get from a button to its agent
// and back.
QWidget *QueueDetailPanel::agentRow(const QueueAgent &agent, QWidget *parent)
{
    const AgentLook look = agentLook(agent, m_service.extension(agent.number));
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::s7));
    h->setSpacing(ui::Space::s10);
    auto *symbol = new SymbolView(look.symbol, look.color, ui::Size::icon13, row);
    // A fixed width keeps the names aligned whatever the symbol.
    symbol->setFixedWidth(18);
    h->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s1);
    auto *name = opview::makeElidedLabel(agent.name, ui::poppinsFont(QFont::Normal, ui::FontSize::f13),
                                         ui::Color::textPrimary(), row);
    const QString line = QStringLiteral("Ext. ") + lastFour(agent.number) + QStringLiteral(" · ") + look.status;
    auto *status = opview::makeElidedLabel(line, ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                           ui::Color::textSecondary(), row);
    for (QLabel *l : {name, status}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(l);
    }
    m_statusTexts.append(line);
    h->addLayout(texts, 1);
    if (agent.callsToday)
        h->addWidget(opview::makeLabel(QString::number(*agent.callsToday) + QStringLiteral(" hoy"),
                                       ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(),
                                       row));
    OperatorChipButton::Look button;
    const QColor c = agent.paused ? ui::Color::success() : ui::Color::warning();
    button.symbol = agent.paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
    button.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f10);
    button.foreground = c;
    button.fill = ui::withOpacity(c, 0.12);
    button.padding = ui::margins(ui::Space::s8, ui::Space::s4);
    button.symbolSize = ui::Size::icon9;
    button.spacing = ui::Space::s4;
    auto *pause = new OperatorChipButton(agent.paused ? QStringLiteral("Reanudar") : QStringLiteral("Pausar"), button, row);
    pause->setToolTip(agent.paused ? QStringLiteral("El agente vuelve a recibir llamadas de la cola")
                                   : QStringLiteral("El agente deja de recibir llamadas de la cola"));
    // The agent is captured by value, as the queue data it came from may be replaced while the row
    // is still shown. The click thus does what the button's text says.
    connect(pause, &QAbstractButton::clicked, this, [this, agent] { toggleAgent(agent); });
    m_pauseButtons.append(pause);
    m_rowAgents.append(agent);
    h->addWidget(pause);
    row->setAccessibleName(agent.name + QStringLiteral(", ") + line);
    return row;
}

void QueueDetailPanel::rebuild()
{
    m_name->setText(m_queue.name);
    m_subtitle->setText(subtitle(m_queue));
    // The rows are rebuilt on every snapshot. A button the user gave the
    // keys keeps them only while it still does to the same agent what it
    // did (or what this panel just asked for); otherwise they go back to
    // the queue, never to whatever button now stands in the same place.
    std::optional<QueueAgent> keysOn;
    // Notes which agent the focused button belongs to, and in which state, before the lists are
    // cleared. m_queue may already be the new queue, so m_rowsQueue tells whose rows these still
    // are.
    for (qsizetype i = 0; i < m_pauseButtons.size(); ++i) {
        // Another queue's agents are other rows, whoever they are.
        if (m_pauseButtons.at(i)->hasFocus() && m_rowsQueue == m_queue.number)
            keysOn = m_rowAgents.at(i);
    }
    const QWidget *focus = QApplication::focusWidget();
    // Wider than keysOn: it is also true for buttons of the previous queue, where keysOn stays
    // empty and the keys end up leaving the agents.
    const bool keysInRows = focus && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focus);
    // Held here while the old rows go, so they hand the keys to nothing else.
    if (keysInRows)
        setFocus(Qt::OtherFocusReason);
    m_pauseButtons.clear();
    m_rowAgents.clear();
    m_statusTexts.clear();
    // Read before the old page goes, because the bar's range follows the page.
    const int scrolled = m_scroll->verticalScrollBar()->value();

    // Created without a parent; setWidget hands it to the scroll area.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(ui::margins(ui::Space::s16));
    column->setSpacing(ui::Space::s14);
    const bool stats = m_queue.hasStats();
    if (stats) {
        auto *figuresRow = new QHBoxLayout;
        figuresRow->setSpacing(ui::Space::s8);
        const QStringList values = figures(m_queue);
        const QString labels[] = {QStringLiteral("En espera"), QStringLiteral("Mayor espera"), QStringLiteral("Atendidas"),
                                  QStringLiteral("Abandonadas")};
        for (int i = 0; i < 4; ++i) {
            auto *card = new Tinted(ui::Color::surfaceMuted(), 10, page);
            auto *v = new QVBoxLayout(card);
            v->setContentsMargins(ui::margins(ui::Space::s4, ui::Space::s8));
            v->setSpacing(ui::Space::s2);
            auto *value = opview::makeLabel(values[i],
                                            ui::withTabularDigits(ui::systemFont(ui::FontSize::f17, QFont::Bold)),
                                            ui::Color::textPrimary(), card);
            auto *label = opview::makeLabel(labels[i], ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                            ui::Color::textTertiary(), card);
            value->setAlignment(Qt::AlignCenter);
            label->setAlignment(Qt::AlignCenter);
            v->addWidget(value);
            v->addWidget(label);
            figuresRow->addWidget(card, 1);
        }
        column->addLayout(figuresRow);
    } else {
        column->addWidget(new NoQueueStatsNote(page));
    }
    column->addWidget(new AgentsBar(m_queue.agentsAvailable, m_queue.agentsBusy, m_queue.agentsPaused, page));
    // The service level needs both statistics and a reported percentage, whereas the agents bar
    // above is built from the counters in either case.
    if (stats && m_queue.slaPercent)
        column->addWidget(new SLABar(*m_queue.slaPercent, m_alerts, page));
    column->addWidget(opview::makeLabel(QStringLiteral("AGENTES"), ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                        ui::Color::textTertiary(), page));
    if (m_queue.agents && !m_queue.agents->isEmpty()) {
        auto *list = new Tinted(ui::Color::surfaceMuted(), 10, page);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins({});
        rows->setSpacing(ui::Space::none);
        const QString lastNumber = m_queue.agents->last().number;
        for (const QueueAgent &agent : *m_queue.agents) {
            rows->addWidget(agentRow(agent, list));
            // No divider follows the last row. Rows are told apart by number here, as in m_asked
            // and rowOf, so numbers have to be unique within a queue.
            if (agent.number != lastNumber)
                rows->addWidget(new CardDivider(0, list));
        }
        column->addWidget(list);
    } else {
        auto *note = opview::makeLabel(QStringLiteral("La centralita no informa de los agentes de esta cola."),
                                       ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textTertiary(),
                                       page);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addStretch(1);
    // takeWidget gives up ownership, so the old page is deleted here together with its buttons. On
    // the first run it returns null, and deleting that does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(page);
    // Searches the new rows, so it can be used only after agentRow has filled m_rowAgents. The
    // position found is also the index of the button.
    const auto rowOf = [this](const QString &number) {
        return std::find_if(m_rowAgents.cbegin(), m_rowAgents.cend(), [&](const QueueAgent &a) { return a.number == number; });
    };
    // An ask is over once the PBX shows it, the button then acting the other
    // way by the user's own doing, or once its agent has gone.
    for (auto it = m_asked.begin(); it != m_asked.end();) {
        const auto row = rowOf(it.key());
        // The row still shows the old state, so the request stays pending and the next rebuild
        // looks again.
        if (row != m_rowAgents.cend() && row->paused != it.value()) {
            ++it;
            continue;
        }
        // Example: the user presses "Pausar" on an active agent, so keysOn holds false. When the
        // snapshot shows the agent paused, keysOn becomes true to match, and the focus goes on to
        // "Reanudar". Had someone else paused the agent, there would be no request, the states
        // would differ, and the keys would leave.
        if (keysOn && keysOn->number == it.key() && row != m_rowAgents.cend())
            keysOn->paused = row->paused;
        it = m_asked.erase(it);
    }
    if (keysInRows) {
        const auto row = keysOn ? rowOf(keysOn->number) : m_rowAgents.cend();
        // Has to run after the loop above, which may have brought keysOn up to date. Different
        // states mean that the button now does the opposite, and a key press already under way
        // could trigger it.
        if (row != m_rowAgents.cend() && row->paused == keysOn->paused)
            m_pauseButtons.at(row - m_rowAgents.cbegin())->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT keysLeftTheAgents();
    }
    // Set last, since the focus check at the top needs the queue of the previous rows.
    m_rowsQueue = m_queue.number;
    // The scroll bar limits the value to its range, so a position beyond the end of a shorter page
    // is not kept.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

void QueueDetailPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::surface());
}
