/*
 * Collects a phone number, an optional name and a first message, and starts a chat with them.
 * Edits to the number or message and changes of the sending state lead to refresh(), which enables
 * the send button by canSend(); send() applies the same test, so Return cannot get round it. The
 * start runs in a coroutine that can outlive the sheet, and m_attempt tells it whether its answer
 * still belongs to what the sheet is waiting for. A current answer goes through finish(), which
 * reports the new chat or shows the error; after a cancel only a success is reported, straight to
 * the callback.
 */
#include "chat/views/sheets/WANewChatSheet.h"

#include "chat/WAInboxStore.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/sheets/WASheetStyle.h"
#include "model/PhoneNumber.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kEmblem = 32;
constexpr int kLabelColumn = 112;
// The message editor's height in text lines: it starts at the minimum, and beyond the maximum its
// text scrolls.
constexpr int kMessageLinesMin = 3;
constexpr int kMessageLinesMax = 6;

// Spaces and tabs only: a line break is content.
bool isBlankMessage(const QString &text)
{
    // An empty text never enters the loop and counts as blank, as does "  " with a tab; a lone
    // line break or a no-break space makes it content.
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

WANewChatSheet::WANewChatSheet(const WAChatScreenServices &services, std::function<void(qint64)> onOpened,
                               QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_onOpened(std::move(onOpened))
{
    // Checked in debug builds only; send() holds the store through a guarded pointer and looks at
    // it again.
    Q_ASSERT(m_services.store);
    setObjectName(QStringLiteral("waNewChatSheet"));
    ui::makeSheet(this, QStringLiteral("Nuevo chat de WhatsApp"));

    // A fixed-size layout sizes the sheet to its content's hint: the width
    // is held by the content itself, the height follows it.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);
    col->setSizeConstraint(QLayout::SetFixedSize);

    // Header: "Cancelar" closes from the footer, Escape from here.
    SheetHeader::Look look = wa::sheetHeaderLook(ui::margins(ui::Space::s18));
    look.spacing = ui::Space::s10;
    look.mark = SheetHeader::MarkStyle::disc;
    look.markSize = kEmblem;
    look.markGlyph = ui::Size::icon16;
    look.close = SheetHeader::CloseStyle::footer;
    look.subtitleWraps = true;
    m_header = new SheetHeader(QStringLiteral("Nuevo chat de WhatsApp"), QStringLiteral("square.and.pencil"),
                               ui::WAPalette::green(), QStringLiteral("Cancelar"), [this] { reject(); }, look, this);
    m_header->setSubtitle(QStringLiteral("Si ya existe un chat con este número, se abrirá ese chat."));
    // This fixed width is what holds the sheet at 460 pixels; the wrapping texts below then settle
    // their height within it.
    m_header->setFixedWidth(sheetWidth);
    col->addWidget(m_header);

    // The form, grouped on a white card over the panel grey.
    auto *body = new QWidget(this);
    ui::setFill(body, ui::WAPalette::panelFill());
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(ui::margins(ui::Space::s18, ui::Space::s16));
    bl->setSpacing(ui::Space::s10);
    auto *card = new QWidget(body);
    card->setObjectName(QStringLiteral("newChatForm"));
    card->setStyleSheet(QStringLiteral("#newChatForm { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(ui::Color::surface().name(), ui::WAPalette::divider().name()));
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(ui::margins(ui::Space::s12, ui::Space::s10));
    cl->setSpacing(ui::Space::s8);
    // Adds one line to the form. The fixed label width lines up the controls under each other, and
    // the caller picks the alignment so that the label of the tall message editor sits at its top.
    const auto row = [&](const QString &title, QWidget *control, Qt::Alignment align) {
        auto *h = new QHBoxLayout;
        h->setSpacing(ui::Space::s10);
        auto *l = ui::plainLabel(title, ui::systemFont(ui::FontSize::f13), ui::WAPalette::textPrimary(), card);
        l->setFixedWidth(kLabelColumn);
        l->setBuddy(control);
        h->addWidget(l, 0, align);
        h->addWidget(control, 1);
        cl->addLayout(h);
    };
    m_phone = wa::field(QStringLiteral("+34 600 000 000"), card);
    m_phone->setObjectName(QStringLiteral("phone"));
    m_phone->setAccessibleName(QStringLiteral("Teléfono"));
    m_name = wa::field(QStringLiteral("Opcional"), card);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(QStringLiteral("Nombre"));
    m_message = new QPlainTextEdit(card);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAccessibleName(QStringLiteral("Primer mensaje"));
    m_message->setPlaceholderText(QStringLiteral("Escribe el primer mensaje"));
    m_message->setFont(ui::systemFont(ui::FontSize::f13));
    m_message->setStyleSheet(wa::fieldStyle());
    // Tab leaves the editor instead of typing a tab, which the tab order set at the end relies on.
    m_message->setTabChangesFocus(true);
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui::makeThinScrollBar(m_message->verticalScrollBar());
    row(QStringLiteral("Teléfono"), m_phone, Qt::AlignVCenter);
    row(QStringLiteral("Nombre"), m_name, Qt::AlignVCenter);
    row(QStringLiteral("Primer mensaje"), m_message, Qt::AlignTop);
    bl->addWidget(card);

    auto *note = ui::plainLabel(QStringLiteral("WhatsApp solo permite escribir primero con una plantilla aprobada: si "
                                               "tu centralita tiene una por defecto, se usará automáticamente."),
                                ui::systemFont(ui::FontSize::f11_5), ui::WAPalette::textSecondary(), body);
    note->setWordWrap(true);
    bl->addWidget(note);

    // Hidden until setError() has a text. A hidden row takes no room, so the fixed-size layout
    // lets the sheet grow when an error appears and shrink when it goes.
    m_errorRow = new QWidget(body);
    auto *el = new QHBoxLayout(m_errorRow);
    el->setContentsMargins({});
    el->setSpacing(ui::Space::s6);
    el->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(),
                                 ui::Size::icon12, m_errorRow),
                  0, Qt::AlignTop);
    m_errorText = ui::plainLabel(QString(), ui::systemFont(ui::FontSize::f12), ui::Color::alert(), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("error"));
    m_errorText->setWordWrap(true);
    el->addWidget(m_errorText, 1);
    m_errorRow->hide();
    bl->addWidget(m_errorRow);
    col->addWidget(body);
    col->addWidget(ui::hairline(Qt::Horizontal, ui::WAPalette::divider(), this));

    // Buttons.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(ui::margins(ui::Space::s14));
    bar->setSpacing(ui::Space::s10);
    bar->addStretch(1);
    m_cancel = new PillButton(QStringLiteral("Cancelar"), ui::WAPalette::textSecondary(), false, false, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setToolTip(QStringLiteral("Cancelar (Esc)"));
    connect(m_cancel, &QAbstractButton::clicked, this, &WANewChatSheet::reject);
    bar->addWidget(m_cancel);
    m_send = new PillButton(QStringLiteral("Enviar"), ui::WAPalette::green(), true, false, this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setToolTip(QStringLiteral("Enviar (↩)"));
    // Taken while the button still reads "Enviar": setSending() empties the text, and without this
    // minimum the button would shrink around the spinner.
    m_send->setMinimumWidth(m_send->sizeHint().width());
    connect(m_send, &QAbstractButton::clicked, this, &WANewChatSheet::send);
    // Child of the button but in no layout; setSending() places it each time.
    m_spinner = new Spinner(ui::Size::icon14, Spinner::tinted(Qt::white), m_send);
    m_spinner->hide();
    bar->addWidget(m_send);
    col->addLayout(bar);

    // The editor grows with its text between three and six lines.
    const qreal line = QFontMetricsF(m_message->font()).lineSpacing();
    // What the editor needs besides its text: the field's inset above and below, plus the
    // document's own margin on both sides. Leaving it out would cut off part of the last line.
    const int frame = 2 * (ui::Space::s5 + 2) + int(m_message->document()->documentMargin() * 2);
    m_message->setMinimumHeight(int(std::ceil(kMessageLinesMin * line)) + frame);
    m_message->setMaximumHeight(int(std::ceil(kMessageLinesMax * line)) + frame);
    // Captures the line height and frame by value, since both are locals of the constructor.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this, line, frame] {
        // A plain text document gives its height in lines, not pixels, wrapped lines included. One
        // line is held at 3 and eight at 6; with a 16 pixel line that makes 48 and 96 pixels, plus
        // the frame.
        const int lines = std::clamp(int(m_message->document()->size().height()), kMessageLinesMin, kMessageLinesMax);
        m_message->setFixedHeight(int(std::ceil(lines * line)) + frame);
        refresh();
    });
    // Starts at three lines. A fixed height sets minimum and maximum together, so from here on the
    // clamp in the handler above keeps the range.
    m_message->setFixedHeight(m_message->minimumHeight());
    // The name has no such connection because it is optional and plays no part in canSend().
    connect(m_phone, &QLineEdit::textChanged, this, &WANewChatSheet::refresh);
    // The three fields are filtered so that eventFilter() sees Return before they do; otherwise
    // the editor would take it as a line break.
    m_phone->installEventFilter(this);
    m_name->installEventFilter(this);
    m_message->installEventFilter(this);
    setTabOrder(m_phone, m_name);
    setTabOrder(m_name, m_message);
    setTabOrder(m_message, m_cancel);
    setTabOrder(m_cancel, m_send);
    m_phone->setFocus();
    // The fields are still empty, so this turns the send button off from the start.
    refresh();
}

// Nine is the least that passes, and a typed country code counts too: "600 000 000" has nine and
// passes, "+34 600 000" has eight and does not.
bool WANewChatSheet::hasEnoughDigits(const QString &typed)
{
    return PhoneNumber::digitCount(typed) > 8;
}

QString WANewChatSheet::normalisedPhone(const QString &typed)
{
    return PhoneNumber(typed).internationalForm(defaultCountryCode);
}

// The one rule for the button, for Return and for send(). The m_sending part keeps a second press
// from starting the same chat twice.
bool WANewChatSheet::canSend() const
{
    return hasEnoughDigits(m_phone->text()) && !isBlankMessage(m_message->toPlainText()) && !m_sending;
}

// To be called after a change to anything canSend() reads; the button does not follow by itself.
void WANewChatSheet::refresh()
{
    m_send->setEnabled(canSend());
}

void WANewChatSheet::setSending(bool sending)
{
    // reject() calls this with false whether or not a send is running, so an unchanged state is
    // left alone.
    if (sending == m_sending)
        return;
    m_sending = sending;
    m_send->setText(sending ? QString() : QStringLiteral("Enviar"));
    m_spinner->setVisible(sending);
    // Centred by hand for the button's present size: in a 90×32 button a 14×14 spinner goes to
    // (38, 9).
    m_spinner->move((m_send->width() - m_spinner->width()) / 2, (m_send->height() - m_spinner->height()) / 2);
    refresh();
}

// No value clears the text and hides the row; the stored value is also what error() returns.
void WANewChatSheet::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorRow->setVisible(m_error.has_value());
}

void WANewChatSheet::send()
{
    // Return gets here even while the button is disabled, so the test is repeated.
    if (!canSend())
        return;
    setError(std::nullopt);
    // Set before the coroutine is called, because a QCoro task starts running at once: an answer
    // that came without waiting would otherwise be finished first and the sheet left marked as
    // sending.
    setSending(true);
    // Not tied to the sheet: the store finishes the start whatever the sheet
    // does, and a chat that was started opens even after "Cancelar", so the
    // agent sees where the first message went.
    [](QPointer<WANewChatSheet> self, QPointer<WAInboxStore> store, WAConversationActions actions,
       std::function<void(qint64)> onOpened, quint64 attempt, QString phone, QString name,
       QString message) -> QCoro::Task<> {
        if (!store)
            co_return;
        // The sheet may be gone when this resumes. All that is needed was passed as parameters,
        // which live in the coroutine's own frame; captures would belong to the temporary lambda
        // and be lost at the first suspension.
        const std::expected<qint64, WAError> result =
            co_await actions.start(std::move(phone), std::optional(std::move(name)), std::move(message));
        // Both tests are needed: the pointer is null once the sheet is destroyed, while a
        // cancelled sheet may still exist with a newer number. If send() took number 1 and
        // reject() moved it to 2, the answer to 1 passes on to the lines below.
        if (self && self->m_attempt == attempt) {
            if (result)
                self->finish(*result, std::nullopt);
            else
                self->finish(std::nullopt, result.error().userText());
            co_return;
        }
        // Cancelled meanwhile: a failure needs no word (nothing was made),
        // a started chat does.
        if (result && onOpened)
            onOpened(*result);
    }(this, m_services.store, WAConversationActions(m_services), m_onOpened, ++m_attempt, normalisedPhone(m_phone->text()), m_name->text(),
      m_message->toPlainText());
}

// Ends the current attempt with either an id or an error. The sending state is reset first so the
// sheet is usable again in both cases, and on failure the fields keep their text for another try.
void WANewChatSheet::finish(std::optional<qint64> id, std::optional<QString> error)
{
    setSending(false);
    if (id) {
        // Nothing of the sheet is touched after this call, as the callback may close it.
        if (m_onOpened)
            m_onOpened(*id);
        return;
    }
    setError(std::move(error));
}

// Reached from both "Cancelar" and Escape. The number moves on first, so an answer still on its
// way no longer counts as this sheet's; resetting the sending state matters because rejecting
// hides a dialog without necessarily deleting it.
void WANewChatSheet::reject()
{
    ++m_attempt;
    setSending(false);
    QDialog::reject();
}

bool WANewChatSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The main Return key and the keypad's Enter arrive as different keys and are treated
        // alike.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Return is "Enviar" from every field, and does nothing while it is
        // off; in the message Shift or Alt with it writes the line break.
        if (enter && watched == m_message && (mods & (Qt::ShiftModifier | Qt::AltModifier))) {
            // Inserted by hand because the event is consumed here. It fires textChanged like
            // typing does, so the height and the send button keep up.
            m_message->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // Consumed even when send() declines, so a plain Return never adds a line to the message
        // nor reaches the dialog. Shift or Alt make no difference in the phone and name fields.
        if (enter) {
            send();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Sees Return mainly when a button has the focus, since eventFilter() already consumes it in the
// three fields. It is not passed to QDialog, which would press a default button with it.
void WANewChatSheet::keyPressEvent(QKeyEvent *event)
{
    // Return never presses "Cancelar" or closes the sheet: it sends when it can.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // On a focused button Return presses that button, "Cancelar" included.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && button->isEnabled()) {
            // Runs the button's own clicked connection, as a mouse press would. A disabled button
            // is passed over, and send() then makes its own check.
            button->click();
            return;
        }
        send();
        return;
    }
    // Escape takes this way: QDialog answers it by calling reject(), which is overridden above.
    QDialog::keyPressEvent(event);
}
