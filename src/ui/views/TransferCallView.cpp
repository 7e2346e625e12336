/*
 * Lets the user transfer a call, directly or after consulting the target, on three pages of one
 * stack: number entry, calling and connected. The buttons do not change pages; they call
 * SIPManager or the owner's callbacks, and follow() picks the page from the attended-transfer
 * state when the manager signals a change. The number field is the single source of the target:
 * typing or picking an extension changes its text, which updates the buttons and the picker. The
 * constructor builds the pages before it runs follow(), refreshExtensions() and refreshButtons(),
 * because these use the widgets made there.
 */
#include "ui/views/TransferCallView.h"

#include "sip/SIPManager.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ExtensionPickerList.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRingRoom = 4;

// PlainText matters for the two titles that follow() fills with the target's number: it is shown
// as written, not read as markup.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Equal stretches at both ends centre the content. The spinner may be null; the layout makes
// spinner and title children of the row, whatever parent they were created with.
QWidget *statusRow(QWidget *parent, QWidget *spinner, const QString &symbol, QLabel *title)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins({});
    h->setSpacing(ui::Space::s8);
    h->addStretch(1);
    if (spinner)
        h->addWidget(spinner);
    h->addWidget(new SymbolView(symbol, ui::Color::brand(), ui::Size::icon15, row));
    h->addWidget(title);
    h->addStretch(1);
    return row;
}

} // namespace

// -------------------------------------------------------------- SheetButton

SheetButton::SheetButton(const QString &title, const QString &subtitle, const QColor &tint, bool filled, QWidget *parent)
    : QAbstractButton(parent), m_subtitle(subtitle), m_tint(tint), m_filled(filled)
{
    setText(title);
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(". ") + subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
}

QSize SheetButton::sizeHint() const
{
    // The height is fixed, 44 with a subtitle and 32 without; 240 is only a starting width, since
    // the size policy lets the button grow sideways.
    return {240, m_subtitle.isEmpty() ? 32 : 44};
}

void SheetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = m_filled ? QColor(Qt::white) : m_tint;
    if (m_filled) {
        p.setPen(Qt::NoPen);
        QColor fill = m_tint;
        // Pressed wins over hovered. darker(112) divides the brightness by 1.12 and lighter(108)
        // multiplies it by 1.08; a disabled button shows no hover even with the pointer on it.
        if (isDown())
            fill = fill.darker(112);
        else if (m_hovering && isEnabled())
            fill = fill.lighter(108);
        p.setBrush(fill);
    } else {
        p.setPen(QPen(ui::Color::border(), 1));
        p.setBrush(isDown() ? ui::Color::surfaceMuted()
                            : (m_hovering && isEnabled() ? ui::withOpacity(ui::Color::surfaceMuted(), 0.6)
                                                         : ui::Color::surface()));
    }
    p.drawRoundedRect(r, ui::Radius::r8, ui::Radius::r8);
    QFont titleFont = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f13);
    p.setFont(titleFont);
    p.setPen(ink);
    if (m_subtitle.isEmpty()) {
        p.drawText(r, Qt::AlignCenter, text());
        return;
    }
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(ui::Font::regular10());
    // Both lines are centred as one block with 1 pixel between them. With heights of 18 and 14 the
    // block is 33 high; in a button 44 high the centre is at 22, so the title starts at 5.5 and
    // the subtitle at 5.5 + 18 + 1 = 24.5.
    const qreal total = tm.height() + 1 + sm.height();
    const qreal top = r.center().y() - total / 2;
    p.drawText(QRectF(r.left(), top, r.width(), tm.height()), Qt::AlignCenter, text());
    p.setFont(ui::Font::regular10());
    // Multiplied rather than set, so the dimming of a disabled button is kept: an opacity of 0.5
    // becomes 0.4.
    p.setOpacity(p.opacity() * 0.8);
    p.drawText(QRectF(r.left(), top + tm.height() + 1, r.width(), sm.height()), Qt::AlignCenter, m_subtitle);
}

void SheetButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --------------------------------------------------------- TransferCallView

