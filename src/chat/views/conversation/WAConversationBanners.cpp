/*
 * Builds five strips once, stacks them in a fixed order and from then on only shows, hides or
 * relabels them. Signals from the view model, the recorder, the store and its screen state run the
 * same refresh, which works out every strip again from current state, so no signal needs to say
 * what changed. Clicks go the other way, to the view or the view model, and a strip changes when a
 * signal comes back. Beside that loop, an event filter on the close strip watches pointer and
 * focus and tells the screen state when to hold the armed close.
 */
#include "chat/views/conversation/WAConversationBanners.h"

#include "chat/WAChatViewModel.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/data/WAChatDisplay.h"
#include "chat/views/conversation/WAConversationHeader.h"
#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A full-width strip on its own colour, with an optional hairline on top.
class Strip final : public QWidget {
public:
    Strip(const QColor &fill, bool topLine, QWidget *parent) : QWidget(parent), m_fill(fill), m_topLine(topLine) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        // Painted after the fill, which would otherwise cover it. Of the strips built below, the
        // take strip is the one that asks for it.
        if (m_topLine)
            p.fillRect(QRectF(0, 0, width(), 0.7), ui::WAPalette::divider());
    }

private:
    QColor m_fill;
    bool m_topLine;
};

// A label that wraps: it asks for the height its lines need at its width
// (a wrapping label in a row is otherwise given one line's height). Measured
// from the text, not by heightForWidth: that never answers below the
// minimum height set here, so one narrow moment would keep it tall.
class WrappingLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Sets the minimum height to what the text needs at the width just given. The layout answers
    // with another resize, which measures the same height and stops. A label 20 high whose text
    // now needs 48 gets a minimum of 48; widened until one line of 16 is enough, it drops back to
    // 16.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // The width is at least 1 because a label not yet laid out can have no room at all. The
        // height is left practically unbounded so that it doesn't limit the measured text.
        const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(room.width(), 1), QWIDGETSIZE_MAX),
                                                       int(alignment()) | Qt::TextWordWrap, text());
        // height() minus room.height() is what frame and margins take up, so it is added back to
        // the text's own height: 48 of text in a label 30 high with 22 of room makes 56.
        const int wanted = lines.height() + height() - room.height();
        // Setting an unchanged minimum is skipped, which is what ends the round of resize and
        // layout; a result of zero or less is no usable minimum.
        if (wanted > 0 && wanted != minimumHeight())
            setMinimumHeight(wanted);
    }
};

// Makes the text labels of all the strips. With `wrap` it creates the label that manages its own
// height, so a text that may need several lines has to be asked for that way.
QLabel *label(const QString &text, qreal size, const QColor &color, QWidget *parent, bool wrap = false)
{
    QLabel *l = wrap ? new WrappingLabel(text, parent) : new QLabel(text, parent);
    l->setFont(ui::systemFont(size));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    // QLabel guesses by default whether a text is rich text; plain text shows language names and
    // other inserted words literally.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    // A wrapping label takes the width the row has to spare, and so needs as few lines as
    // possible.
    if (wrap)
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return l;
}

// White text on a capsule of `fill`, 26 high, padded 12 on each side.
PlainButton *capsule(const QString &text, qreal size, const QColor &fill, QWidget *parent)
{
    const QFont font = ui::systemFont(size, QFont::DemiBold);
    PlainButton *b = PlainButton::withText(text, font, ui::Color::surface(), parent);
    // Half of the height left over by the font goes above the text and half below. With a capsule
    // of 26 and a font of 16 that is 5 each; a font taller than the capsule gives 0 instead of a
    // negative margin.
    const int vertical = std::max(0, (wa::pane::capsuleHeight - QFontMetrics(font).height()) / 2);
    b->setBackground(fill, QMargins(ui::Space::s12, vertical, ui::Space::s12, vertical));
    // The halves above are rounded down: a font of 17 gives 4 + 17 + 4 = 25, and the fixed height
    // makes up the missing pixel.
    b->setFixedHeight(wa::pane::capsuleHeight);
    b->setAccessibleName(text);
    ui::FocusRing::install(b, ui::RingShape::capsule);
    return b;
}

