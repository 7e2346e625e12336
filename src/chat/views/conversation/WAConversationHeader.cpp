/*
 * Lays out the bar with the contact, the call button, the info toggle and the options menu, and
 * builds the menus behind it. Changes in the view model, the view and the store lead to refresh(),
 * which sets names, colours and visible buttons from current state, while clicks are handed to the
 * view. Menus are not kept up to date: they are filled from the state at the moment they open. The
 * mode and language parts take the view as an argument, so the banners above the composer use them
 * too.
 */
#include "chat/views/conversation/WAConversationHeader.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/conversation/WAPaneLabel.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/sheets/WAAvatar.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"
#include "ui/views/MenuEntry.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The avatar, name and subtitle as one button: its whole rectangle clicks.
class ContactButton final : public QAbstractButton {
public:
    explicit ContactButton(QWidget *parent) : QAbstractButton(parent)
    {
        // Reachable with Tab, but a click does not take the focus from where the agent is typing.
        setFocusPolicy(Qt::TabFocus);
        ui::setPointerCursor(this);
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
    }

protected:
    // QAbstractButton leaves painting to its subclasses. Nothing is drawn here because the avatar
    // and the labels inside paint themselves.
    void paintEvent(QPaintEvent *) override {}
};

// Gives the entries one text colour. An empty `symbol` is for entries whose icon is set
// afterwards, such as the tick in the mode and language menus.
QAction *addEntry(QMenu &menu, const QString &text, const QString &symbol, std::function<void()> effect)
{
    return ui::addMenuEntry(menu, text, symbol, ui::WAPalette::textPrimary(), std::move(effect));
}

// All the bar's icon buttons have the same square size, so showing one in place of another doesn't
// shift the rest. `tip` may be empty when refresh() supplies it, as for the call button.
PlainButton *headerButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    PlainButton *b = PlainButton::withSymbol(symbol, ui::WAPalette::textSecondary(), ui::Size::icon16, parent);
    b->setFixedSize(wa::pane::headerButton, wa::pane::headerButton);
    b->setToolTip(tip);
    ui::FocusRing::install(b, ui::RingShape::circle);
    return b;
}

// Decides whether the menu offers to take the chat or to send a template.
bool toolsOn(const WhatsAppConversationView &view)
{
    return view.store().supportsWhatsAppTools() == true;
}

} // namespace