TransferCallView::TransferCallView(SIPManager &sip, Extensions extensions,
                                   std::function<void(const QString &)> onBlind, std::function<void()> onComplete,
                                   OwnNumber ownNumber, QWidget *parent)
    : QWidget(parent)
    , m_sip(sip)
    , m_extensions(std::move(extensions))
    , m_onBlind(std::move(onBlind))
    , m_onComplete(std::move(onComplete))
    , m_ownNumber(std::move(ownNumber))
{
    setObjectName(QStringLiteral("transferSheet"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins({});
    m_stack = new QStackedWidget(this);
    // The order of adding gives the page numbers that follow() and keyPressEvent() rely on: 0
    // entry, 1 calling, 2 connected.
    m_stack->addWidget(buildEntry());
    m_stack->addWidget(buildCalling());
    m_stack->addWidget(buildConnected());
    v->addWidget(m_stack);
    // Both signals run the same slot, which reads state and number afresh, so the order in which
    // they arrive does not matter.
    connect(&m_sip, &SIPManager::attendedTransferStateChanged, this, &TransferCallView::follow);
    connect(&m_sip, &SIPManager::attendedTransferNumberChanged, this, &TransferCallView::follow);
    follow();
    refreshExtensions();
    refreshButtons();
}

QWidget *TransferCallView::buildEntry()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    // Room for the focus rings, which are drawn outside the controls.
    col->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    col->setSpacing(ui::Space::s12);
    m_field = new QLineEdit(page);
    m_field->setObjectName(QStringLiteral("transferNumber"));
    m_field->setPlaceholderText(QStringLiteral("Número o extensión"));
    m_field->setAccessibleName(QStringLiteral("Número o extensión"));
    m_field->setFont(ui::Font::regular13());
    m_field->setFixedHeight(ui::Size::fieldHeight);
    // Border plus padding is 11 pixels either way, 1 + 10 normally and 2 + 9 with focus, so the
    // text does not shift. The focus colour is written as HexArgb because the plain name() would
    // drop its alpha.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 0 10px; color: %3; }"
                       " QLineEdit:focus { border: 2px solid %4; padding: 0 9px; }")
            .arg(ui::Color::surface().name(), ui::Color::border().name(), ui::Color::textPrimary().name(),
                 ui::withOpacity(ui::Color::brand(), 0.55).name(QColor::HexArgb)));
    col->addWidget(m_field);
    // textChanged also fires for text set by code, so setTransferNumber() and a pick in the list
    // pass through here too. The picker is absent until refreshExtensions() finds a user, hence
    // the test.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        refreshButtons();
        if (m_picker)
            m_picker->setSelectedNumber(trimmedNumber());
    });
    // Return starts the direct transfer, not the consultation; with a blank number it does
    // nothing.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!trimmedNumber().isEmpty())
            blind();
    });
    m_pickerHost = new QWidget(page);
    // The host keeps the picker's place between field and buttons, so the picker can be made or
    // removed later. Its layout must exist before refreshExtensions() adds a picker to it.
    m_pickerHost->setFixedHeight(190);
    auto *pickerBox = new QVBoxLayout(m_pickerHost);
    pickerBox->setContentsMargins({});
    col->addWidget(m_pickerHost);
    m_attended = new SheetButton(QStringLiteral("Transferencia atendida"),
                                 QStringLiteral("Consultar con el destino antes de transferir"), ui::Color::brand(), true,
                                 page);
    m_attended->setObjectName(QStringLiteral("attendedTransfer"));
    connect(m_attended, &QAbstractButton::clicked, this, &TransferCallView::startAttended);
    col->addWidget(m_attended);
    m_blind = new SheetButton(QStringLiteral("Transferencia desatendida"),
                              QStringLiteral("Transferir directamente sin consultar"), ui::Color::textPrimary(), false,
                              page);
    m_blind->setObjectName(QStringLiteral("blindTransfer"));
    connect(m_blind, &QAbstractButton::clicked, this, &TransferCallView::blind);
    col->addWidget(m_blind);
    auto *cancel = PlainButton::withText(QStringLiteral("Cancelar"), ui::Font::regular13(), ui::Color::textSecondary(), page);
    cancel->setObjectName(QStringLiteral("transferCancel"));
    m_cancel = cancel;
    connect(cancel, &QAbstractButton::clicked, this, &TransferCallView::cancel);
    col->addWidget(cancel, 0, Qt::AlignHCenter);
    return page;
}

