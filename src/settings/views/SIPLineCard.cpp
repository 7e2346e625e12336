/*
 * Shows the state of the SIP line and lets the user connect, disconnect or force a transport. The
 * variable parts of the card are written by refresh, which reads the engine, the extension object,
 * the keychain and the stored override; the constructor, two signals, showEvent and the card's own
 * actions run it. The button and the menu act on the engine first and then refresh. Static helpers
 * compose the status and server texts without touching the widgets.
 */
#include "settings/views/SIPLineCard.h"

#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "sip/SIPManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardFrame.h"
#include "ui/views/IconTile.h"
#include "ui/views/PillButton.h"
#include "ui/views/KitSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Plain text is forced because QLabel would otherwise guess the format, and an error message or
// label with markup in it would be rendered as rich text.
QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

void setTextColor(QLabel *l, const QColor &color)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
}

} // namespace

// The transport menu's label: a small two-way arrow and the text, both in
// the brand colour; the whole rectangle takes the click.
class TransportMenuButton final : public QAbstractButton {
public:
    explicit TransportMenuButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f11));
        setFocusPolicy(Qt::StrongFocus);
        ui::setPointerCursor(this);
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r4);
    }
    QSize sizeHint() const override
    {
        // 9 for the arrow, 4 for the gap and 2 spare after the text: a text 80 wide gives 95.
        // paintEvent starts the text at 13, the same 9 + 4, so these numbers have to change
        // together.
        return {9 + 4 + fontMetrics().horizontalAdvance(text()) + 2, std::max(14, fontMetrics().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Pressing dims arrow and text to 0.7 of the opacity that applies to the enabled state.
        p.setOpacity(ui::enabledOpacity(this) * (isDown() ? 0.7 : 1.0));
        const QColor color = ui::Color::brand();
        const QPixmap arrow = ui::icon(QStringLiteral("arrow.left.arrow.right"), color, ui::Size::icon9,
                                       devicePixelRatioF());
        p.drawPixmap(QPointF(0, (height() - 9) / 2.0), arrow);
        p.setPen(color);
        p.setFont(font());
        p.drawText(rect().adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// sip, own and keychain are kept by reference and must outlive the card. soundDevices may be
// empty.
SIPLineCard::SIPLineCard(SIPManager &sip, OwnExtension &own, KeychainManager &keychain,
                         std::function<bool()> soundDevices, QWidget *parent)
    : QWidget(parent)
    , m_sip(sip)
    , m_own(own)
    , m_keychain(keychain)
    , m_card(new CardFrame(ui::Radius::r16, this))
{
    m_soundDevices = std::move(soundDevices);
    setObjectName(QStringLiteral("sipLineCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    outer->addWidget(m_card);
    auto *content = new QWidget(m_card);
    m_card->contentLayout()->addWidget(content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(ui::margins(ui::Space::s20));
    row->setSpacing(ui::Space::s16);

    // Starts as the disconnected icon. It has to exist before the first refresh, because
    // rebuildIcon finds the parent and the layout through it.
    m_icon = makeIconCircle(QStringLiteral("antenna.radiowaves.left.and.right.slash"), ui::Color::alert(),
                            ui::Size::iconCircle, content);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s3);
    auto *title = new QHBoxLayout;
    title->setSpacing(ui::Space::s6);
    auto *estado = textLabel(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f14), ui::Color::textPrimary(), content);
    estado->setText(QStringLiteral("Estado SIP"));
    title->addWidget(estado);
    m_extension = textLabel(ui::poppinsFont(QFont::Medium, ui::FontSize::f11), ui::Color::brand(), content);
    title->addWidget(m_extension);
    title->addStretch(1);
    texts->addLayout(title);
    m_status = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f12), ui::Color::alert(), content);
    m_status->setObjectName(QStringLiteral("lineStatus"));
    m_status->setWordWrap(true);
    texts->addWidget(m_status);
    m_lineLabel = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textTertiary(), content);
    texts->addWidget(m_lineLabel);
    m_server = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f11), ui::Color::textTertiary(), content);
    m_server->setObjectName(QStringLiteral("serverLine"));
    m_server->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_server);
    m_noSound = textLabel(ui::poppinsFont(QFont::Medium, ui::FontSize::f11), ui::Color::warning(), content);
    m_noSound->setObjectName(QStringLiteral("noSoundDevices"));
    m_noSound->setWordWrap(true);
    m_noSound->setText(QStringLiteral("Sin micrófono o altavoz en este equipo: las llamadas no se oirán"));
    m_noSound->hide();
    texts->addWidget(m_noSound);

    m_transport = new TransportMenuButton(content);
    m_transport->setObjectName(QStringLiteral("transportMenu"));
    m_transport->setToolTip(QStringLiteral("Forzar el transporte SIP en este equipo"));
    connect(m_transport, &QAbstractButton::clicked, this, [this] {
        // A new menu for each click, so the tick matches the current override; it deletes itself
        // on closing. popup returns at once, which is why the menu lives on the heap.
        QMenu *menu = buildTransportMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_transport->mapToGlobal(QPoint(0, m_transport->height())));
    });
    auto *transportRow = new QHBoxLayout;
    transportRow->setContentsMargins(ui::Space::none, ui::Space::s1, ui::Space::none, ui::Space::none);
    transportRow->addWidget(m_transport);
    transportRow->addStretch(1);
    texts->addLayout(transportRow);
    row->addLayout(texts, 1);

    m_button = new PillButton(QStringLiteral("Conectar"), ui::Color::success(), false, false, content);
    m_button->setObjectName(QStringLiteral("lineButton"));
    connect(m_button, &QAbstractButton::clicked, this, &SIPLineCard::pressLineButton);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(&m_sip, &SIPManager::registrationStateChanged, this, &SIPLineCard::refresh);
    connect(&m_own, &OwnExtension::shortExtensionChanged, this, &SIPLineCard::refresh);
    refresh();
}

