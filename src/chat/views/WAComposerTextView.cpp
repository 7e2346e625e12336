/*
 * A plain-text editor that reports its text, wanted height, submissions and attachments through
 * optional callbacks. Edits and resizes both lead to runHeightRule, which measures on a later
 * event-loop turn and tells the owner only when the height differs from the one it holds. Paste
 * and drop share read() to sort the offered data into files or picture bytes before falling back
 * to text. An open input-method composition, tracked in m_marked, holds back both outside text
 * updates and the special meaning of Return.
 */
#include "chat/views/WAComposerTextView.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>

WAComposerTextView::WAComposerTextView(int focusToken, Actions actions, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_actions(std::move(actions))
    , m_lastFocusToken(focusToken)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setAcceptDrops(true);
    setFont(ui::systemFont(ui::FontSize::f14));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    ui::makeThinScrollBar(verticalScrollBar());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ui::WAPalette::textPrimary());
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    // With no document margin, the vertical inset set below is the only padding wantedHeight has
    // to add.
    document()->setDocumentMargin(0);
    setViewportMargins(0, verticalInset, 0, verticalInset);
    setAccessibleName(QStringLiteral("Mensaje"));
    // A chat message needs no tab character; Tab leaves the editor as it
    // leaves every other field.
    setTabChangesFocus(true);
    // Also fires when setBoundText replaces the text; an owner that writes the same text back is
    // stopped there by the equality test, so the two do not loop.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_actions.onTextChanged)
            m_actions.onTextChanged(toPlainText());
        runHeightRule();
    });
}

void WAComposerTextView::setBoundText(const QString &text)
{
    // Replacing the text would destroy an open composition. The update is dropped, not queued, so
    // the owner has to set it again if it still matters.
    if (m_marked || toPlainText() == text)
        return;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    runHeightRule();
}

void WAComposerTextView::setBoundHeight(int height)
{
    m_boundHeight = height;
}

void WAComposerTextView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    viewport()->update();
}

void WAComposerTextView::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void WAComposerTextView::setFocusToken(int token)
{
    // The constructor stores the initial token, so passing that same value afterwards does not
    // take focus.
    if (token == m_lastFocusToken)
        return;
    m_lastFocusToken = token;
    QTimer::singleShot(0, this, [self = QPointer<WAComposerTextView>(this)] {
        if (self && self->window())
            self->setFocus(Qt::OtherFocusReason);
    });
}

int WAComposerTextView::wantedHeight() const
{
    qreal used = 0;
    const auto *layout = document()->documentLayout();
    if (!layout)
        return m_boundHeight;
    // Sums the blocks' laid-out heights, so wrapped lines count. Three lines of 17 need 51 + 2 × 3
    // = 57; ten need 176 and are clamped to 150.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        used += layout->blockBoundingRect(block).height();
    const int wanted = int(std::ceil(used + 2 * verticalInset));
    return std::clamp(wanted, minimumHeight, maximumHeight);
}

void WAComposerTextView::runHeightRule()
{
    // Measured and written on the next turn, never during the update itself:
    // the owner may be laying out, and the text's layout is done by then.
    QTimer::singleShot(0, this, [self = QPointer<WAComposerTextView>(this)] {
        if (!self)
            return;
        const int wanted = self->wantedHeight();
        // Scrolling only past the largest height: below it the editor grows.
        self->setVerticalScrollBarPolicy(wanted >= maximumHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Both heights are whole numbers, so a difference of one already passes. Equality is what
        // ends the cycle of callback, resize, resizeEvent and this rule again.
        if (std::abs(wanted - self->m_boundHeight) <= 0.5)
            return;
        // Stored before the callback, so an owner that resizes the editor at once finds the new
        // height already in place.
        self->m_boundHeight = wanted;
        if (self->m_actions.onHeightChanged)
            self->m_actions.onHeightChanged(wanted);
    });
}

void WAComposerTextView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so the text is wrapped to the new width before it is measured.
    QPlainTextEdit::resizeEvent(event);
    // Grown to hold the whole text: show it from its first line.
    if (height() >= wantedHeight() && wantedHeight() < maximumHeight)
        verticalScrollBar()->setValue(0);
    // A new width can change the number of wrapped lines, and with it the wanted height.
    runHeightRule();
}