WAConversationHeader::WAConversationHeader(WhatsAppConversationView &view, QWidget *parent)
    : QWidget(parent), m_view(view)
{
    setFixedHeight(wa::pane::headerHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(wa::pane::headerInset, 0, wa::pane::headerInset, 0);
    row->setSpacing(wa::pane::headerGap);

    m_contact = new ContactButton(this);
    m_contact->setToolTip(QStringLiteral("Info. del contacto"));
    m_contact->setAccessibleName(QStringLiteral("Info. del contacto"));
    auto *contactRow = new QHBoxLayout(m_contact);
    contactRow->setContentsMargins(0, 0, 0, 0);
    contactRow->setSpacing(ui::Space::s11);
    // Holds the avatar's place at a fixed size, so refresh() can replace the avatar without the
    // name beside it moving.
    m_avatarSlot = new QWidget(m_contact);
    m_avatarSlot->setFixedSize(wa::pane::avatarSize, wa::pane::avatarSize);
    // Slot, avatar and labels all let the pointer through; otherwise they would catch the clicks
    // meant for the contact button around them.
    m_avatarSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The slot owns this layout, and refresh() reaches it through layout() to put in the avatar.
    new QHBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    contactRow->addWidget(m_avatarSlot);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(ui::Space::s1);
    m_name = new WAPaneLabel(ui::systemFont(ui::FontSize::f15, QFont::DemiBold), ui::WAPalette::textPrimary(), m_contact);
    m_subtitle = new WAPaneLabel(ui::systemFont(ui::FontSize::f12), ui::WAPalette::textSecondary(), m_contact);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addStretch();
    lines->addWidget(m_name);
    lines->addWidget(m_subtitle);
    lines->addStretch();
    contactRow->addLayout(lines, 1);
    // Short of the bar's height, so its focus ring shows whole.
    m_contact->setFixedHeight(wa::pane::avatarSize + 2 * ui::Space::s4);
    m_contact->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_contact);
    // Takes up the free width, which keeps the contact at the left and the icon buttons at the
    // right.
    row->addStretch(1);

    m_call = headerButton(QStringLiteral("phone"), QString(), this);
    // This button and the next are two faces of one toggle; refresh() shows exactly one of them.
    m_info = headerButton(QStringLiteral("info.circle"), QStringLiteral("Info. del contacto"), this);
    m_hide = headerButton(QStringLiteral("sidebar.right"), QStringLiteral("Ocultar info."), this);
    m_more = headerButton(QStringLiteral("ellipsis"), QStringLiteral("Más opciones"), this);
    m_call->setAccessibleName(QStringLiteral("Llamar"));
    m_info->setAccessibleName(QStringLiteral("Info. del contacto"));
    m_hide->setAccessibleName(QStringLiteral("Ocultar info."));
    m_more->setAccessibleName(QStringLiteral("Más opciones"));
    row->addWidget(m_call);
    row->addWidget(m_info);
    row->addWidget(m_hide);
    row->addWidget(m_more);

    // Contact, info and hide all call the same toggle, since the view knows whether the panel is
    // open.
    connect(m_contact, &QAbstractButton::clicked, this, [this] { m_view.toggleInfo(); });
    connect(m_info, &QAbstractButton::clicked, this, [this] { m_view.toggleInfo(); });
    connect(m_hide, &QAbstractButton::clicked, this, [this] { m_view.toggleInfo(); });
    connect(m_call, &QAbstractButton::clicked, this, [this] { m_view.placeCall(); });
    connect(m_more, &QAbstractButton::clicked, this, [this] { showMenu(); });

    WAChatViewModel &vm = m_view.vm();
    connect(&vm, &WAChatViewModel::conversationChanged, this, &WAConversationHeader::refresh);
    connect(&m_view, &WhatsAppConversationView::showInfoChanged, this, &WAConversationHeader::refresh);
    connect(&m_view.store(), &WAInboxStore::changed, this, &WAConversationHeader::refresh);
    // Comes last because refresh() uses all the widgets made above.
    refresh();
}

// Runs on any change in the store, not just in this chat, so it has to be cheap and harmless to
// repeat.
void WAConversationHeader::refresh()
{
    const WAChatViewModel &vm = m_view.vm();
    const Conversation &c = vm.conversation();
    const QString name = m_view.contactName();
    // The avatar is rebuilt on the first run and when the name differs, not at each refresh.
    if (!m_avatar || m_avatarName != name) {
        // On the first run there is nothing to delete, which is harmless; later, deleting the
        // widget also takes it out of the slot's layout.
        delete m_avatar;
        m_avatar = new WAAvatar(name, c.channel, wa::pane::avatarSize, m_avatarSlot);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatarSlot->layout()->addWidget(m_avatar);
        m_avatarName = name;
    }
    m_name->setText(name);
    m_subtitle->setText(vm.headerSubtitle());
    const bool assistant = c.status == ConversationStatus::bot || c.status == ConversationStatus::ai;
    m_subtitle->setColor(assistant ? ui::WAPalette::purple() : ui::WAPalette::textSecondary());

    const bool callable = m_view.actions().offersCall(c);
    m_call->setVisible(callable);
    // The phone number is optional and is read only here, so offersCall() must hold only for
    // contacts that have one.
    if (callable)
        m_call->setToolTip(ui::plainToolTip(QStringLiteral("Llamar a ") + *c.contactPhone));

    const bool shown = m_view.showInfo();
    // With the panel open, `now` is the hide button and `was` the info button; with it closed, the
    // other way round. When nothing has changed, `was` is already hidden and has no focus, so the
    // lines below do nothing.
    PlainButton *was = shown ? m_info : m_hide;
    PlainButton *now = shown ? m_hide : m_info;
    // Read before hiding, because a widget that is hidden loses the focus. It is then passed to
    // the twin, so someone using the keyboard can toggle the panel again from the same place.
    const bool hadFocus = was->hasFocus();
    now->setVisible(true);
    was->setVisible(false);
    if (hadFocus)
        now->setFocus(Qt::OtherFocusReason);
}

