/*
 * Builds the scrolling settings page and opens its dialogs. The constructor creates the cards from
 * the objects in Services, connects their signals and fills the variable parts through
 * refreshHeader, refreshOperator and refreshFooter; showEvent repeats header, footer and line card
 * because stored values may have changed unseen. Sheets and alerts open without blocking and
 * delete themselves on closing. Unlinking runs in steps: requestUnlink asks, a confirmed answer
 * starts a short timer, and unlinkNow unlinks, updates the screen and emits unlinked.
 * promptFromElsewhere feeds requests raised outside the screen into the same steps.
 */
#include "settings/views/SettingsView.h"

#include "session/AuthManager.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "settings/DNDManager.h"
#include "settings/views/AboutSheet.h"
#include "settings/views/AudioSection.h"
#include "settings/views/BusinessModulePicker.h"
#include "settings/views/DNDCard.h"
#include "settings/views/SIPConfigSheet.h"
#include "settings/views/SIPLineCard.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/CardDivider.h"
#include "ui/views/CardFrame.h"
#include "ui/views/CardSection.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SettingsLinkRow.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/SymbolView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QFont &font, const QColor &color, QWidget *parent, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// A card holding one row padded 20 on every side.
std::pair<CardFrame *, QHBoxLayout *> rowCard(QWidget *parent)
{
    // The caller places the card and fills the row; row->parentWidget() is the content widget to
    // use as parent for what goes in.
    auto *card = new CardFrame(ui::Radius::r16, parent);
    auto *content = new QWidget(card);
    card->contentLayout()->addWidget(content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(ui::margins(ui::Space::s20));
    row->setSpacing(ui::Space::s16);
    return {card, row};
}

// The centred column, at most 760 wide.
class Column final : public QWidget {
public:
    using QWidget::QWidget;
    // Caps the preferred width and leaves the height alone: a hint of 900 by 1200 becomes 760 by
    // 1200.
    QSize sizeHint() const override { return QWidget::sizeHint().boundedTo(QSize(760, QWIDGETSIZE_MAX)); }
};

// The label of the unlink row: symbol and text in the alert colour, centred,
// on a faint red wash while the pointer is over the row.
class UnlinkLabel final : public QWidget {
public:
    // Draws the text and font of the row it sits in, so the row keeps the one copy of both. Mouse
    // events pass through, which leaves clicks and hover with the row.
    UnlinkLabel(QAbstractButton *row, QWidget *parent) : QWidget(parent), m_row(row), m_hover(this)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(ui::Size::rowHeight);
    }
    void setHover(bool on) { m_hover.setOn(on); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The wash's opacity is 0.06 times the fader's value, so at 0.5 it is 0.03; at 0 nothing
        // is drawn.
        if (m_hover.value() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withOpacity(ui::Color::alert(), 0.06 * m_hover.value()));
            p.drawRoundedRect(QRectF(rect()), ui::Radius::r16, ui::Radius::r16);
        }
        const QColor color = ui::Color::alert();
        const QFont font = m_row->font();
        const int textWidth = QFontMetrics(font).horizontalAdvance(m_row->text());
        const int iconSize = ui::Size::icon16;
        // Centres icon, gap and text as one group. In a width of 400 with a 16 icon, an 8 gap and
        // a text 176 wide, the group is 200 wide and starts at 100; the text starts at 124.
        const qreal x = width() / 2.0 - (iconSize + ui::Space::s8 + textWidth) / 2.0;
        p.drawPixmap(QPointF(x, height() / 2.0 - iconSize / 2.0),
                     ui::icon(QStringLiteral("rectangle.portrait.and.arrow.right"), color, iconSize, devicePixelRatioF()));
        p.setPen(color);
        p.setFont(font);
        p.drawText(QRectF(x + iconSize + ui::Space::s8, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_row->text());
    }

private:
    QAbstractButton *m_row;
    ui::Fader m_hover;
};

// "Desprovisionar este equipo" on a card, full width, 44 high.
class UnlinkRow final : public QAbstractButton {
public:
    explicit UnlinkRow(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Desprovisionar este equipo"));
        setAccessibleName(text());
        setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f14));
        // The card keeps room for its shadow inside its own bounds, so the row grows by those
        // margins and the visible part stays rowHeight high.
        const QMargins m = CardFrame::shadowMargins();
        setFixedHeight(ui::Size::rowHeight + m.top() + m.bottom());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        ui::setPointerCursor(this);
        auto *card = new CardFrame(ui::Radius::r16, this);
        // The card covers the whole button, so mouse events are made to pass it, and the label
        // inside it, and reach the row itself.
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins({});
        l->addWidget(card);
        m_label = new UnlinkLabel(this, card);
        card->contentLayout()->addWidget(m_label);
        ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r16);
    }

