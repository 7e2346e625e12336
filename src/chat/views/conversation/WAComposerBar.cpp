/*
 * Builds the message row and turns its clicks, typing and hold-to-record gesture into calls on the
 * conversation view, its view model and the voice recorder. Changes to the text or the recorder
 * come back as signals that end in refresh, which decides what is visible. A press goes through
 * voiceMoved, which starts the recorder and then follows the drag to cancel or lock, and ends in
 * voiceReleased, which picks between locking and sending by how long it was held. m_pressStart and
 * m_recordDrag carry the gesture between those calls and are cleared on release.
 */
#include "chat/views/conversation/WAComposerBar.h"

#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/WARecordingBar.h"
#include "chat/views/conversation/WAComposerTrailing.h"
#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/conversation/WAEmojiPalette.h"
#include "chat/views/conversation/WAVoiceButton.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The editor's white field with rounded corners.
class Field final : public QWidget {
public:
    explicit Field(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Color::surface());
        p.drawRoundedRect(QRectF(rect()), ui::Radius::r9, ui::Radius::r9);
    }
};

PlainButton *barButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    PlainButton *b = PlainButton::withSymbol(symbol, ui::WAPalette::textSecondary(), ui::Size::icon19, parent);
    b->setFixedSize(wa::pane::composerButtonWidth, wa::pane::composerButtonHeight);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    ui::FocusRing::install(b, ui::RingShape::roundedRect, ui::Radius::r8);
    return b;
}

QAction *addEntry(QMenu &menu, const QString &text, const QString &symbol, std::function<void()> effect)
{
    QAction *a = menu.addAction(ui::iconSet(symbol, ui::WAPalette::textPrimary(), ui::Size::icon16), text);
    // The menu is the connection's context, so the effect can no longer run once the menu is
    // destroyed.
    QObject::connect(a, &QAction::triggered, &menu, [effect = std::move(effect)] { effect(); });
    return a;
}

constexpr int kEditorPadX = 12;
constexpr int kEditorPadY = 8;
constexpr int kPaletteDelayMs = 50;

} // namespace