// Returns whichever of the two is showing, relying on refresh() to have hidden the other.
PlainButton *WAConversationHeader::infoButton() const
{
    return m_info->isHidden() ? m_hide : m_info;
}

QMenu *WAConversationHeader::openMenu() const
{
    return m_menu;
}

void WAConversationHeader::showMenu()
{
    // An earlier menu is released later, not on the spot, as it may still be handling an event.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    // Filled before it is placed: the position below needs the width that the entries give the
    // menu.
    populateMenu(*m_menu);
    // Lines up the right edges of menu and button. A button 32 wide and a menu 232 wide give x =
    // -200, so the menu opens to the left under the button.
    m_menu->popup(m_more->mapToGlobal(QPoint(m_more->width() - m_menu->sizeHint().width(), m_more->height())));
}

// Adds the entries that suit the chat as it is now. Their actions hold a reference to the view,
// which therefore has to outlive the menu. A closed chat gets no entry for taking it, sending a
// template or archiving, but keeps translation, mute and unread.
void WAConversationHeader::populateMenu(QMenu &menu)
{
    WhatsAppConversationView &view = m_view;
    WAChatViewModel &vm = view.vm();
    const Conversation &c = vm.conversation();
    const bool closed = c.status == ConversationStatus::closed;
    const bool assistant = c.status == ConversationStatus::bot || c.status == ConversationStatus::ai;

    addEntry(menu, QStringLiteral("Info. del contacto"), QStringLiteral("info.circle"),
             [&view] { view.setShowInfo(true); });
    if (vm.isOpenTextChat()) {
        addEntry(menu, QStringLiteral("Transferir a un compañero…"), QStringLiteral("arrow.left.arrow.right"),
                 [&view] { view.setShowTransfer(true); });
        // Left out when the assistant already has the chat.
        if (!assistant)
            addEntry(menu, QStringLiteral("Pasar al asistente IA"), QStringLiteral("sparkles"),
                     [&view] { view.transferToAI(); });
    }
    if (!closed && vm.isUnassigned() && toolsOn(view))
        addEntry(menu, QStringLiteral("Atender este chat"), QStringLiteral("hand.raised"), [&view] { view.take(); });
    if (c.channel == ConversationChannel::whatsapp && toolsOn(view) && !closed)
        addEntry(menu, QStringLiteral("Enviar plantilla…"), QStringLiteral("text.bubble"),
                 [&view] { view.setShowTemplates(true); });
    menu.addSeparator();

    const WATranslationMode mode = vm.translationMode();
    QString translationTitle = QStringLiteral("Traducción");
    // The current mode is added to the title, so it can be read without opening the submenu:
    // reading gives «Traducción: leer traducido».
    if (mode != WATranslationMode::off)
        translationTitle += QStringLiteral(": ") + modeTitle(view, int(mode), false).toLower();
    QMenu *translation = menu.addMenu(ui::iconSet(QStringLiteral("translate"), ui::WAPalette::textPrimary(), ui::Size::icon16),
                                      ui::menuEscaped(translationTitle));
    populateModeMenu(*translation, view);
    // The agent's own language matters only while something is translated, so its submenu is
    // missing when the mode is off.
    if (mode != WATranslationMode::off) {
        const QString mine = QStringLiteral("Mi idioma: ") + wa::languageName(vm.operatorLanguage());
        QMenu *language = menu.addMenu(ui::iconSet(QStringLiteral("globe"), ui::WAPalette::textPrimary(), ui::Size::icon16),
                                       ui::menuEscaped(mine));
        populateLanguageMenu(*language, view);
    }
    menu.addSeparator();

    // Text and symbol name what the click will do, not the present state: a muted chat offers
    // «Quitar silencio».
    const bool muted = view.actions().isMuted(c.id);
    addEntry(menu, muted ? QStringLiteral("Quitar silencio") : QStringLiteral("Silenciar"),
             muted ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash"),
             [&view] { view.toggleMute(); });
    addEntry(menu, QStringLiteral("Marcar como no leído"), QStringLiteral("message.badge"),
             [&view] { view.markUnread(); });
    // The entry only arms the close; confirming is a separate click on the close banner.
    if (!closed) {
        menu.addSeparator();
        QAction *archive = addEntry(menu, QStringLiteral("Archivar chat…"), QStringLiteral("archivebox"),
                                    [&view] { view.armClose(); });
        // Replaces the icon in the ordinary text colour that addEntry() has just set with one in
        // the alert colour.
        archive->setIcon(ui::iconSet(QStringLiteral("archivebox"), ui::Color::alert(), ui::Size::icon16));
    }
}

