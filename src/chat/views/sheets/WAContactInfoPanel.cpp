/*
 * Shows one conversation's contact in a side column: a fixed header over a scroll area whose whole
 * body is thrown away and built again on a change. Signals from the view model, the preferences
 * and the inbox store all end in one deferred rebuild(), which calls the three build functions and
 * carries over the scroll position and the focused control. The buttons run the public action
 * methods, which pass the work to WAConversationActions or to the owner's callbacks. Those methods
 * don't touch the widgets: a new look comes back through the same signals.
 */
#include "chat/views/sheets/WAContactInfoPanel.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/data/WAWindowStatus.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/sheets/WAAvatar.h"
#include "chat/views/sheets/WASheetStyle.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 60;
constexpr int kAvatar = 96;
constexpr int kTileWidth = 76;
constexpr int kTileHeight = 56;
constexpr int kIconColumn = 18;
// The left margin, the icon column and the gap after it in a DetailRow: 16 + 18 + 10 = 44. If one
// of them changes, this has to follow or the line no longer starts under the label.
constexpr int kHairlineInset = 44;

// The switch has no default, so a compiler can warn when a channel is added; webchat shares the
// last return with a value outside the enumeration.
QString channelText(ConversationChannel channel)
{
    switch (channel) {
    case ConversationChannel::whatsapp:
        return QStringLiteral("WhatsApp");
    case ConversationChannel::sms:
        return QStringLiteral("SMS");
    case ConversationChannel::voice:
        return QStringLiteral("Llamada");
    case ConversationChannel::webchat:
        break;
    }
    return QStringLiteral("Chat web");
}

// Bot and AI conversations read the same to the user, so both leave the switch for the common
// text.
QString statusText(ConversationStatus status)
{
    switch (status) {
    case ConversationStatus::active:
        return QStringLiteral("Activa");
    case ConversationStatus::waiting:
        return QStringLiteral("En espera");
    case ConversationStatus::closed:
        return QStringLiteral("Cerrada");
    case ConversationStatus::bot:
    case ConversationStatus::ai:
        break;
    }
    return QStringLiteral("IA");
}

// One detail: icon, label, value, and a hairline under it from the label on.
class DetailRow final : public QWidget {
public:
    DetailRow(const QString &symbol, const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
    {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s10));
        h->setSpacing(ui::Space::s10);
        auto *icon = new SymbolView(symbol, ui::WAPalette::textTertiary(), ui::Size::icon14, this);
        icon->setFixedWidth(kIconColumn);
        h->addWidget(icon, 0, Qt::AlignVCenter);
        auto *l = ui::plainLabel(label, ui::systemFont(ui::FontSize::f13), ui::WAPalette::textPrimary(), this);
        h->addWidget(l, 0, Qt::AlignVCenter);
        h->addSpacing(ui::Space::s8);
        auto *v = ui::plainLabel(value, ui::systemFont(ui::FontSize::f13), ui::WAPalette::textSecondary(), this);
        v->setObjectName(QStringLiteral("value"));
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A wrapping label still asks for the width of its longest word. A minimum of 1 lets a
        // long email address shrink with the row instead of widening the body, whose excess could
        // not be reached with the horizontal scroll bar off.
        v->setMinimumWidth(1);
        h->addWidget(v, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(kHairlineInset, height() - 0.6, width() - kHairlineInset, 0.6), ui::WAPalette::divider());
    }
};

} // namespace