// Every strip gets its layout here, so that all share one side inset and their contents line up at
// both edges. The strip owns the layout.
QHBoxLayout *row(QWidget *strip, int vertical, int spacing)
{
    auto *l = new QHBoxLayout(strip);
    l->setContentsMargins(wa::pane::bannerInset, vertical, wa::pane::bannerInset, vertical);
    l->setSpacing(spacing);
    return l;
}

// Length of the close strip's entrance in refresh().
constexpr int kEnterMs = 200;

// Decides on the take strip and the template button. The constructor listens for changes of this
// flag, so both follow when the answer arrives or changes later.
bool toolsOn(const WhatsAppConversationView &view)
{
    return view.store().supportsWhatsAppTools() == true;
}

} // namespace

WAConversationBanners::WAConversationBanners(WhatsAppConversationView &view, QWidget *parent)
    : QWidget(parent), m_view(view)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // All five are built before the first refresh(), which uses the strips and their inner widgets
    // without null checks.
    m_archived = buildArchived();
    m_close = buildClose();
    m_take = buildTake();
    m_window = buildWindow();
    m_translation = buildTranslation();
    for (QWidget *w : {m_archived, m_close, m_take, m_window, m_translation})
        column->addWidget(w);

    WAChatViewModel &vm = m_view.vm();
    // The braced list works because these signals share one member pointer type. A signal with
    // other parameters would not fit in it and needs a connect of its own.
    for (auto signal : {&WAChatViewModel::conversationChanged, &WAChatViewModel::windowChanged,
                        &WAChatViewModel::windowExpiredChanged, &WAChatViewModel::isTakingChanged,
                        &WAChatViewModel::translationModeChanged, &WAChatViewModel::operatorLanguageChanged,
                        &WAChatViewModel::isTranslatingChanged})
        connect(&vm, signal, this, &WAConversationBanners::refresh);
    // The view can be without a recorder, and then there is nothing to connect.
    if (WAVoiceRecorder *recorder = m_view.recorder())
        connect(recorder, &WAVoiceRecorder::changed, this, &WAConversationBanners::refresh);
    WAInboxStore &store = m_view.store();
    // Whether the close is armed is kept outside this widget, so arming and disarming from
    // elsewhere, such as the header's menu, reach the strip through this signal.
    connect(&store.screen(), &WAChatScreenState::closeArmingChanged, this, &WAConversationBanners::refresh);
    connect(&store, &WAInboxStore::supportsWhatsAppToolsChanged, this, &WAConversationBanners::refresh);
    // Gives the strips their first visibility and texts; several labels and buttons were created
    // empty.
    refresh();
}

// The stretches on both sides keep symbol and text centred. Nothing inside ever changes, so no
// pointer to the contents is kept and refresh() only shows or hides the whole strip.
QWidget *WAConversationBanners::buildArchived()
{
    auto *strip = new Strip(ui::WAPalette::panelFill(), false, this);
    QHBoxLayout *l = row(strip, ui::Space::s16, ui::Space::s8);
    l->addStretch();
    l->addWidget(new SymbolView(QStringLiteral("archivebox.fill"), ui::WAPalette::textSecondary(), ui::Size::icon14, strip));
    l->addWidget(label(QStringLiteral("Chat archivado. Si el cliente escribe, se reabrirá."), ui::FontSize::f13,
                       ui::WAPalette::textSecondary(), strip));
    l->addStretch();
    return strip;
}