QWidget *TransferCallView::buildCalling()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    // Room for the focus rings, which are drawn outside the controls.
    col->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    col->setSpacing(ui::Space::s14);
    m_callingTitle = label(QString(), ui::Font::semibold14(), ui::Color::textPrimary(), page);
    col->addWidget(statusRow(page, new Spinner(ui::Size::icon14, Spinner::tinted(ui::Color::brand()), page),
                             QStringLiteral("phone.arrow.up.right"), m_callingTitle));
    auto *held = label(QStringLiteral("La llamada original está en espera"), ui::Font::regular11(),
                       ui::Color::textSecondary(), page);
    held->setAlignment(Qt::AlignCenter);
    col->addWidget(held);
    auto *recover = new SheetButton(QStringLiteral("Cancelar y recuperar llamada"), QString(), ui::Color::alert(), false, page);
    recover->setObjectName(QStringLiteral("recoverCalling"));
    connect(recover, &QAbstractButton::clicked, this, &TransferCallView::cancelConsultation);
    col->addWidget(recover);
    col->addStretch(1);
    return page;
}

QWidget *TransferCallView::buildConnected()
{
    auto *page = new QWidget(this);
    auto *col = new QVBoxLayout(page);
    // Room for the focus rings, which are drawn outside the controls.
    col->setContentsMargins(kRingRoom, kRingRoom, kRingRoom, kRingRoom);
    col->setSpacing(ui::Space::s14);
    m_connectedTitle = label(QString(), ui::Font::semibold14(), ui::Color::textPrimary(), page);
    col->addWidget(statusRow(page, nullptr, QStringLiteral("person.wave.2.fill"), m_connectedTitle));
    auto *held = label(QStringLiteral("La llamada original está en espera"), ui::Font::regular11(),
                       ui::Color::textSecondary(), page);
    held->setAlignment(Qt::AlignCenter);
    col->addWidget(held);
    m_completeError = label(QString(), ui::Font::regular11(), ui::Color::alert(), page);
    m_completeError->setObjectName(QStringLiteral("completeError"));
    m_completeError->setWordWrap(true);
    m_completeError->setAlignment(Qt::AlignCenter);
    // Stays hidden until complete() fails.
    m_completeError->hide();
    col->addWidget(m_completeError);
    m_complete = new SheetButton(QStringLiteral("Completar transferencia"), QString(), ui::Color::success(), true, page);
    m_complete->setObjectName(QStringLiteral("completeTransfer"));
    connect(m_complete, &QAbstractButton::clicked, this, &TransferCallView::complete);
    col->addWidget(m_complete);
    auto *recover = new SheetButton(QStringLiteral("Cancelar y recuperar llamada"), QString(), ui::Color::alert(), false, page);
    recover->setObjectName(QStringLiteral("recoverConnected"));
    connect(recover, &QAbstractButton::clicked, this, &TransferCallView::cancelConsultation);
    col->addWidget(recover);
    col->addStretch(1);
    return page;
}

QString TransferCallView::transferNumber() const
{
    return m_field->text();
}

void TransferCallView::setTransferNumber(const QString &text)
{
    m_field->setText(text);
}

QString TransferCallView::trimmedNumber() const
{
    return m_field->text().trimmed();
}

int TransferCallView::currentScreen() const
{
    return m_stack->currentIndex();
}

// Only sends the request: the calling page appears when the manager's state becomes calling, and
// until then the entry page stays.
void TransferCallView::startAttended()
{
    const QString number = trimmedNumber();
    if (number.isEmpty())
        return;
    m_sip.startAttendedTransfer(number);
}