protected:
    void enterEvent(QEnterEvent *e) override
    {
        QAbstractButton::enterEvent(e);
        m_label->setHover(true);
    }
    void leaveEvent(QEvent *e) override
    {
        QAbstractButton::leaveEvent(e);
        m_label->setHover(false);
    }
    // QAbstractButton leaves paintEvent pure virtual, so it must be defined; the card and the
    // label do the drawing.
    void paintEvent(QPaintEvent *) override {}

private:
    UnlinkLabel *m_label;
};

// The screen's alerts in the theme's face and colours: pill-shaped buttons,
// the safe one filled, a destructive one in the alert colour.
void styleAlert(QMessageBox *box, QAbstractButton *destructive = nullptr)
{
    // Call this after the last addButton, since the loop below styles the buttons the box has at
    // that moment.
    box->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    box->setIconPixmap(ui::icon(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(), ui::Size::icon32,
                                box->devicePixelRatioF()));
    // The focus ring takes the place of a clear border of the same width: a
    // ring drawn inside the button would squeeze its label off the ends.
    const QString pill = QStringLiteral("QPushButton { border-radius: 14px; padding: 3px 14px; min-height: 18px; "
                                        "font-weight: 500; background: %1; color: %2; "
                                        "border: 2px solid transparent; }"
                                        "QPushButton:hover { background: %3; }"
                                        "QPushButton:focus { border: 2px solid %4; }");
    const QString focus = ui::withOpacity(ui::Color::brand(), 0.55).name(QColor::HexArgb);
    for (QAbstractButton *b : box->buttons()) {
        b->setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f13));
        // With the default null no button matches, so each one gets the filled brand style, as in
        // the do-not-disturb alert.
        if (b == destructive)
            b->setStyleSheet(pill.arg(ui::withOpacity(ui::Color::alert(), 0.12).name(QColor::HexArgb),
                                      ui::Color::alert().name(QColor::HexArgb),
                                      ui::withOpacity(ui::Color::alert(), 0.2).name(QColor::HexArgb), focus));
        else
            b->setStyleSheet(pill.arg(ui::Color::brand().name(QColor::HexArgb), ui::Color::surface().name(QColor::HexArgb),
                                      ui::Color::brandDark().name(QColor::HexArgb), focus));
    }
}

} // namespace