// The view model is held by reference and has to outlive the panel; the services are copied.
// rebuild() uses m_scroll, so it can only run once the scroll area exists.
WAContactInfoPanel::WAContactInfoPanel(WAChatViewModel &vm, const WAChatScreenServices &services,
                                       std::function<void()> onTransfer, std::function<void()> onClose,
                                       QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_services(services)
    , m_onTransfer(std::move(onTransfer))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("waContactInfoPanel"));
    setFixedWidth(panelWidth);
    ui::setFill(this, ui::WAPalette::panelFill());
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // The kit's header on the panel's grey, its close a symbol before the
    // title; Escape stays the chat's, the panel being no window of its own.
    SheetHeader::Look look = wa::chatHeaderLook();
    look.titleFont = ui::systemFont(ui::FontSize::f14_5, QFont::DemiBold);
    look.padding = QMargins(ui::Space::s14, 0, ui::Space::s14, 0);
    look.spacing = ui::Space::s10;
    look.rowHeight = kHeaderHeight;
    look.background = ui::WAPalette::panelFill();
    look.close = SheetHeader::CloseStyle::symbol;
    look.escapeCloses = false;
    m_header = new SheetHeader(QStringLiteral("Info. del contacto"), std::nullopt, QColor(), QStringLiteral("Cerrar"),
                               [this] { close(); }, look, this);
    col->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so labels wrap inside the fixed panel.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(m_scroll->verticalScrollBar());
    col->addWidget(m_scroll, 1);

    // Several changes in one turn redraw once.
    const auto later = [this] {
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        // The zero timer fires once control is back in the event loop. A click on a tile may raise
        // one of these signals, and rebuilding on the spot would delete that button inside its own
        // click. With the panel as context, the call is dropped if the panel is gone first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild, so a change reported while it runs schedules another
            // one.
            m_rebuildPending = false;
            rebuild();
        });
    };
    connect(&m_vm, &WAChatViewModel::conversationChanged, this, later);
    connect(&m_vm, &WAChatViewModel::windowChanged, this, later);
    connect(&m_vm, &WAChatViewModel::windowExpiredChanged, this, later);
    // Preferences and store are optional; without them the panel just has fewer reasons to redraw.
    if (m_services.prefs)
        connect(m_services.prefs, &WAChatPrefs::mutedChanged, this, later);
    if (m_services.store) {
        connect(&m_services.store->screen(), &WAChatScreenState::closeArmingChanged, this, later);
        connect(m_services.store, &WAInboxStore::changed, this, later);
    }
    // The first body is built at once, not through the timer, so detailRows() is filled when the
    // constructor returns.
    rebuild();
}

QSize WAContactInfoPanel::sizeHint() const
{
    return {panelWidth, 640};
}

// The lookup can come up empty in three ways: no function set, no name found, or an empty name.
// Each falls through to the conversation's own title.
QString WAContactInfoPanel::displayName() const
{
    const Conversation &c = m_vm.conversation();
    if (m_services.contactName) {
        const std::optional<QString> name = m_services.contactName(c);
        if (name && !name->isEmpty())
            return *name;
    }
    return c.displayTitle();
}

// Meant for an open window; buildDetails() writes the closed text itself. Hours and minutes are
// cut, not rounded: 7500 s gives "2 h 5 min", 3600 s "1 h 0 min", 3599 s "59 min" and 45 s "0
// min". With no count, or one below 1, only the state is shown.
QString WAContactInfoPanel::windowStateText(const WAWindowStatus &window)
{
    if (!window.secondsRemaining || *window.secondsRemaining < 1)
        return QStringLiteral("Abierta");
    const qint64 seconds = *window.secondsRemaining;
    QString text = QStringLiteral("Abierta · quedan ");
    if (seconds >= 3600)
        text += QString::number(seconds / 3600) + QStringLiteral(" h ");
    return text + QString::number(seconds % 3600 / 60) + QStringLiteral(" min");
}

WAConversationActions WAContactInfoPanel::actions() const
{
    return WAConversationActions(m_services);
}

// An empty result leaves nothing to report; otherwise it holds the text to show, which is handed
// on as a signal.
void WAContactInfoPanel::call()
{
    if (const auto refused = actions().call(m_vm.conversation()))
        Q_EMIT feedback(*refused);
}

void WAContactInfoPanel::transfer()
{
    if (m_onTransfer)
        m_onTransfer();
}

void WAContactInfoPanel::toggleMute()
{
    actions().toggleMute(m_vm.conversation());
}

// Runs for the button in both its states. Whether the close is armed is kept by the store, not
// here, and buildArchive() reads it from there.
void WAContactInfoPanel::archive()
{
    actions().close(m_vm.conversation(), &m_vm);
}

// Hides QWidget::close(), which would still run if called through a QWidget pointer. This one only
// tells the owner, who takes the panel away.
void WAContactInfoPanel::close()
{
    if (m_onClose)
        m_onClose();
}

QList<QPair<QString, QString>> WAContactInfoPanel::detailRows() const
{
    return m_rows;
}