// The view is held by reference and the knob host by plain pointer, so both must outlive the bar.
// The recording bar and the knob are created if the view has a recorder at this point; otherwise
// both stay null, which later methods test for. The two refresh calls come last because they touch
// the widgets built before them.
WAComposerBar::WAComposerBar(WhatsAppConversationView &view, QWidget *knobHost, QWidget *parent)
    : QWidget(parent), m_view(view), m_knobHost(knobHost)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(wa::pane::composerInsetX, wa::pane::composerInsetY, wa::pane::composerInsetX,
                            wa::pane::composerInsetY);
    row->setSpacing(wa::pane::composerGap);

    m_attach = barButton(QStringLiteral("plus"), QStringLiteral("Adjuntar"), this);
    m_emoji = barButton(QStringLiteral("face.smiling"), QString(), this);
    // On macOS Qt maps CTRL to Command and META to Control, so the tooltip shows the system's own
    // emoji shortcut there.
    const QString emojiKeys = QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Space).toString(QKeySequence::NativeText);
    m_emoji->setToolTip(QStringLiteral("Emoji (") + emojiKeys + QLatin1Char(')'));
    m_emoji->setAccessibleName(QStringLiteral("Emoji"));
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_emoji, 0, Qt::AlignBottom);

    m_editorBox = new Field(this);
    auto *box = new QVBoxLayout(m_editorBox);
    box->setContentsMargins(kEditorPadX, kEditorPadY, kEditorPadX, kEditorPadY);
    WAComposerTextView::Actions actions;
    actions.onSubmit = [this] { m_view.send(); };
    actions.onAttachFiles = [this](const QList<QUrl> &urls) { m_view.vm().sendFiles(urls); };
    actions.onAttachImage = [this](const QByteArray &bytes) { m_view.vm().sendImage(bytes); };
    actions.onTextChanged = [this](const QString &text) {
        // The flag is up while typed text goes to the view, so a textChanged emitted inside
        // setText does not write the text back into the editor it came from.
        m_writingText = true;
        m_view.setText(text);
        m_writingText = false;
    };
    actions.onHeightChanged = [this](int height) {
        m_editor->setFixedHeight(height);
        m_editor->setBoundHeight(height);
    };
    m_editor = new WAComposerTextView(m_view.focusToken(), actions, m_editorBox);
    m_editor->setFixedHeight(WAComposerTextView::minimumHeight);
    m_editor->setBoundHeight(WAComposerTextView::minimumHeight);
    m_editor->setBoundText(m_view.text());
    m_editor->setAccessibleName(QStringLiteral("Mensaje"));
    box->addWidget(m_editor);
    row->addWidget(m_editorBox, 1, Qt::AlignBottom);

    if (WAVoiceRecorder *recorder = m_view.recorder()) {
        m_recordingBar = new WARecordingBar(*recorder, [this] {
            // The recorder is asked for again at each click, so the callback does nothing if the
            // view has none by then.
            if (WAVoiceRecorder *r = m_view.recorder())
                r->cancel();
        }, [this] { finishAndSend(); }, this);
        row->addWidget(m_recordingBar, 1, Qt::AlignBottom);
        connect(recorder, &WAVoiceRecorder::changed, this, &WAComposerBar::refresh);
        // The knob is a child of the host, not of the bar: Qt clips children to their parent, and
        // the host's area is where it may be drawn.
        m_knob = new WAVoiceKnob(m_knobHost);
        m_knob->hide();
    }

    m_send = new CircleIconButton(QStringLiteral("paperplane.fill"), ui::WAPalette::green(), wa::pane::sendButton,
                                  true, this);
    m_send->setToolTip(QStringLiteral("Enviar (↩) · nueva línea con ⇧↩"));
    m_send->setAccessibleName(QStringLiteral("Enviar"));
    // A click on the button leaves the keyboard focus where it is, so typing can go on after
    // sending; Tab still reaches it.
    m_send->setFocusPolicy(Qt::TabFocus);
    m_voice = new WAVoiceButton(this);
    m_trailing = new WAComposerTrailing(m_send, m_voice, this);
    ui::FocusRing::install(m_send, ui::RingShape::circle);
    row->addWidget(m_trailing, 0, Qt::AlignBottom);

    connect(m_attach, &QAbstractButton::clicked, this, &WAComposerBar::showAttachMenu);
    connect(m_emoji, &QAbstractButton::clicked, this, &WAComposerBar::openEmojiPalette);
    connect(m_send, &QAbstractButton::clicked, this, [this] { m_view.send(); });
    connect(m_voice, &WAVoiceButton::moved, this, &WAComposerBar::voiceMoved);
    connect(m_voice, &WAVoiceButton::released, this, &WAComposerBar::voiceReleased);
    connect(&m_view, &WhatsAppConversationView::textChanged, this, [this] {
        // Text that was changed outside the editor is copied in here; equal text is left alone.
        // The refresh runs in both cases, because typing also changes whether the message can be
        // sent.
        if (!m_writingText && m_editor->toPlainText() != m_view.text())
            m_editor->setBoundText(m_view.text());
        refresh();
    });
    connect(&m_view, &WhatsAppConversationView::focusTokenChanged, m_editor, &WAComposerTextView::setFocusToken);
    WAChatViewModel &vm = m_view.vm();
    for (auto signal : {&WAChatViewModel::conversationChanged, &WAChatViewModel::windowChanged,
                        &WAChatViewModel::windowExpiredChanged})
        connect(&vm, signal, this, &WAComposerBar::refreshPlaceholder);
    refreshPlaceholder();
    refresh();
}

QMenu *WAComposerBar::attachMenu() const
{
    return m_menu;
}

WAEmojiPalette *WAComposerBar::emojiPalette() const
{
    return m_palette;
}

// The time comes from the view's clock service and not from the system directly, so the length of
// a press is measured by whichever clock is supplied.
QDateTime WAComposerBar::now() const
{
    return required(m_view.services().clock, "WAComposerBar: clock").now();
}

void WAComposerBar::refreshPlaceholder()
{
    m_editor->setPlaceholder(m_view.vm().isWindowClosed()
                                 ? QStringLiteral("Ventana de 24 h cerrada: elige una plantilla")
                                 : QStringLiteral("Escribe un mensaje"));
}