// sip, own, keychain, dnd, silentRing, provisioning and notices must be non-null, as the
// constructor dereferences them, and must outlive the view. auth may be null and the two sheet
// factories may be empty. The refresh calls come last because they write to widgets created
// throughout the constructor.
SettingsView::SettingsView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services))
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Ajustes"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A slim rounded thumb on the page's own background, not the stock bar.
    ui::makeThinScrollBar(m_scroll->verticalScrollBar());
    outer->addWidget(m_scroll);

    // Created without a parent; setWidget at the end of the build hands it to the scroll area,
    // which then owns it.
    auto *page = new QWidget;
    {
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, ui::Color::appBackground());
        page->setPalette(pal);
        page->setAutoFillBackground(true);
    }
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(ui::margins(ui::Space::s24, ui::Space::s20));
    auto *column = new Column(page);
    column->setMaximumWidth(760);
    // Once the column reaches its maximum width the two spacers share the rest: with 960
    // available, 100 on either side. Below 760 the column takes the full width.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins({});
    // The cards keep room for their shadows; 24 between items in all.
    const int gap = ui::Space::s24 - CardFrame::shadowMargins().top() - CardFrame::shadowMargins().bottom();
    // Shadow margins are already empty space, so gap has them taken off: with 6 above and 10
    // below, 24 leaves 8. The floor keeps wide shadows from pushing the spacing below s4.
    col->setSpacing(std::max(gap, ui::Space::s4));

    auto *top = new QVBoxLayout;
    top->setSpacing(
        std::max(ui::Space::s16 - CardFrame::shadowMargins().top() - CardFrame::shadowMargins().bottom(), 0));
    top->addWidget(buildHeader());
    m_line = new SIPLineCard(*m_s.sip, *m_s.own, *m_s.keychain, m_s.soundDevices, column);
    top->addWidget(m_line);
    m_dndCard = new DNDCard(*m_s.dnd, [this](const QString &text) { showDNDError(text); }, column);
    top->addWidget(m_dndCard);
    col->addLayout(top);

    m_audio = new AudioSection(*m_s.sip, *m_s.silentRing, m_s.soundDevices, column);
    col->addWidget(m_audio);
    // A footnote ends this section: the next title needs the full gap.
    col->addSpacing(ui::Space::s8);

    // The operator console's section goes here, in operator mode only.
    m_operatorSlot = new QWidget(column);
    m_operatorSlot->setObjectName(QStringLiteral("operatorSlot"));
    // Empty at first. setOperatorSection fills this layout, and refreshOperator keeps the slot
    // hidden while there is nothing in it.
    m_operatorLayout = new QVBoxLayout(m_operatorSlot);
    m_operatorLayout->setContentsMargins({});
    col->addWidget(m_operatorSlot);

    auto *telephony = new CardSection(QStringLiteral("Telefonía"), std::nullopt, column);
    m_telephony = telephony;
    m_sipRow = new SettingsLinkRow(QStringLiteral("phone.connection.fill"), ui::Color::success(),
                                   QStringLiteral("Configuración SIP"), QStringLiteral("Cuenta, servidor y transporte"));
    m_sipRow->setObjectName(QStringLiteral("sipConfigRow"));
    m_extensionRow = new SettingsLinkRow(QStringLiteral("slider.horizontal.3"), ui::Color::brand(),
                                         QStringLiteral("Ajustes de la extensión"),
                                         QStringLiteral("Buzón de voz, grabación y más"));
    m_extensionRow->setObjectName(QStringLiteral("extensionSettingsRow"));
    m_forwardingRow = new SettingsLinkRow(QStringLiteral("arrow.uturn.forward"), ui::Color::coral(),
                                          QStringLiteral("Desvíos"),
                                          QStringLiteral("Siempre, ocupado, sin respuesta o no disponible"));
    m_forwardingRow->setObjectName(QStringLiteral("forwardingRow"));
    telephony->addRows({m_sipRow, m_extensionRow, m_forwardingRow});
    connect(m_sipRow, &QAbstractButton::clicked, this, &SettingsView::openSIPConfig);
    connect(m_extensionRow, &QAbstractButton::clicked, this, &SettingsView::openExtensionSettings);
    connect(m_forwardingRow, &QAbstractButton::clicked, this, &SettingsView::openForwarding);
    // Until the PBX extension's sheets are wired in, their rows say so.
    for (auto [row, present] : {std::pair{m_extensionRow, bool(m_s.makeExtensionSettings)},
                                std::pair{m_forwardingRow, bool(m_s.makeForwarding)}}) {
        // An empty factory disables its row; the methods behind the rows test the same factories
        // again before opening anything.
        row->setEnabled(present);
        if (!present)
            row->setToolTip(QStringLiteral("Todavía no disponible en esta versión"));
    }
    col->addWidget(telephony);

    auto *tools = new CardSection(QStringLiteral("Herramientas"), std::nullopt, column);
    m_aboutRow = new SettingsLinkRow(QStringLiteral("info.circle.fill"), ui::Color::textSecondary(),
                                     QStringLiteral("Acerca de"));
    m_aboutRow->setObjectName(QStringLiteral("aboutRow"));
    tools->addRows({m_aboutRow});
    connect(m_aboutRow, &QAbstractButton::clicked, this, &SettingsView::openAbout);
    col->addWidget(tools);

    m_modules = new BusinessModulePicker(*m_s.keychain, *m_s.notices,
                                         m_s.keychain->get(KeychainManager::Key::appModule).value_or(QString()),
                                         m_s.announceModule, column);
    col->addWidget(m_modules);
    col->addSpacing(ui::Space::s8);

    m_unlinkRow = new UnlinkRow(column);
    m_unlinkRow->setObjectName(QStringLiteral("unlinkRow"));
    connect(m_unlinkRow, &QAbstractButton::clicked, this, &SettingsView::requestUnlink);
    col->addWidget(m_unlinkRow);
    col->addWidget(buildFooter());
    col->addStretch(1);
    m_scroll->setWidget(page);

    if (m_s.auth)
        connect(m_s.auth, &AuthManager::currentUserChanged, this, &SettingsView::refreshHeader);
    connect(m_s.own, &OwnExtension::shortExtensionChanged, this, &SettingsView::refreshHeader);
    connect(m_s.dnd, &DNDManager::isEnabledChanged, this, &SettingsView::refreshHeader);
    connect(m_s.sip, &SIPManager::registrationStateChanged, this, &SettingsView::refreshHeader);
    connect(m_s.provisioning, &ProvisioningManager::operatorEnabledChanged, this, &SettingsView::refreshOperator);
    // Queued because the slot lowers the very flag whose change it reacts to: it runs from the
    // event loop, after the code that raised the flag has finished. A change signalled by the
    // lowering finds the flag down and does nothing.
    connect(m_s.provisioning, &ProvisioningManager::unlinkPromptRequestedChanged, this,
            &SettingsView::promptFromElsewhere, Qt::QueuedConnection);
    // First fill of the screen. subtitleChanged goes out here before an owner can have connected
    // to it, so the initial value has to be read from windowSubtitle.
    refreshHeader();
    refreshOperator();
    refreshFooter();
    // A request raised before the screen existed still lands here.
    if (m_s.provisioning->unlinkPromptRequested())
        QTimer::singleShot(0, this, &SettingsView::promptFromElsewhere);
}