// The text stays empty here because it depends on the chat's channel, which refresh() knows. The
// two buttons only call the view; the strip goes away once refresh() finds the close no longer
// armed.
QWidget *WAConversationBanners::buildClose()
{
    auto *strip = new Strip(ui::WAPalette::errorWash(), false, this);
    QHBoxLayout *l = row(strip, ui::Space::s9, ui::Space::s10);
    l->addWidget(new SymbolView(QStringLiteral("xmark.circle.fill"), ui::Color::alert(), ui::Size::icon14, strip));
    m_closeText = label(QString(), ui::FontSize::f12_5, ui::WAPalette::textPrimary(), strip, true);
    l->addWidget(m_closeText, 1);
    const QFont cancelFont = ui::systemFont(ui::FontSize::f12_5, QFont::Medium);
    m_cancelClose = PlainButton::withText(QStringLiteral("Cancelar"), cancelFont, ui::WAPalette::textSecondary(), strip);
    m_cancelClose->setToolTip(QStringLiteral("Cancelar (Esc)"));
    ui::FocusRing::install(m_cancelClose, ui::RingShape::roundedRect, ui::Radius::r4);
    l->addWidget(m_cancelClose);
    m_confirmClose = capsule(QStringLiteral("Confirmar cierre"), ui::FontSize::f12_5, ui::Color::alert(), strip);
    m_confirmClose->setToolTip(QStringLiteral("Cerrar el chat para todo el equipo"));
    l->addWidget(m_confirmClose);
    connect(m_cancelClose, &QAbstractButton::clicked, this, [this] { m_view.cancelClose(); });
    connect(m_confirmClose, &QAbstractButton::clicked, this, [this] { m_view.confirmClose(); });
    strip->setAttribute(Qt::WA_Hover);
    // The strip is watched for the pointer, the buttons for keyboard focus. The list's type is
    // spelled out because its elements are of different pointer types, from which none could be
    // deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{strip, m_cancelClose, m_confirmClose})
        w->installEventFilter(this);
    return strip;
}

// The strip has two looks, waiting for an agent or attended by the assistant, and its button has
// two states, ready or taking. Only the parts are made here; refresh() chooses among them, so
// symbol and colour given here are just a start.
QWidget *WAConversationBanners::buildTake()
{
    auto *strip = new Strip(ui::Color::surface(), true, this);
    QHBoxLayout *l = row(strip, ui::Space::s8, ui::Space::s10);
    m_takeSymbol = new SymbolView(QStringLiteral("clock.fill"), ui::WAPalette::orange(), ui::Size::icon14, strip);
    l->addWidget(m_takeSymbol);
    m_takeText = label(QString(), ui::FontSize::f13, ui::WAPalette::textPrimary(), strip, true);
    l->addWidget(m_takeText, 1);
    m_takeButton = capsule(QStringLiteral("Atender"), ui::FontSize::f13, ui::WAPalette::green(), strip);
    // With a fixed width the button keeps its size while refresh() empties its text to make room
    // for the spinner.
    m_takeButton->setFixedWidth(wa::pane::takeButtonWidth);
    // The label is centred in the fixed width, without the capsule's side padding.
    const int takeVertical = std::max(0, (wa::pane::capsuleHeight
                                          - QFontMetrics(ui::systemFont(ui::FontSize::f13, QFont::DemiBold)).height())
                                             / 2);
    m_takeButton->setBackground(ui::WAPalette::green(), QMargins(0, takeVertical, 0, takeVertical));
    m_takeButton->setToolTip(QStringLiteral("Asignarte este chat"));
    // A child of the button, not an item of the row: it lies over the place of the label and is
    // centred by hand, which works because the button's size is fixed.
    m_takeSpinner = new Spinner(ui::Size::icon13, Spinner::tinted(ui::Color::surface()), m_takeButton);
    m_takeSpinner->move((wa::pane::takeButtonWidth - ui::Size::icon13) / 2,
                        (wa::pane::capsuleHeight - ui::Size::icon13) / 2);
    // Lets the pointer through to the button below, which would otherwise lose hover and clicks
    // where the spinner lies.
    m_takeSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without an explicit hide, a child is shown together with its parent.
    m_takeSpinner->hide();
    l->addWidget(m_takeButton);
    connect(m_takeButton, &QAbstractButton::clicked, this, [this] { m_view.take(); });
    return strip;
}