// Recomputes the whole row from the current text and recorder state, so handlers can call it
// without saying what changed. Having no recorder counts as idle.
void WAComposerBar::refresh()
{
    const WAVoiceRecorder *recorder = m_view.recorder();
    const WAVoiceRecorder::State state = recorder ? recorder->state() : WAVoiceRecorder::State::idle;
    const bool idle = state == WAVoiceRecorder::State::idle;
    // Noted before anything is shown or hidden, since that can move the focus; the last step gives
    // it back to the editor if the row is idle.
    const bool hadFocus = m_editor->hasFocus();
    m_attach->setVisible(idle);
    m_emoji->setVisible(idle);
    m_editorBox->setVisible(idle);
    if (m_recordingBar)
        m_recordingBar->setVisible(!idle);
    const bool canSend = m_view.canSend();
    // Only the text turning sendable or not eases; the recorder's changes land at once.
    const bool eased = idle && m_shownCanSend && *m_shownCanSend != canSend;
    // Empty until the first refresh, so the first look lands without easing. It is stored during a
    // recording too, so a change made then is not eased once the row is idle again.
    m_shownCanSend = canSend;
    // The voice button stays in place while an unlocked note records, because it is the button
    // being held. Text that could be sent does not bring up the send button until the recorder is
    // idle.
    m_trailing->setState(canSend && idle, recorder && state != WAVoiceRecorder::State::locked, eased);
    if (m_knob) {
        m_knob->setVisible(state == WAVoiceRecorder::State::recording);
        // The knob can remain invisible after setVisible(true) if its host is hidden, and then
        // there is nothing to place.
        if (m_knob->isVisible()) {
            placeKnob();
            m_knob->raise();
        }
    }
    if (m_recordingBar)
        m_recordingBar->setDragOffset(m_recordDrag.x());
    if (idle && hadFocus && !m_editor->hasFocus())
        m_editor->setFocus(Qt::OtherFocusReason);
}

void WAComposerBar::placeKnob()
{
    if (!m_knob)
        return;
    const QPoint centre = m_voice->mapTo(m_knobHost, m_voice->rect().center());
    // QRect::center() rounds down to a whole pixel: for a button 11 px wide it gives 5, and the
    // added half makes it the true middle, 5.5.
    m_knob->place(QPointF(centre) + QPointF(0.5, 0.5), m_recordDrag);
}

void WAComposerBar::showAttachMenu()
{
    // A menu from an earlier click is discarded before the pointer is reused. With
    // WA_DeleteOnClose a closed menu deletes itself and the QPointer turns null, which is how
    // attachMenu() comes to return null.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    populateAttachMenu(*m_menu);
    // The menu is filled before its height is read, so that its bottom edge meets the top of the
    // button.
    m_menu->popup(m_attach->mapToGlobal(QPoint(0, -m_menu->sizeHint().height())));
}

void WAComposerBar::populateAttachMenu(QMenu &menu)
{
    // Capturing this reference by reference binds to the view itself and not to the local name, so
    // the entries remain valid after the method returns.
    WhatsAppConversationView &view = m_view;
    addEntry(menu, QStringLiteral("Fotos y vídeos…"), QStringLiteral("photo.on.rectangle"),
             [&view] { view.pickFiles(true); });
    addEntry(menu, QStringLiteral("Documento…"), QStringLiteral("doc"), [&view] { view.pickFiles(false); });
    // Templates are offered if the conversation is on the WhatsApp channel and the store also
    // reports support for its tools.
    if (view.vm().conversation().channel == ConversationChannel::whatsapp
        && view.store().supportsWhatsAppTools() == true) {
        menu.addSeparator();
        addEntry(menu, QStringLiteral("Plantilla…"), QStringLiteral("text.bubble"),
                 [&view] { view.setShowTemplates(true); });
    }
    menu.addSeparator();
    const QString paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction *hint = menu.addAction(QStringLiteral("También puedes arrastrar archivos o pegar imágenes (") + paste
                                   + QLatin1Char(')'));
    // Disabled because it is a hint to read, with no action behind it.
    hint->setEnabled(false);
}