SettingsView::~SettingsView() = default;

QWidget *SettingsView::buildHeader()
{
    auto [card, row] = rowCard(this);
    card->setObjectName(QStringLiteral("headerCard"));
    QWidget *content = row->parentWidget();
    m_avatarSlot = new QWidget(content);
    // The fixed size holds the place while refreshHeader deletes one avatar and adds the next.
    m_avatarSlot->setFixedSize(ui::Size::avatarLarge, ui::Size::avatarLarge);
    new QVBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins({});
    row->addWidget(m_avatarSlot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s3);
    m_name = textLabel(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f16), ui::Color::textPrimary(), content);
    m_name->setObjectName(QStringLiteral("userName"));
    texts->addWidget(m_name);
    m_email = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f12), ui::Color::textSecondary(), content);
    m_email->setObjectName(QStringLiteral("userEmail"));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_email);
    auto *ext = new QHBoxLayout;
    ext->setSpacing(ui::Space::s4);
    ext->addWidget(new SymbolView(QStringLiteral("phone.fill"), ui::Color::brand(), ui::Size::icon9, content), 0,
                   Qt::AlignVCenter);
    m_extension = textLabel(ui::poppinsFont(QFont::Medium, ui::FontSize::f11), ui::Color::brand(), content);
    m_extension->setObjectName(QStringLiteral("userExtension"));
    ext->addWidget(m_extension);
    ext->addStretch(1);
    texts->addLayout(ext);
    row->addLayout(texts, 1);
    // A placeholder that has to be in the row: refreshHeader finds the layout through the current
    // badge and then swaps it.
    m_badge = new StatusBadgeView(QString(), ui::Color::textSecondary(), content);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    return card;
}

// Version and server start empty; refreshFooter fills them and hides the server line when no
// server is stored.
QWidget *SettingsView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *lines = new QVBoxLayout(footer);
    lines->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::none, ui::Space::s8);
    lines->setSpacing(ui::Space::s3);
    m_footerTitle = textLabel(ui::poppinsFont(QFont::Medium, ui::FontSize::f11), ui::Color::textTertiary(), footer,
                              QStringLiteral("Corvalto para Linux"));
    m_footerVersion = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(), footer);
    m_footerServer = textLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textTertiary(), footer);
    for (QLabel *l : {m_footerTitle, m_footerVersion, m_footerServer}) {
        l->setAlignment(Qt::AlignHCenter);
        lines->addWidget(l);
    }
    return footer;
}

QList<QLabel *> SettingsView::footerLines() const
{
    QList<QLabel *> shown;
    for (QLabel *l : {m_footerTitle, m_footerVersion, m_footerServer}) {
        // isHidden tells whether a label was hidden explicitly. isVisible would be false for all
        // three while the screen itself is not shown.
        if (!l->isHidden())
            shown.append(l);
    }
    return shown;
}