// The text is fixed, so just the template button is kept, for refresh() to hide where the tools
// are not supported. The explanation stays in that case.
QWidget *WAConversationBanners::buildWindow()
{
    auto *strip = new Strip(ui::WAPalette::windowWash(), false, this);
    QHBoxLayout *l = row(strip, ui::Space::s9, ui::Space::s10);
    l->addWidget(new SymbolView(QStringLiteral("clock.badge.exclamationmark"), ui::WAPalette::windowAmber(),
                                ui::Size::icon14, strip));
    l->addWidget(label(QStringLiteral("Han pasado más de 24 h desde el último mensaje del cliente: WhatsApp solo "
                                      "permite escribirle con una plantilla aprobada."),
                       ui::FontSize::f12_5, ui::WAPalette::textPrimary(), strip, true),
                 1);
    m_templateButton = capsule(QStringLiteral("Elegir plantilla"), ui::FontSize::f12_5, ui::WAPalette::teal(), strip);
    m_templateButton->setToolTip(QStringLiteral("Plantillas aprobadas por WhatsApp"));
    l->addWidget(m_templateButton);
    connect(m_templateButton, &QAbstractButton::clicked, this, [this] { m_view.setShowTemplates(true); });
    return strip;
}

// The row holds two alternative middle parts between the mode and the agent's language: the note
// on sending with its dot, or the customer's language with its arrows. refreshTranslation() shows
// one of them or neither. With mode and both languages known, reading gives «Leer traducido ·
// Cliente: … Tú: …».
QWidget *WAConversationBanners::buildTranslation()
{
    auto *strip = new Strip(ui::WAPalette::translationWash(), false, this);
    QHBoxLayout *l = row(strip, ui::Space::s6, ui::Space::s6);
    const QColor green = ui::WAPalette::teal();
    const QFont font = ui::systemFont(ui::FontSize::f12);
    l->addWidget(new SymbolView(QStringLiteral("translate"), green, ui::Size::icon13, strip));
    m_modeButton = PlainButton::withText(QString(), font, green, strip);
    m_modeButton->setUnderline(true);
    m_modeButton->setToolTip(QStringLiteral("Leer traducido: ves lo del cliente en tu idioma. Leer y escribir: además, "
                                            "lo que envías sale traducido a su idioma."));
    ui::FocusRing::install(m_modeButton, ui::RingShape::roundedRect, ui::Radius::r4);
    l->addWidget(m_modeButton);
    l->addWidget(label(QStringLiteral("·"), ui::FontSize::f12, green, strip));
    m_sendingNote = label(QString(), ui::FontSize::f12, green, strip);
    l->addWidget(m_sendingNote);
    m_sendingDot = label(QStringLiteral("·"), ui::FontSize::f12, green, strip);
    l->addWidget(m_sendingDot);
    m_customer = label(QString(), ui::FontSize::f12, green, strip);
    l->addWidget(m_customer);
    m_customerArrows = new SymbolView(QStringLiteral("arrow.left.arrow.right"), green, ui::Size::icon10, strip);
    l->addWidget(m_customerArrows);
    m_languageButton = PlainButton::withText(QString(), font, green, strip);
    m_languageButton->setUnderline(true);
    ui::FocusRing::install(m_languageButton, ui::RingShape::roundedRect, ui::Radius::r4);
    l->addWidget(m_languageButton);
    // Pushes the spinner and the off button to the right edge, so they don't move when the texts
    // before them change length.
    l->addStretch(1);
    m_translating = new Spinner(ui::Size::icon12, Spinner::tinted(green), strip);
    l->addWidget(m_translating);
    m_translationOff = PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), ui::WAPalette::textTertiary(),
                                               ui::Size::icon14, strip);
    m_translationOff->setToolTip(QStringLiteral("Desactivar la traducción"));
    m_translationOff->setAccessibleName(QStringLiteral("Desactivar la traducción"));
    ui::FocusRing::install(m_translationOff, ui::RingShape::circle);
    l->addWidget(m_translationOff);
    // Both menus are built anew at each click, so their ticks show the state of that moment.
    connect(m_modeButton, &QAbstractButton::clicked, this, &WAConversationBanners::showModeMenu);
    connect(m_languageButton, &QAbstractButton::clicked, this, &WAConversationBanners::showLanguageMenu);
    connect(m_translationOff, &QAbstractButton::clicked, this,
            [this] { m_view.vm().setTranslationMode(WATranslationMode::off); });
    return strip;
}