// Builds the new body completely before the old one goes, then puts back the scroll position and
// the keyboard focus. Both are read first because they are lost with the old body.
void WAContactInfoPanel::rebuild()
{
    // The focused control is found again by its name in the new body.
    QString focused;
    // focusWidget() can also be a control in the header, which survives the rebuild; only one
    // inside the old body has to be found again. On the first run m_body is still null.
    if (QWidget *f = focusWidget(); f && m_body && m_body->isAncestorOf(f))
        focused = f->objectName();
    const int scrolled = m_scroll->verticalScrollBar()->value();

    auto *body = new QWidget(m_scroll);
    ui::setFill(body, ui::WAPalette::panelFill());
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::s10);
    col->addWidget(buildProfile(body));
    col->addWidget(buildDetails(body));
    if (m_vm.conversation().status != ConversationStatus::closed)
        col->addWidget(buildArchive(body));
    // Takes the spare height, which keeps the sections at the top.
    col->addStretch(1);
    // takeWidget() hands over ownership, so the old body is deleted here. On the first run it
    // returns null, and deleting null does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(body);
    m_body = body;
    // The scroll bar clamps the value to its range, so a position too far down for a shorter body
    // does no harm.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (!focused.isEmpty()) {
        // The control may be gone, for instance the archive button once the chat is closed; the
        // focus is then not restored.
        if (auto *again = body->findChild<QWidget *>(focused))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// The conversation is read by reference and used only while building. The click handlers keep none
