/*
 * Shows one of three stacked pages for a conversation id: a spinner, the conversation view or an
 * unavailable notice. The constructor and each conversationsChanged signal run evaluate, which
 * picks the page from the store's answer and passes it to setState. Entering the waiting page
 * starts a lookup coroutine that refreshes the store; leaving it raises the generation number,
 * which ends that lookup. Once a view has been built, the pane stays on it.
 */
#include "chat/views/inbox/WAChatPane.h"

#include "chat/WAInboxStore.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/messages/WAWallpaper.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSpinner = 28;
constexpr int kGoneSymbol = 34;

// Waits on the services' clock, so tests move time instead of sleeping.
// Resumed from the event loop, never from inside the clock's own call.
struct ClockWait {
    Clock &clock;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject *app = QCoreApplication::instance();
        // The lambda copies app and the handle instead of capturing this wait object, and the
        // queued call lets the clock's callback return before the coroutine runs on.
        clock.after(delay, app, [app, handle] {
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

QWidget *filled(QWidget *parent, const QColor &colour)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    return w;
}

} // namespace

WAChatPane::WAChatPane(qint64 conversationId, int composerFocus, const WAChatScreenServices &services,
                       QWidget *parent)
    : QWidget(parent)
    , m_conversationId(conversationId)
    , m_composerFocus(composerFocus)
    , m_services(services)
{
    setObjectName(QStringLiteral("chat-pane"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins({});

    m_waiting = new QWidget(this);
    auto *grid = new QGridLayout(m_waiting);
    grid->setContentsMargins({});
    // Wallpaper and spinner share cell 0,0: the wallpaper fills it and the spinner, created later,
    // is drawn on top.
    grid->addWidget(new WAWallpaper(m_waiting), 0, 0);
    auto *spinner = new Spinner(kSpinner, Spinner::tinted(ui::WAPalette::textSecondary()), m_waiting);
    spinner->setAccessibleName(QStringLiteral("Cargando el chat"));
    grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
    m_stack->addWidget(m_waiting);

    m_gone = filled(this, ui::WAPalette::panelFill());
    auto *col = new QVBoxLayout(m_gone);
    col->setSpacing(ui::Space::s10);
    col->addStretch(1);
    col->addWidget(new SymbolView(QStringLiteral("bubble.left.and.exclamationmark.bubble.right"),
                                  ui::WAPalette::textTertiary(), kGoneSymbol, m_gone),
                   0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Este chat ya no está disponible"), m_gone);
    text->setFont(ui::systemFont(ui::FontSize::f13));
    text->setStyleSheet(QStringLiteral("color: %1").arg(ui::WAPalette::textSecondary().name()));
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch(1);
    m_stack->addWidget(m_gone);

    // Connected before the first evaluate, since that call may already start a refresh whose
    // change signal has to arrive here.
    connect(m_services.store, &WAInboxStore::conversationsChanged, this, &WAChatPane::evaluate);
    evaluate();
}

WAChatPane::~WAChatPane() = default;

void WAChatPane::setComposerFocus(int token)
{
    // Kept even without a view, because evaluate hands the latest token to the view it builds
    // later.
    m_composerFocus = token;
    if (m_view)
        m_view->setComposerFocus(token);
}

void WAChatPane::setPanelTakesEscape(bool takes)
{
    m_panelTakesEscape = takes;
    if (m_view)
        m_view->setPanelTakesEscape(takes);
}

void WAChatPane::retire()
{
    // The state may stay at waiting here, so the new number is what stops the lookup.
    // Disconnecting keeps later store changes from building a view for a pane that is no longer
    // selected.
    ++m_lookupGeneration;
    disconnect(m_services.store, nullptr, this, nullptr);
}

void WAChatPane::evaluate()
{
    std::optional<Conversation> c = m_services.store->conversation(m_conversationId);
    // Empty until a view exists, so an unknown id falls through to waiting or gone. It is filled
    // once, when the view is built, and not updated after that.
    if (!c)
        c = m_lastKnown;
    if (c) {
        if (!m_view) {
            m_view = new WhatsAppConversationView(*c, m_composerFocus, m_services, this);
            m_view->setPanelTakesEscape(m_panelTakesEscape);
            connect(m_view, &WhatsAppConversationView::takesEscapeChanged, this, &WAChatPane::takesEscapeChanged);
            m_stack->addWidget(m_view);
            // Stands in for the store's copy once the conversation leaves its list.
            m_lastKnown = *c;
        }
        setState(State::showing);
        return;
    }
    // Giving up is not final: if the store learns the id later, the next change signal still
    // builds the view and shows it.
    setState(m_gaveUp ? State::gone : State::waiting);
}

void WAChatPane::setState(State state)
{
    // A separate flag is needed because m_state already starts as waiting; comparing states would
    // miss the first entry and start no lookup.
    const bool wasWaiting = m_waitingShown;
    m_state = state;
    switch (state) {
    case State::showing:
        m_stack->setCurrentWidget(m_view);
        break;
    case State::waiting:
        m_stack->setCurrentWidget(m_waiting);
        break;
    case State::gone:
        m_stack->setCurrentWidget(m_gone);
        break;
    }
    // Set before the lookup starts, as the coroutine runs at once up to its first suspension and a
    // nested evaluate must not start a second one. The first lookup gets generation 1; leaving the
    // page makes it 2, so that lookup stops.
    m_waitingShown = state == State::waiting;
    // The lookup lives as long as the waiting view does.
    if (m_waitingShown && !wasWaiting)
        lookup(QPointer(this), ++m_lookupGeneration);
    else if (!m_waitingShown && wasWaiting)
        ++m_lookupGeneration;
}

bool WAChatPane::stillWaiting(quint64 generation) const
{
    return m_lookupGeneration == generation && m_state == State::waiting;
}

QCoro::Task<> WAChatPane::lookup(QPointer<WAChatPane> pane, quint64 generation)
{
    // The pane may go (a new selection) or stop waiting at any await: each
    // step looks again and the lookup ends with it.
    QPointer<WAInboxStore> store = pane->m_services.store;
    // Clock and id are read before the first await, while the pane is certain to exist; the clock
    // must outlive the lookup.
    Clock &clock = required(pane->m_services.clock, "WAChatPane: clock");
    const qint64 id = pane->m_conversationId;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!pane || !store || !pane->stillWaiting(generation))
            co_return;
        if (store->conversation(id))
            continue;
        co_await store->refresh(true);
        if (!pane || !store || !pane->stillWaiting(generation))
            co_return;
        // Also waits after the last refresh: three attempts take at least 3 x 1500 = 4500 ms
        // before the pane gives up.
        co_await ClockWait{clock, attemptWait};
    }
    if (!pane || !store || !pane->stillWaiting(generation))
        co_return;
    if (!store->conversation(id)) {
        // Must be set before evaluate, which would otherwise choose waiting again.
        pane->m_gaveUp = true;
        pane->evaluate();
    }
}