// Do not disturb takes precedence over registration: with both on the result is "No molestar", and
// a registered line without it gives "Disponible".
std::pair<QString, QColor> SettingsView::presence(bool dndOn, bool registered)
{
    if (dndOn)
        return {QStringLiteral("No molestar"), ui::Color::alert()};
    if (registered)
        return {QStringLiteral("Disponible"), ui::Color::success()};
    return {QStringLiteral("Sin conexión"), ui::Color::textSecondary()};
}

QString SettingsView::windowSubtitle() const
{
    return QStringLiteral("Ext. ") + m_s.own->shortExtension() + QStringLiteral(" · ")
           + SIPLineCard::lineStatusText(m_s.sip->registrationState());
}

void SettingsView::refreshHeader()
{
    // Several triggers leave the text unchanged, so the signal goes out when it differs from the
    // last one sent. m_subtitle is stored first, so a slot that calls back into this method does
    // not emit the same text again.
    if (const QString subtitle = windowSubtitle(); subtitle != m_subtitle) {
        m_subtitle = subtitle;
        Q_EMIT subtitleChanged(subtitle);
    }
    // Empty both when there is no AuthManager and when it has no user; name, address and avatar
    // then take their fallbacks.
    const std::optional<User> user = m_s.auth ? m_s.auth->currentUser() : std::nullopt;
    const QString name = user ? user->name : QStringLiteral("Extensión ") + m_s.own->shortExtension();
    m_name->setText(name);
    m_email->setVisible(user && !user->email.isEmpty());
    m_email->setText(user ? user->email : QString());
    m_extension->setText(QStringLiteral("Ext. ")
                         + m_s.own->shortForm(user ? user->extensionNumber : std::optional<QString>()));
    // The avatar is built anew on each refresh, as name or picture may have changed. Deleting the
    // old one also takes it out of the slot's layout. The first call deletes nothing, so m_avatar
    // has to start as null.
    delete m_avatar;
    m_avatar = new AvatarView(name, user ? user->avatarURL : std::nullopt, ui::Size::avatarLarge, ui::Color::brand(),
                              m_s.images, m_avatarSlot);
    m_avatarSlot->layout()->addWidget(m_avatar);

    const auto [text, color] =
        presence(m_s.dnd->isEnabled(), m_s.sip->registrationState().is(SIPRegistrationState::Kind::registered));
    auto *badge = new StatusBadgeView(text, color, m_badge->parentWidget());
    badge->setObjectName(QStringLiteral("presenceBadge"));
    // The old badge must still be alive here, because its parent and its layout slot are found
    // through it. replaceWidget returns the old layout item, which is deleted at once; the widget
    // itself is deleted separately on the next line.
    delete m_badge->parentWidget()->layout()->replaceWidget(m_badge, badge);
    delete m_badge;
    m_badge = badge;
}

void SettingsView::refreshFooter()
{
    m_footerVersion->setText(AboutSheet::versionLine());
    const auto server = m_s.keychain->get(KeychainManager::Key::provisionedServer);
    m_footerServer->setVisible(server.has_value());
    m_footerServer->setText(QStringLiteral("Servidor: ") + server.value_or(QString()));
}

void SettingsView::refreshOperator()
{
    // Both conditions are needed: a visible slot without content would still take part in the
    // column's spacing and leave a double gap.
    m_operatorSlot->setVisible(m_s.provisioning->operatorEnabled() && m_operatorLayout->count() > 0);
}

// Takes over the given widget and deletes the one before it; null just empties the slot. The old
// section goes first, so the argument must not be the section already in place.
void SettingsView::setOperatorSection(QWidget *section)
{
    while (QLayoutItem *item = m_operatorLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (section)
        m_operatorLayout->addWidget(section);
    refreshOperator();
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keychain and the override are read, not observed.
    m_line->refresh();
    refreshFooter();
    refreshHeader();
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Color::appBackground());
}

void SettingsView::showDNDError(const QString &text)
{
    // Closes an alert that is still up, so two failures in a row leave just the newest. The box
    // deletes itself on closing, so m_dndAlert must be a pointer that clears itself for this test
    // to hold.
    if (m_dndAlert)
        m_dndAlert->close();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("No Molestar"), text, QMessageBox::NoButton, this);
    // The text may be the server's own error message.
    ui::setPlainTexts(*box);
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setObjectName(QStringLiteral("dndAlert"));
    styleAlert(box);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_dndAlert = box;
    box->open();
}