// of it and ask the view model again when they run.
QWidget *WAContactInfoPanel::buildProfile(QWidget *parent)
{
    const Conversation &c = m_vm.conversation();
    auto *section = new QWidget(parent);
    ui::setFill(section, ui::Color::surface());
    auto *col = new QVBoxLayout(section);
    col->setContentsMargins(ui::Space::s16, ui::Space::s18, ui::Space::s16, ui::Space::s18);
    col->setSpacing(ui::Space::s8);
    const QString name = displayName();
    col->addWidget(new WAAvatar(name, c.channel, kAvatar, section), 0, Qt::AlignHCenter);
    auto *title = ui::plainLabel(name, ui::systemFont(ui::FontSize::f18, QFont::DemiBold), ui::WAPalette::textPrimary(),
                                 section);
    title->setObjectName(QStringLiteral("name"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(title);
    const bool hasPhone = c.contactPhone && !c.contactPhone->isEmpty();
    if (hasPhone) {
        auto *phone = ui::plainLabel(*c.contactPhone, ui::systemFont(ui::FontSize::f13_5),
                                     ui::WAPalette::textSecondary(), section);
        phone->setObjectName(QStringLiteral("phone"));
        phone->setAlignment(Qt::AlignHCenter);
        phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(phone);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::Space::s10);
    actions->addStretch(1);
    using Action = void (WAContactInfoPanel::*)();
    // The id becomes the object name by which rebuild() finds the focused tile, so it has to stay
    // the same from one build to the next and differ from the other names in the body. The lambda
    // captures locals by reference and must not outlive this function; the connection keeps only
    // the panel and the method pointer.
    const auto tile = [&](const QString &id, const QString &symbol, const QString &text, Action act) {
        RowButton::Look look;
        look.border = ui::WAPalette::divider();
        look.hover = ui::WAPalette::panelFill();
        look.radius = ui::Radius::r10;
        auto *b = new RowButton(look, section);
        b->setObjectName(id);
        b->setAccessibleName(text);
        b->setFixedSize(kTileWidth, kTileHeight);
        auto *v = new QVBoxLayout(b);
        v->setContentsMargins(ui::margins(ui::Space::s4, ui::Space::s8));
        v->setSpacing(ui::Space::s5);
        v->addWidget(new SymbolView(symbol, ui::WAPalette::teal(), ui::Size::icon16, b), 0, Qt::AlignHCenter);
        auto *l = ui::plainLabel(text, ui::systemFont(ui::FontSize::f11), ui::WAPalette::textPrimary(), b);
        l->setAlignment(Qt::AlignHCenter);
        v->addWidget(l);
        b->sealContent();
        connect(b, &QAbstractButton::clicked, this, act);
        actions->addWidget(b);
    };
    // this-> is needed because the local layout named actions hides the method.
    if (this->actions().offersCall(c))
        tile(QStringLiteral("call"), QStringLiteral("phone.fill"), QStringLiteral("Llamar"), &WAContactInfoPanel::call);
    if (m_vm.isOpenTextChat())
        tile(QStringLiteral("transfer"), QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Transferir"),
             &WAContactInfoPanel::transfer);
    // The mute tile has no condition, so the row is never empty. Symbol and text tell what a click
    // will do, not the present state: a muted chat offers "Activar" with the plain bell.
    const bool muted = this->actions().isMuted(c.id);
    tile(QStringLiteral("mute"), muted ? QStringLiteral("bell.fill") : QStringLiteral("bell.slash.fill"),
         muted ? QStringLiteral("Activar") : QStringLiteral("Silenciar"), &WAContactInfoPanel::toggleMute);
    // Together with the stretch at the front, this centres the tiles however many there are.
    actions->addStretch(1);
    col->addSpacing(ui::Space::s6);
    col->addLayout(actions);
    return section;
}

// m_rows is emptied here and refilled by the same lambda that makes the widgets, so detailRows()
// matches the rows on screen in text and order.
QWidget *WAContactInfoPanel::buildDetails(QWidget *parent)
{
    const Conversation &c = m_vm.conversation();
    m_rows.clear();
    auto *section = new QWidget(parent);
    ui::setFill(section, ui::Color::surface());
    auto *col = new QVBoxLayout(section);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);
    const auto add = [&](const QString &symbol, const QString &label, const QString &value) {
        m_rows.append({label, value});
        col->addWidget(new DetailRow(symbol, label, value, section));
    };
    add(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("Canal"), channelText(c.channel));
    add(QStringLiteral("circle.dashed"), QStringLiteral("Estado"), statusText(c.status));
    // The status goes before the name: a bot or AI conversation shows the assistant even when an
    // operator name is set.
    add(QStringLiteral("person"), QStringLiteral("Atiende"),
        isBotOrAI(c.status) ? QStringLiteral("Asistente IA") : c.operatorName.value_or(QStringLiteral("Sin asignar")));
    if (c.contactEmail && !c.contactEmail->isEmpty())
        add(QStringLiteral("envelope"), QStringLiteral("Email"), *c.contactEmail);
    if (c.detectedLanguage)
        add(QStringLiteral("globe"), QStringLiteral("Idioma"), wa::languageName(*c.detectedLanguage));
    // The constructor already builds this row, so the services need their clock by then.
    add(QStringLiteral("calendar"), QStringLiteral("Desde"), wa::dayTitle(c.createdAt, required(m_services.clock, "WAContactInfoPanel: clock").now()));
    // Needs both a known window and a WhatsApp conversation. The closed case is settled here, so
    // windowStateText() is given open windows only.
    if (m_vm.window() && c.channel == ConversationChannel::whatsapp)
        add(QStringLiteral("clock"), QStringLiteral("Ventana 24 h"),
            m_vm.window()->open ? windowStateText(*m_vm.window()) : QStringLiteral("Cerrada"));
    return section;
}

// With no store the button is never shown as armed. Its object name is the same in both states, so
// rebuild() can keep the focus on it when "Archivar chat" turns into "Confirmar cierre".
QWidget *WAContactInfoPanel::buildArchive(QWidget *parent)
{
    const bool armed = m_services.store && m_services.store->isCloseArmed(m_vm.conversation().id);
    RowButton::Look look;
    look.fill = ui::Color::surface();
    look.hover = ui::WAPalette::panelFill();
    auto *b = new RowButton(look, parent);
    b->setObjectName(QStringLiteral("archive"));
    const QString text = armed ? QStringLiteral("Confirmar cierre") : QStringLiteral("Archivar chat");
    b->setAccessibleName(text);
    auto *h = new QHBoxLayout(b);
    h->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s12));
    h->setSpacing(ui::Space::s8);
    h->addWidget(new SymbolView(armed ? QStringLiteral("xmark.circle.fill") : QStringLiteral("archivebox"),
                                ui::WAPalette::destructive(), ui::Size::icon14, b));
    h->addWidget(ui::plainLabel(text, ui::systemFont(ui::FontSize::f13_5), ui::WAPalette::destructive(), b), 1);
    b->sealContent();
    connect(b, &QAbstractButton::clicked, this, &WAContactInfoPanel::archive);
    return b;
}