// Only takes note that something may have changed and lets each event go on to its widget. Hide is
// among them because a strip that disappears under the pointer or with the focus inside must give
// up its hold too.
bool WAConversationBanners::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (watched == m_close || watched == m_cancelClose || watched == m_confirmClose) {
            // After the event has landed: underMouse() and hasFocus() follow it then.
            QMetaObject::invokeMethod(this, &WAConversationBanners::followCloseHold, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Boils pointer and focus down to one flag and reports it only when it flips. Tabbing from
// «Cancelar» to «Confirmar cierre» queues two calls, one for each button; both run after the focus
// has moved, find the flag still true and return, so the hold is not dropped in between.
void WAConversationBanners::followCloseHold()
{
    // isVisible() is false also when a parent is hidden, so leaving the whole pane ends the hold
    // as well.
    const bool held = m_close->isVisible()
        && (m_close->underMouse() || m_cancelClose->hasFocus() || m_confirmClose->hasFocus());
    if (held == m_closeHeld)
        return;
    m_closeHeld = held;
    m_view.store().screen().holdCloseArming(m_view.vm().conversation().id, held);
}

// Can run at any time and any number of times, as it derives everything from current state. A
// closed chat shows the archived strip alone, since each of the other four conditions includes
// !closed; an open chat can show any of those four together.
void WAConversationBanners::refresh()
{
    const WAChatViewModel &vm = m_view.vm();
    const Conversation &c = vm.conversation();
    const bool closed = c.status == ConversationStatus::closed;
    m_archived->setVisible(closed);

    const bool armed = !closed && m_view.store().isCloseArmed(c.id);
    // Has to be read before setVisible() below. Refreshes come for many reasons, and without this
    // test each one would start the entrance again while the close is armed.
    const bool entering = armed && m_close->isHidden();
    m_close->setVisible(armed);
    // The starting offset is the strip's own height, so the distance of the slide follows its
    // size.
    if (entering)
        ui::slide(m_close, QPointF(0, m_close->sizeHint().height()), 0, QPointF(), 1, kEnterMs);
    // Only on the WhatsApp channel does the text add the warning that the contact's earlier
    // archived chats are deleted.
    m_closeText->setText(c.channel == ConversationChannel::whatsapp
                             ? QStringLiteral("Pulsa «Confirmar cierre» para cerrarlo para todo el equipo (pasa a "
                                              "Archivados). Atención: se borran los chats archivados anteriores de "
                                              "este contacto.")
                             : QStringLiteral("Pulsa «Confirmar cierre» para cerrarlo para todo el equipo (pasa a "
                                              "Archivados)."));

    const bool tools = toolsOn(m_view);
    // All three must hold: the chat is open, nobody has it and the tools are supported. An open,
    // unassigned chat without the tools gets no offer.
    m_take->setVisible(!closed && vm.isUnassigned() && tools);
    // The bot and ai statuses count alike as the assistant; any other status gets the text about
    // waiting.
    const bool assistant = c.status == ConversationStatus::bot || c.status == ConversationStatus::ai;
    m_takeSymbol->setSymbol(assistant ? QStringLiteral("sparkles") : QStringLiteral("clock.fill"));
    m_takeSymbol->setColor(assistant ? ui::WAPalette::purple() : ui::WAPalette::orange());
    m_takeText->setText(assistant ? QStringLiteral("La IA atiende este chat. Puedes tomar el control.")
                                  : QStringLiteral("Este chat espera a un agente"));
    // While the chat is being taken, the spinner replaces the label and the button is disabled, so
    // a second click can't ask again.
    m_takeButton->setText(vm.isTaking() ? QString() : QStringLiteral("Atender"));
    m_takeSpinner->setVisible(vm.isTaking());
    m_takeButton->setEnabled(!vm.isTaking());

    m_window->setVisible(!closed && vm.isWindowClosed());
    m_templateButton->setVisible(tools);

    m_translation->setVisible(!closed && vm.translationMode() != WATranslationMode::off);
    // Runs for a hidden strip too, so its texts are already right when it appears.
    refreshTranslation();
}

// Picks the middle of the strip. Reading and writing with a foreign language found shows the note
// on sending; otherwise a detected language shows «Cliente: …»; with none detected, the mode is
// followed directly by the agent's language.
void WAConversationBanners::refreshTranslation()
{
    const WAChatViewModel &vm = m_view.vm();
    const WATranslationMode mode = vm.translationMode();
    m_modeButton->setText(WAConversationHeader::modeTitle(m_view, int(mode), false));
    m_modeButton->setAccessibleName(m_modeButton->text());
    // The new text may be wider or narrower, so the row is told to ask for the button's size
    // again.
    m_modeButton->updateGeometry();
    const std::optional<QString> detected = vm.conversation().detectedLanguage;
    const std::optional<QString> foreign = wa::foreignLanguageCode(detected, vm.operatorLanguage());
    const bool sendingTranslated = mode == WATranslationMode::readWrite && foreign.has_value();
    // The detected language may be missing or blank. This test also guards the dereference of
    // `detected` further down, as sendingTranslated guards that of `foreign`.
    const bool showCustomer = !sendingTranslated && detected && !detected->trimmed().isEmpty();
    m_sendingNote->setVisible(sendingTranslated);
    m_sendingDot->setVisible(sendingTranslated);
    if (sendingTranslated)
        m_sendingNote->setText(QStringLiteral("Lo que escribas se enviará traducido (") + wa::languageName(*foreign)
                               + QLatin1Char(')'));
    m_customer->setVisible(showCustomer);
    m_customerArrows->setVisible(showCustomer);
    if (showCustomer)
        m_customer->setText(QStringLiteral("Cliente: ") + wa::languageName(*detected));
    m_languageButton->setText(QStringLiteral("Tú: ") + wa::languageName(vm.operatorLanguage()));
    m_languageButton->setAccessibleName(m_languageButton->text());
    m_languageButton->updateGeometry();
    m_translating->setVisible(vm.isTranslating());
}

// popup() returns at once, so the menu lives on the heap and deletes itself when closed. The
// header fills it, which keeps the choices here the same as in its own menu.
void WAConversationBanners::showModeMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    WAConversationHeader::populateModeMenu(*menu, m_view);
    menu->popup(m_modeButton->mapToGlobal(QPoint(0, m_modeButton->height())));
}

void WAConversationBanners::showLanguageMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    WAConversationHeader::populateLanguageMenu(*menu, m_view);
    // The point is the button's lower left corner, so the menu opens right below it.
    menu->popup(m_languageButton->mapToGlobal(QPoint(0, m_languageButton->height())));
}

// Asks isHidden(), not isVisible(), so the answer is right even while the pane itself is not on
// screen. The order is that of the column.
QList<QWidget *> WAConversationBanners::shownBanners() const
{
    QList<QWidget *> out;
    for (QWidget *w : {m_archived, m_close, m_take, m_window, m_translation}) {
        if (!w->isHidden())
            out.append(w);
    }
    return out;
}