void SettingsView::openSIPConfig()
{
    SIPManager *sip = m_s.sip;
    auto *sheet = new SIPConfigSheet(
        *m_s.keychain,
        [sip](const SIPAccountConfig &config) {
            // The engine gets the account before it is told to register. The lambda holds the
            // SIPManager pointer and not the view.
            sip->configure(config);
            sip->registerAccount();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Fires after saving and after cancelling. On saving, the sheet has already run the callback
    // above, so the card reads its values after the engine was configured.
    connect(sheet, &QDialog::finished, this, [this] { m_line->refresh(); });
    m_sipSheet = sheet;
    sheet->open();
}

void SettingsView::openExtensionSettings()
{
    if (!m_s.makeExtensionSettings)
        return;
    // The factory may decline by returning null. Size, modality and deletion on close are set
    // here, so the factory need not set them.
    QDialog *sheet = m_s.makeExtensionSettings(this);
    if (!sheet)
        return;
    sheet->setMinimumSize(540, 520);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_extensionSettings = sheet;
    sheet->open();
}

void SettingsView::openForwarding()
{
    if (!m_s.makeForwarding)
        return;
    // Here the view builds the dialog and its header and the factory supplies the page alone,
    // unlike the extension settings, where it supplies the whole dialog. With a null page the
    // dialog still opens, showing just the header.
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("forwardingSheet"));
    sheet->setMinimumSize(560, 520);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *col = new QVBoxLayout(sheet);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);
    col->addWidget(new SheetHeader(QStringLiteral("Desvíos de llamada"), QStringLiteral("arrow.uturn.forward"),
                                   ui::Color::coral(), QStringLiteral("Cerrar"), [sheet] { sheet->reject(); }, sheet));
    if (QWidget *page = m_s.makeForwarding(sheet))
        col->addWidget(page, 1);
    m_forwarding = sheet;
    sheet->open();
}

void SettingsView::openAbout()
{
    auto *sheet = new AboutSheet(this, m_s.keychain);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_about = sheet;
    sheet->open();
}

void SettingsView::requestUnlink()
{
    // One confirmation at a time: a second request, from the row or from promptFromElsewhere,
    // brings the open box forward instead of stacking another.
    if (m_unlinkConfirm) {
        m_unlinkConfirm->raise();
        return;
    }
    const QString message = QStringLiteral("Se eliminarán todas las credenciales de este equipo. Necesitarás un nuevo "
                                           "código de tu administrador para volver a conectar.");
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Desprovisionar equipo"), message,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("unlinkConfirmation"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton *unlink = box->addButton(QStringLiteral("Desprovisionar"), QMessageBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    unlink->setObjectName(QStringLiteral("unlink"));
    // Return keeps everything: only a deliberate click unlinks.
    unlink->setAutoDefault(false);
    box->setDefaultButton(cancel);
    styleAlert(box, unlink);
    // Escape, or closing the box from its title bar, counts as cancel.
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, unlink] {
        // Whatever ends the box other than the unlink button gives a different clickedButton, and
        // nothing is unlinked.
        if (box->clickedButton() != unlink)
            return;
        // unlinkNow runs 300 ms later from the event loop, after this handler has returned. With
        // the view as context, the call is dropped if the view is destroyed first.
        QTimer::singleShot(300, this, &SettingsView::unlinkNow);
    });
    m_unlinkConfirm = box;
    box->open();
}

// Reached through the queued signal and through the constructor's timer, so two calls can be
// pending for one request; the flag check lets the first one through.
void SettingsView::promptFromElsewhere()
{
    if (!m_s.provisioning->unlinkPromptRequested())
        return;
    // Lowered before asking, so the request counts as handled even if the user cancels, and
    // raising the flag again later is a new change.
    m_s.provisioning->setUnlinkPromptRequested(false);
    requestUnlink();
}

// The refreshes follow unlinkDevice and the auth check so that they show what is left afterwards.
// unlinked is emitted last, when listeners find the screen already updated; a later
// currentUserChanged refreshes the header once more.
void SettingsView::unlinkNow()
{
    m_s.provisioning->unlinkDevice();
    if (m_s.auth)
        m_s.auth->checkAuth();
    refreshFooter();
    refreshHeader();
    m_line->refresh();
    Q_EMIT unlinked();
}