void WAComposerBar::openEmojiPalette()
{
    m_view.requestComposerFocus();
    // The timer has the bar as its context, but the palette's callback may run much later; the
    // weak pointer turns a pick made after the bar is gone into a no-op.
    QPointer<WAComposerBar> self(this);
    // The editor takes the focus first, so the emoji lands in it.
    QTimer::singleShot(kPaletteDelayMs, this, [self] {
        if (!self)
            return;
        // An earlier palette is closed before its pointer is overwritten, as it could not be
        // reached from here afterwards.
        if (self->m_palette)
            self->m_palette->close();
        self->m_palette = new WAEmojiPalette([self](const QString &emoji) {
            if (!self)
                return;
            self->m_editor->setFocus(Qt::OtherFocusReason);
            // Inserts at the caret and replaces the selection if there is one.
            self->m_editor->textCursor().insertText(emoji);
        }, self);
        // The size must be settled first, because the position above the button is computed from
        // the palette's height.
        self->m_palette->adjustSize();
        const QPoint at = self->m_emoji->mapToGlobal(QPoint(0, -self->m_palette->height()));
        self->m_palette->move(at);
        self->m_palette->show();
    });
}

// Handles both the press and the drag. The first call of a gesture finds m_pressStart empty,
// starts the recorder and ignores its translation; later calls are drag steps.
void WAComposerBar::voiceMoved(QPointF translation)
{
    WAVoiceRecorder *recorder = m_view.recorder();
    if (!recorder)
        return;
    if (!m_pressStart) {
        m_pressStart = now();
        // Both flags are set before start(), so the recorder begins with this gesture's values and
        // not with a lock left pending by an earlier click.
        recorder->pendingLock = false;
        recorder->isPressing = true;
        recorder->start();
        return;
    }
    // Drag steps are ignored until recording has really begun, and again after the same gesture
    // has cancelled or locked the note.
    if (recorder->state() != WAVoiceRecorder::State::recording)
        return;
    m_recordDrag = translation;
    // Left and up are negative, and cancelling is tested first: (-130, -70) cancels, (-50, -70)
    // locks, and exactly -120 does not cancel yet. The drag is reset before the recorder is
    // called, because its changed signal runs refresh, which reads the drag.
    if (translation.x() < cancelDrag) {
        m_recordDrag = QPointF();
        recorder->cancel();
    } else if (translation.y() < lockDrag) {
        m_recordDrag = QPointF();
        recorder->lock();
    }
    refresh();
}

void WAComposerBar::voiceReleased()
{
    WAVoiceRecorder *recorder = m_view.recorder();
    if (!recorder)
        return;
    // A release without a recorded press counts as held for 0 ms, and so as a click.
    const qint64 held = m_pressStart ? m_pressStart->msecsTo(now()) : 0;
    m_pressStart.reset();
    m_recordDrag = QPointF();
    recorder->isPressing = false;
    // A click shorter than 350 ms asks for hands-free recording: 200 ms locks a running note or,
    // if the recorder is still idle, leaves the request in pendingLock. A hold of 350 ms or more
    // sends the note if one is recording.
    if (held < clickMs) {
        if (recorder->state() == WAVoiceRecorder::State::recording)
            recorder->lock();
        else if (recorder->state() == WAVoiceRecorder::State::idle)
            recorder->pendingLock = true;
    } else if (recorder->state() == WAVoiceRecorder::State::recording) {
        finishAndSend();
    }
    refresh();
}

void WAComposerBar::finishAndSend()
{
    WAVoiceRecorder *recorder = m_view.recorder();
    if (!recorder)
        return;
    // The pointers are parameters and not captures: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the end of this statement.
    [](QPointer<WAVoiceRecorder> rec, QPointer<WAChatViewModel> vm) -> QCoro::Task<> {
        const std::optional<WAVoiceRecorder::Note> note = co_await rec->finishRecording();
        // The chat may have been closed during the wait, so the view model is tested again;
        // without a note nothing is sent.
        if (note && vm)
            vm->sendVoiceNote(note->bytes);
    }(recorder, &m_view.vm());
}

void WAComposerBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::WAPalette::panelFill());
}

void WAComposerBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The knob belongs to another widget and does not follow the bar by itself, so it is placed
    // again here and in moveEvent.
    if (m_knob && m_knob->isVisible())
        placeKnob();
}

void WAComposerBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_knob && m_knob->isVisible())
        placeKnob();
}