void WAComposerTextView::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // During a composition Return belongs to the input method, so it must not send the message.
    if (!isReturn || m_marked)
        return QPlainTextEdit::keyPressEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Tested before sending, so Shift or Alt breaks the line even with other modifiers held;
    // Ctrl+Return alone matches neither case and goes to the base class.
    if (mods & (Qt::ShiftModifier | Qt::AltModifier)) {
        textCursor().insertText(QStringLiteral("\n"));
        // Inserting through a cursor copy does not scroll by itself.
        ensureCursorVisible();
        return;
    }
    // The keypad's Enter carries the keypad flag; anything else held is not a send.
    if ((mods & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_actions.onSubmit)
            m_actions.onSubmit();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void WAComposerTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // Updated before the base class handles the event, because a commit there can emit textChanged
    // and lead the owner back into setBoundText, which reads this flag.
    m_marked = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

WAComposerTextView::Pasteboard WAComposerTextView::read(const QMimeData *mime)
{
    Pasteboard board;
    if (!mime)
        return board;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        // One remote address among the URLs disqualifies the whole list, and the data is then
        // searched for a picture instead.
        const bool allFiles = !urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &u) {
            return u.isLocalFile();
        });
        if (allFiles) {
            board.files = urls;
            return board;
        }
    }
    static const QStringList kPictureTypes = {QStringLiteral("image/png"), QStringLiteral("image/tiff"),
                                              QStringLiteral("image/jpeg")};
    // The first listed type with actual bytes wins; a type that is offered but delivers nothing
    // falls through to the next.
    for (const QString &type : kPictureTypes) {
        if (mime->hasFormat(type)) {
            board.image = mime->data(type);
            if (!board.image.isEmpty())
                return board;
        }
    }
    return board;
}

// The editor asks this before it accepts a paste or a drag. Without the first two tests, data
// holding only a picture would be turned away before reaching the callbacks.
bool WAComposerTextView::canInsertFromMimeData(const QMimeData *source) const
{
    const Pasteboard board = read(source);
    return !board.files.isEmpty() || !board.image.isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void WAComposerTextView::insertPlain(const QMimeData *source)
{
    if (source->hasText())
        textCursor().insertText(source->text());
}

void WAComposerTextView::insertFromMimeData(const QMimeData *source)
{
    const Pasteboard board = read(source);
    // Text wins over a picture offered with it; files win over text.
    if (source->hasText() && board.files.isEmpty())
        return insertPlain(source);
    // Without a handler, files and pictures fall through to insertPlain, which inserts the
    // accompanying text if there is any.
    if (!board.files.isEmpty() && m_actions.onAttachFiles)
        return m_actions.onAttachFiles(board.files);
    if (!board.image.isEmpty() && m_actions.onAttachImage)
        return m_actions.onAttachImage(board.image);
    insertPlain(source);
}

void WAComposerTextView::dropEvent(QDropEvent *event)
{
    const Pasteboard board = read(event->mimeData());
    if (!board.files.isEmpty() && m_actions.onAttachFiles) {
        m_actions.onAttachFiles(board.files);
        event->acceptProposedAction();
        return;
    }
    // Unlike in a paste, a dropped picture goes to its callback even when text comes with it.
    // Whatever is left goes to the base class.
    if (!board.image.isEmpty() && m_actions.onAttachImage) {
        m_actions.onAttachImage(board.image);
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void WAComposerTextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!toPlainText().isEmpty() || m_placeholder.isEmpty())
        return;
    // A scroll area's content is painted on its viewport, not on the widget itself. drawText takes
    // the baseline, so the font's ascent as y puts the hint at the top of the first line.
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(QColor::fromRgbF(0.40f, 0.47f, 0.51f));
    const QFontMetrics fm(font());
    // A narrow pane shortens the hint rather than cutting it.
    p.drawText(QPointF(0, fm.ascent()), fm.elidedText(m_placeholder, Qt::ElideRight, viewport()->width()));
}