// SettingsView also uses this for its window subtitle, so a changed wording appears in both
// places.
QString SIPLineCard::lineStatusText(const SIPRegistrationState &state)
{
    switch (state.kind()) {
    case SIPRegistrationState::Kind::unregistered:
        return QStringLiteral("Desconectado");
    case SIPRegistrationState::Kind::registering:
        return QStringLiteral("Conectando...");
    case SIPRegistrationState::Kind::registered:
        return QStringLiteral("Conectado");
    case SIPRegistrationState::Kind::failed:
        return QStringLiteral("Error: ") + state.message();
    }
    return {};
}

std::optional<SIPTransport> SIPLineCard::forcedTransport()
{
    return storedSIPTransportOverride();
}

// User "u7", domain "d", port "5061" and transport "tcp" give "u7@d:5061 · tcp"; without user and
// port the result is "d · tcp". A forced transport takes the place of the stored one and is
// marked.
QString SIPLineCard::serverLine(const std::optional<QString> &userIfDifferent, const QString &domain,
                                const std::optional<QString> &port, const std::optional<QString> &transport,
                                std::optional<SIPTransport> forced)
{
    QString line;
    if (userIfDifferent)
        line += *userIfDifferent + QLatin1Char('@');
    line += domain;
    if (port)
        line += QLatin1Char(':') + *port;
    line += QStringLiteral(" · ");
    if (forced)
        line += rawText(*forced) + QStringLiteral(" (forzado)");
    else
        line += transport.value_or(QStringLiteral("auto"));
    return line;
}