// The mode comes as an int and is cast back, so it has to be a value of WATranslationMode. Off and
// reading return from the switch, and what remains gets the title for reading and writing. With
// `withLanguage` the customer's language follows in brackets, if it is foreign to the agent;
// otherwise the title stays bare.
QString WAConversationHeader::modeTitle(WhatsAppConversationView &view, int mode, bool withLanguage)
{
    switch (WATranslationMode(mode)) {
    case WATranslationMode::off:
        return QStringLiteral("No traducir");
    case WATranslationMode::read:
        return QStringLiteral("Leer traducido");
    case WATranslationMode::readWrite:
        break;
    }
    QString title = QStringLiteral("Leer y escribir");
    if (withLanguage) {
        const WAChatViewModel &vm = view.vm();
        if (const auto code = wa::foreignLanguageCode(vm.conversation().detectedLanguage, vm.operatorLanguage()))
            title += QStringLiteral(" (") + wa::languageName(*code) + QLatin1Char(')');
    }
    return title;
}

void WAConversationHeader::populateModeMenu(QMenu &menu, WhatsAppConversationView &view)
{
    WAChatViewModel &vm = view.vm();
    const QIcon check = ui::iconSet(QStringLiteral("checkmark"), ui::WAPalette::textPrimary(), ui::Size::icon16);
    for (const WATranslationMode mode : allTranslationModes()) {
        // The mode is captured by value because the loop variable is gone by the time an entry is
        // chosen.
        QAction *a = addEntry(menu, modeTitle(view, int(mode), true), QString(), [&vm, mode] {
            vm.setTranslationMode(mode);
        });
        if (mode == vm.translationMode())
            a->setIcon(check);
        // Reading and writing stays in the list but can't be chosen while the view model sees no
        // need for translation.
        if (mode == WATranslationMode::readWrite)
            a->setEnabled(vm.needsTranslation());
    }
}

void WAConversationHeader::populateLanguageMenu(QMenu &menu, WhatsAppConversationView &view)
{
    WAChatViewModel &vm = view.vm();
    const QIcon check = ui::iconSet(QStringLiteral("checkmark"), ui::WAPalette::textPrimary(), ui::Size::icon16);
    for (const wa::LanguageName &row : wa::languageNames()) {
        // A copy of its own for the action, which runs long after the loop and its `row` have
        // ended.
        const QString code = row.code;
        QAction *a = addEntry(menu, row.name, QString(), [&vm, code] { vm.setOperatorLanguage(code); });
        if (code == vm.operatorLanguage())
            a->setIcon(check);
    }
}

// Fills the bar with the panel colour; the buttons and labels are painted on top as children.
void WAConversationHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::WAPalette::panelFill());
}