// Hands the number to the owner and does not call m_onComplete, so what follows, closing included,
// is up to the onBlind callback. If that is unset, nothing happens.
void TransferCallView::blind()
{
    const QString number = trimmedNumber();
    if (number.isEmpty())
        return;
    if (m_onBlind)
        m_onBlind(number);
}

void TransferCallView::cancel()
{
    if (m_onComplete)
        m_onComplete();
}

void TransferCallView::complete()
{
    // Clears the message of an earlier try first, so it does not stand beside a new attempt. On
    // failure the manager's own error text is preferred, and the general sentence is used when it
    // has none.
    m_completeError->hide();
    if (!m_sip.completeAttendedTransfer()) {
        // The consultation is still there: stay, and say why, rather than
        // close on a transfer that was never sent.
        m_completeError->setText(m_sip.lastCallError().value_or(QStringLiteral("No se pudo completar la transferencia")));
        m_completeError->show();
        return;
    }
    if (m_onComplete)
        m_onComplete();
}

// Asks only the manager; the return to the entry page comes through follow() once the state is
// none, with the number still in the field.
void TransferCallView::cancelConsultation()
{
    m_sip.cancelAttendedTransfer();
}

void TransferCallView::follow()
{
    const QString target = m_sip.attendedTransferNumber();
    m_callingTitle->setText(QStringLiteral("Llamando a ") + target + QStringLiteral("..."));
    m_connectedTitle->setText(QStringLiteral("En línea con ") + target);
    int page = 0;
    switch (m_sip.attendedTransferState()) {
    case SIPManager::AttendedTransferState::none:
        page = 0;
        break;
    case SIPManager::AttendedTransferState::calling:
        page = 1;
        break;
    case SIPManager::AttendedTransferState::connected:
        page = 2;
        break;
    }
    // The error belongs to one connected consultation: leaving that page drops it, while a change
    // of number on the page keeps it.
    if (page != 2)
        m_completeError->hide();
    m_stack->setCurrentIndex(page);
    // Any call that lands on the entry page gives the field the focus, so the user can type at
    // once.
    if (page == 0)
        m_field->setFocus(Qt::OtherFocusReason);
}

// Users without a picker create one, users with a picker refresh it, and no users remove it.
// Entries of other types alone count as no users, and an unset m_extensions counts as an empty
// list.
void TransferCallView::refreshExtensions()
{
    bool anyUser = false;
    const QList<PickableExtension> all = m_extensions ? m_extensions() : QList<PickableExtension>();
    for (const auto &e : all) {
        if (e.type == ExtensionType::user) {
            anyUser = true;
            break;
        }
    }
    if (anyUser && !m_picker) {
        m_picker = new ExtensionPickerList(m_extensions, trimmedNumber(), m_ownNumber, m_pickerHost);
        m_picker->setObjectName(QStringLiteral("extensionPicker"));
        m_pickerHost->layout()->addWidget(m_picker);
        // Picking only fills in the number; textChanged then enables the buttons, and the user
        // still chooses the kind of transfer.
        connect(m_picker, &ExtensionPickerList::selected, this,
                [this](const PickableExtension &e) { m_field->setText(e.number); });
    } else if (anyUser) {
        m_picker->refresh();
    } else if (m_picker) {
        // Deletion waits for the event loop, so this may run inside one of the picker's own
        // signals; clearing the pointer at once keeps the textChanged handler from using it
        // meanwhile.
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    m_pickerHost->setVisible(anyUser);
}

// Spaces alone count as no number. blind() repeats the test because it can also be reached by
// Return, without its button.
void TransferCallView::refreshButtons()
{
    const bool has = !trimmedNumber().isEmpty();
    m_attended->setEnabled(has);
    m_blind->setEnabled(has);
}

void TransferCallView::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves only the number entry; during a consultation the user
    // must say what happens to the call.
    if (event->key() == Qt::Key_Escape) {
        if (m_stack->currentIndex() == 0)
            cancel();
        // Accepted on all three pages, so Escape does not travel up to an enclosing QDialog, which
        // would close on it.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