void SIPLineCard::refresh()
{
    // The icon, the status colour and the button follow this one flag, so a connecting or failed
    // line looks like a disconnected one apart from the status text.
    const bool registered = m_sip.registrationState().is(SIPRegistrationState::Kind::registered);
    rebuildIcon(registered);
    m_extension->setText(QStringLiteral("· Ext. ") + m_own.shortExtension());
    m_status->setText(lineStatusText(m_sip.registrationState()));
    setTextColor(m_status, registered ? ui::Color::textSecondary() : ui::Color::alert());

    const auto label = m_own.lineLabel();
    m_lineLabel->setVisible(label.has_value());
    m_lineLabel->setText(label.value_or(QString()));

    const auto forced = forcedTransport();
    // A missing domain and an empty one are treated alike: the server line is hidden and its text
    // left as it was.
    const QString domain = m_keychain.get(KeychainManager::Key::sipDomain).value_or(QString());
    m_server->setVisible(!domain.isEmpty());
    if (!domain.isEmpty()) {
        m_server->setText(serverLine(m_own.sipUsernameIfDifferent(), domain,
                                     m_keychain.get(KeychainManager::Key::sipPort),
                                     m_keychain.get(KeychainManager::Key::sipTransport), forced));
        setTextColor(m_server, forced ? ui::Color::warning() : ui::Color::textTertiary());
    }
    m_transport->setText(QStringLiteral("Transporte: ") + (forced ? rawText(*forced) : QStringLiteral("auto")));
    m_transport->updateGeometry();

    // The first test keeps an empty std::function from being called, which would throw
    // std::bad_function_call.
    m_noSound->setVisible(m_soundDevices && !m_soundDevices());

    m_button->setText(registered ? QStringLiteral("Desconectar") : QStringLiteral("Conectar"));
    m_button->setTint(registered ? ui::Color::alert() : ui::Color::success());
    m_button->updateGeometry();
}

// A microphone or a speaker may have come or gone while the screen was away.
void SIPLineCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs for spontaneous shows as well; the card holds no typed input that a refresh could lose.
    refresh();
}

// The menu is a child of the card. A caller that does not set WA_DeleteOnClose, as the click
// handler does, must delete it or accept that it lives as long as the card.
QMenu *SIPLineCard::buildTransportMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("transportItems"));
    menu->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    const auto forced = forcedTransport();
    const auto add = [&](const QString &text, bool checked, std::optional<SIPTransport> choice) {
        QAction *action = menu->addAction(text);
        if (checked)
            action->setIcon(ui::iconSet(QStringLiteral("checkmark"), ui::Color::textPrimary(), 14));
        // choice is captured by value because the lambda outlives this call. The override is not
        // observed, so the card refreshes itself right after setting it.
        connect(action, &QAction::triggered, this, [this, choice] {
            m_sip.setTransportOverride(choice);
            refresh();
        });
    };
    // nullopt stands for no override, which hands the choice back to the provisioned transport.
    add(QStringLiteral("Provisionado (servidor)"), !forced, std::nullopt);
    // An empty forced compares unequal to each transport, so with no override the first entry
    // alone is ticked.
    for (const SIPTransport t : allSIPTransports)
        add(rawText(t), forced == t, t);
    return menu;
}

// States other than registered take the connect branch, registering and failed included, which
// agrees with the button text that refresh sets.
void SIPLineCard::pressLineButton()
{
    if (m_sip.registrationState().is(SIPRegistrationState::Kind::registered)) {
        // Marks the line as taken down by hand before it goes.
        m_sip.setUserDisconnected(true);
        m_sip.unregister();
    } else {
        m_sip.restoreFromKeychain();
    }
    refresh();
}

// Swaps the icon widget for a new one when the symbol differs. Between registering and failed the
// symbol stays the same, so nothing is rebuilt. A pointer taken from icon() earlier goes stale
// after a swap.
void SIPLineCard::rebuildIcon(bool registered)
{
    const QString symbol = registered ? QStringLiteral("antenna.radiowaves.left.and.right")
                                      : QStringLiteral("antenna.radiowaves.left.and.right.slash");
    if (m_icon && m_icon->iconName() == symbol)
        return;
    auto *replacement = makeIconCircle(symbol, registered ? ui::Color::success() : ui::Color::alert(),
                                       ui::Size::iconCircle, m_icon->parentWidget());
    replacement->setObjectName(QStringLiteral("lineIcon"));
    // replaceWidget puts the new icon in the old one's layout slot and returns the old layout
    // item, which the caller owns. Deleting that item does not delete the old widget, hence the
    // deleteLater.
    delete m_icon->parentWidget()->layout()->replaceWidget(m_icon, replacement);
    m_icon->deleteLater();
    m_icon = replacement;
}
