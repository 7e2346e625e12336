/*
 * Shows one chat's messages and keeps the scroll position sensible as they change. View model
 * signals lead to rebuild, which turns the chat's state into rows for the model; the delegate
 * measures and paints them, and the view reports clicks, menus and tooltips back through callbacks
 * set in the constructor. Rows are found again by id whenever work may outlast a rebuild.
 * Scrolling rests on three shared flags: m_didInitialScroll, m_positioning and m_followingEnd tell
 * updateAtBottom when the visible position is not yet one to report. A changed context must reach
 * the delegate before the rows are laid out again.
 */
#include "chat/views/messages/WAMessageList.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/WATempFiles.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/WAWaveform.h"
#include "chat/views/messages/WAChatPills.h"
#include "chat/views/messages/WADocumentCell.h"
#include "chat/views/messages/WADropOverlay.h"
#include "chat/views/messages/WAFileOpening.h"
#include "chat/views/messages/WAJumpButton.h"
#include "chat/views/messages/WAMediaThumb.h"
#include "chat/views/messages/WAMessageDelegate.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/messages/WAMessageRows.h"
#include "chat/views/messages/WAScrollToBottom.h"
#include "chat/views/messages/WAWallpaper.h"
#include "platform/DesktopOpener.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/RemoteImages.h"
#include "ui/Theme.h"
#include "ui/views/Spinner.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>

WAMessageList::WAMessageList(WAChatViewModel &vm, const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_services(services)
    , m_wallpaper(new WAWallpaper(this))
    , m_view(new WAMessageListView(this))
    , m_model(new WAMessageListModel(this))
    , m_delegate(new WAMessageDelegate(this))
    , m_jump(new WAJumpButton(this))
    , m_dropOverlay(new WADropOverlay(this))
    , m_spinner(new Spinner(ui::Size::icon20, Spinner::tinted(ui::WAPalette::textSecondary()), this))
    , m_localPictures(64 * 1024 * 1024)
{
    setAcceptDrops(true);
    setMinimumWidth(300);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_dropOverlay->hide();
    m_jump->hide();

    // The painters receive only the item, so the full row is looked up by id at paint time; an id
    // no longer in the model paints nothing.
    m_delegate->setCellPainters({
        [this](QPainter &p, const QRectF &r, const WAMessageItem &item, int a) {
            if (const WAMessageRow *row = rowById(item.id()))
                paintThumb(p, r, *row, a);
        },
        [this](QPainter &p, const QRectF &r, const WAMessageItem &item, int a) {
            if (const WAMessageRow *row = rowById(item.id()))
                paintDocument(p, r, *row, a);
        },
        [this](QPainter &p, const QRectF &r, const WAMessageItem &item, int a) {
            if (const WAMessageRow *row = rowById(item.id()))
                paintVoice(p, r, *row, a);
        },
    });
    m_view->paintOverlay = [this](QPainter &p) { paintPinnedDay(p); };
    m_view->onClick = [this](int row, QPointF at) { clickRow(row, at); };
    m_view->onContextMenu = [this](int row, QPointF at, QPoint global) { menuForRow(row, at, global); };
    m_view->toolTipAt = [this](int row, QPointF at) { return toolTipFor(row, at); };
    // Covers the same targets clickRow acts on: the failed button, thumbnails and documents. Other
    // cells, such as voice notes, do not count.
    m_view->clickableAt = [this](int row, QPointF at) {
        const WAMessageRow &r = m_model->row(row);
        if (r.kind != WAMessageRow::Kind::bubble)
            return false;
        const WABubbleRow::Layout &layout = m_delegate->bubbleLayout(r);
        if (layout.failedButton.contains(at))
            return true;
        return std::ranges::any_of(layout.cells, [at](const WABubbleRow::Cell &cell) {
            return (cell.kind == WABubbleRow::CellKind::thumb || cell.kind == WABubbleRow::CellKind::document)
                && cell.rect.contains(at);
        });
    };

    m_openExternally = [](const QUrl &url) { return desktop::openWithDefaultApplication(url); };
    m_chooseSavePath = [this](const QString &suggested) {
        // The downloads folder when there is one, else home: a folder that
        // does not exist would start the dialog in the process's working one.
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString folder = !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
        return QFileDialog::getSaveFileName(window(), QStringLiteral("Guardar el archivo que ha enviado el cliente"),
                                            QDir(folder).filePath(suggested));
    };

    // Two caches hold data about a row, the delegate's layout and the view's text. Both must drop
    // it, or the changed row would keep its old height or text.
    connect(m_model, &WAMessageListModel::rowChanged, this, [this](const QString &id) {
        m_delegate->forget(id);
        m_view->forgetTextIn(id);
    });
    // Row positions are final only here, so this is where the end's visibility and the voice notes
    // are brought up to date.
    connect(m_view, &WAMessageListView::rowsPlaced, this, [this] {
        updateAtBottom();
        syncVoiceNotes();
    });
    connect(m_jump, &QAbstractButton::clicked, this, [] { WAScrollToBottom::post(); });
    connect(&WAScrollToBottom::center(), &WAScrollToBottom::requested, this, [this] { scrollToBottom(true); });

    // At 30 degrees every 60 ms, a full turn takes 12 ticks, or 720 ms.
    m_spin.setInterval(60);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The flag has to be set again between two ticks. When no busy cell was painted since the
        // last one, the timer stops itself and an idle list is not repainted.
        if (!m_busyPainted) {
            m_spin.stop();
            return;
        }
        m_busyPainted = false;
        m_spinAngle = (m_spinAngle + 30) % 360;
        m_view->viewport()->update();
    });
    m_scroll.setDuration(200);
    m_scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_view->verticalScrollBar()->setValue(value.toInt()); });
    // The end may have moved during the 200 ms, so the bar is set to its present maximum. The flag
    // is cleared before updateAtBottom, which would otherwise ignore an end that is out of view.
    connect(&m_scroll, &QVariantAnimation::finished, this, [this] {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->maximum());
        m_followingEnd = false;
        updateAtBottom();
    });

    // Playback is optional; without it there are no voice failures to follow.
    if (m_services.playback)
        connect(m_services.playback, &WAAudioPlayback::changed, this, &WAMessageList::followVoiceFailures);
    connect(&m_vm, &WAChatViewModel::messagesChanged, this, &WAMessageList::onMessagesChanged);
    for (auto signal : {&WAChatViewModel::attachmentsByMessageChanged, &WAChatViewModel::firstUnreadIdChanged,
                        &WAChatViewModel::unreadAtOpenChanged, &WAChatViewModel::loadErrorChanged,
                        &WAChatViewModel::conversationChanged})
        connect(&m_vm, signal, this, &WAMessageList::rebuild);
    connect(&m_vm, &WAChatViewModel::translationModeChanged, this, [this] {
        // The texts shown change with the mode.
        m_view->clearTextSelection();
        // The context goes first: a flipped translationEnabled clears the cached layouts, so the
        // layout pass at the end measures the new texts.
        updateContext();
        rebuild();
        m_view->doItemsLayout();
    });
    connect(&m_vm, &WAChatViewModel::isLoadingInitialChanged, this, [this] {
        // The rows must exist before the list can be positioned on one of them.
        rebuild();
        if (!m_vm.isLoadingInitial())
            scrollToInitialPosition();
    });

    // Counts the messages already present, so that the first messagesChanged does not take them
    // for new ones.
    m_messageCount = m_vm.messages().size();
    updateContext();
    rebuild();
}

WAMessageList::~WAMessageList() = default;

QAbstractButton *WAMessageList::jumpButton() const
{
    return m_jump;
}

// ---- rows ----

void WAMessageList::rebuild()
{
    // Takes a full snapshot of the view model and replaces the rows from it, so any of the
    // connected signals can call this without saying what changed.
    wa::MessageListInput in;
    in.sections = m_vm.daySections();
    in.messagesEmpty = m_vm.messages().isEmpty();
    in.isLoadingInitial = m_vm.isLoadingInitial();
    in.loadError = m_vm.loadError();
    in.channel = m_vm.conversation().channel;
    in.firstUnreadId = m_vm.firstUnreadId();
    in.unreadAtOpen = m_vm.unreadAtOpen();
    m_model->setRows(wa::buildMessageRows(in));
    // Shown only while there is nothing else to see: a load with messages already present keeps
    // the spinner hidden.
    m_spinner->setVisible(in.isLoadingInitial && in.messagesEmpty);
}

void WAMessageList::onMessagesChanged()
{
    // Compares the count with the one from the previous call. Going from 10 to 12 scrolls to the
    // end when the list was there or the last message is local; otherwise it adds 2 to the jump
    // button's count.
    const qsizetype old = m_messageCount;
    const qsizetype now = m_vm.messages().size();
    const bool lastLocal = !m_vm.messages().isEmpty() && m_vm.messages().constLast().isLocal();
    // Decided before rebuild, because placing the new rows can push the end out of view and change
    // m_atBottom.
    const bool follow = m_didInitialScroll && now != old && (m_atBottom || lastLocal);
    // Set before rebuild so that updateAtBottom does not report leaving the end while the new rows
    // are placed.
    if (follow)
        m_followingEnd = true;
    rebuild();
    // An equal count means that messages changed in place; the rebuilt rows are enough and the
    // scroll position is left alone.
    if (now == old)
        return;
    m_messageCount = now;
    // Messages that arrive before the first positioning are not counted as new: the list opens at
    // the unread divider or the end instead.
    if (!m_didInitialScroll) {
        scrollToInitialPosition();
        return;
    }
    if (follow)
        scrollToBottom(true);
    else if (now > old)
        setNewWhileScrolled(m_newWhileScrolled + int(now - old));
}

void WAMessageList::scrollToInitialPosition()
{
    // Runs once per list. With no messages yet it leaves the flag unset, so a later call can still
    // do it.
    if (m_didInitialScroll || m_vm.messages().isEmpty())
        return;
    // Set here and not in the timer, so that a second call before the timer fires does not queue
    // another positioning. Meanwhile m_positioning holds updateAtBottom back.
    m_didInitialScroll = true;
    m_positioning = true;
    // After the rows of the freshly loaded messages are placed.
    QTimer::singleShot(0, this, [this] {
        // Forces the layout now, since both the divider's place and the bar's maximum depend on
        // it.
        m_view->doItemsLayout();
        // Without a first unread message, or when its divider has no row, the index is -1 and the
        // list goes to the end.
        const int unread = m_vm.firstUnreadId() ? m_model->indexOf(wa::unreadRowId) : -1;
        if (unread >= 0)
            m_view->scrollTo(m_model->index(unread), QAbstractItemView::PositionAtTop);
        else
            m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        m_positioning = false;
        updateAtBottom();
    });
}

void WAMessageList::initialScroll()
{
    scrollToInitialPosition();
}

void WAMessageList::scrollToBottom(bool animated)
{
    // The end is where the list is going: placing the rows first does not leave it.
    m_followingEnd = true;
    m_view->doItemsLayout();
    QScrollBar *bar = m_view->verticalScrollBar();
    // Ends a run still under way before new values are set. Stopped midway, it does not emit
    // finished, so m_followingEnd stays set for this call to settle.
    m_scroll.stop();
    // Nothing would be seen of an animation in a hidden list, and none is needed at the end
    // already; these cases finish at once and clear the flag themselves.
    if (!animated || bar->value() == bar->maximum() || !isVisible()) {
        bar->setValue(bar->maximum());
        m_followingEnd = false;
        updateAtBottom();
        return;
    }
    m_followingEnd = true;
    // Starts from the current position, so a request made during an earlier run continues smoothly
    // from where that one stopped.
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(bar->maximum());
    m_scroll.start();
}

void WAMessageList::updateAtBottom()
{
    // Until the first positioning the rows are not where the agent will see them.
    if (!m_didInitialScroll || m_positioning)
        return;
    // An empty list keeps its previous state.
    const int last = m_model->rowCount() - 1;
    if (last < 0)
        return;
    const QRect end = m_view->visualRect(m_model->index(last));
    // One visible pixel row is enough. In a viewport 600 high, a last row whose top is at 599
    // counts as visible and one at 600 does not.
    const bool visible = end.isValid() && end.top() < m_view->viewport()->height() && end.bottom() >= 0;
    // On the way to the end it may still be out of view. Reporting that would flash the jump
    // button during the scroll.
    if (!visible && m_followingEnd)
        return;
    setAtBottom(visible);
    // Reaching the end means the new messages have been seen, by whatever means the list got
    // there.
    if (visible)
        setNewWhileScrolled(0);
}

void WAMessageList::setAtBottom(bool value)
{
    // An unchanged value returns early, so the button and the signal react only to real changes;
    // updateAtBottom relies on this, as it runs at every placement of the rows.
    if (value == m_atBottom)
        return;
    m_atBottom = value;
    static_cast<WAJumpButton *>(m_jump)->setShown(!value);
    Q_EMIT atBottomChanged(value);
}

void WAMessageList::setNewWhileScrolled(int value)
{
    if (value == m_newWhileScrolled)
        return;
    m_newWhileScrolled = value;
    static_cast<WAJumpButton *>(m_jump)->setCount(value);
    Q_EMIT newWhileScrolledChanged(value);
}

void WAMessageList::setDropTargeted(bool value)
{
    if (value == m_dropTargeted)
        return;
    m_dropTargeted = value;
    if (value) {
        // The title is worked out at each showing, as the chat's status and contact name may have
        // changed since the last.
        static_cast<WADropOverlay *>(m_dropOverlay)->setTitle(dropTitle());
        // placeOverlays raises the jump button, so the overlay has to be raised again to cover it.
        m_dropOverlay->raise();
    }
    m_dropOverlay->setVisible(value);
    Q_EMIT dropTargetedChanged(value);
}

QString WAMessageList::dropTitle() const
{
    const Conversation &c = m_vm.conversation();
    if (c.status == ConversationStatus::closed)
        return QStringLiteral("El chat está archivado");
    // Both the lookup and its result are optional; displayTitle stands in when either is absent.
    std::optional<QString> name = m_services.contactName ? m_services.contactName(c) : std::nullopt;
    return QStringLiteral("Suelta para enviar a ") + name.value_or(c.displayTitle());
}

void WAMessageList::updateContext()
{
    // Starts from the delegate's present context, so fields not set below keep their values. A
    // view 800 wide with a 12 wide scroll bar gives rows of 788; the lower limit of 1 covers a
    // list that has no width yet.
    WABubbleRow::Context context = m_delegate->context();
    // Room for the scroll bar is kept whether or not it shows: rows do not
    // change height (and the list does not jump) when it comes and goes.
    context.rowWidth = std::max(m_view->width() - m_view->verticalScrollBar()->sizeHint().width(), 1);
    context.translationEnabled = m_vm.translationMode() != WATranslationMode::off;
    context.baseURL = m_services.backendURL ? m_services.backendURL() : QUrl();
    // Read when a bubble is laid out, not compared by setContext: a changed error has to go
    // through relayout to appear.
    context.openError = [this](qint64 attachmentId) { return openError(attachmentId); };
    // The callback holds the playback pointer itself, so the player must outlive the delegate's
    // use of it.
    if (WAAudioPlayback *playback = m_services.playback)
        context.voiceFailure = [playback](const QString &key) { return WAVoiceNoteView::failureText(*playback, key); };
    m_delegate->setContext(context);
}

void WAMessageList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While the first load runs, positioning is left to the isLoadingInitialChanged handler.
    if (!m_vm.isLoadingInitial())
        scrollToInitialPosition();
}

void WAMessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_wallpaper->setGeometry(rect());
    m_view->setGeometry(rect());
    m_dropOverlay->setGeometry(rect());
    placeOverlays();
    // Only a new width changes row heights. The old one is read before updateContext overwrites
    // it, and a change of height alone skips the forced layout.
    const qreal before = m_delegate->context().rowWidth;
    updateContext();
    if (before != m_delegate->context().rowWidth)
        m_view->doItemsLayout();
}

void WAMessageList::placeOverlays()
{
    // Measured from the bottom right corner, so it must run again after each resize. In a list 800
    // wide the button's right edge lands at 782 plus s2.
    m_jump->move(width() - jumpTrailing - m_jump->width() + ui::Space::s2,
                 height() - jumpBottom - m_jump->height() + ui::Space::s2);
    m_jump->raise();
    m_spinner->move((width() - m_spinner->width()) / 2, ui::Space::s40);
}

// ---- the pinned day ----

void WAMessageList::paintPinnedDay(QPainter &painter)
{
    // Starts from the row under the viewport's top edge and walks up to the nearest day pill,
    // which names the day being read.
    const QModelIndex top = m_view->indexAt(QPoint(m_view->viewport()->width() / 2, 0));
    if (!top.isValid())
        return;
    int pillRow = top.row();
    while (pillRow >= 0 && m_model->row(pillRow).kind != WAMessageRow::Kind::dayPill)
        --pillRow;
    // Nothing is pinned over a notice or above the first day.
    if (pillRow < 0 || m_model->row(top.row()).kind == WAMessageRow::Kind::notice)
        return;
    const QRect own = m_view->visualRect(m_model->index(pillRow));
    // A pill row not yet past the top is drawn in place by the delegate, which skips it once its
    // top is negative. The two tests must stay opposite, or the pill would show twice or not at
    // all.
    if (own.top() >= 0)
        return;
    const QString title = m_model->row(pillRow).text;
    const QSizeF size = WADatePill::pillSize(title);
    // The pill rests at rowPadding until the next day's row pushes it up. With a pill 24 high and
    // that row's top at 20, y becomes -4, so the two never overlap.
    qreal y = WADatePill::rowPadding;
    for (int n = top.row() + 1; n < m_model->rowCount(); ++n) {
        const QRect r = m_view->visualRect(m_model->index(n));
        // Rows come in order from top to bottom, so once one starts below the pill's reach no
        // later one can push it.
        if (r.top() > y + size.height() + 2 * WADatePill::rowPadding)
            break;
        if (m_model->row(n).kind == WAMessageRow::Kind::dayPill)
            y = std::min(y, r.top() - size.height());
    }
    const qreal x = m_view->viewport()->width() / 2.0 - size.width() / 2;
    painter.save();
    WADatePill::paintPill(painter, QRectF(QPointF(x, y), size), title);
    painter.restore();
}

// ---- cells ----

const WAMessageRow *WAMessageList::rowById(const QString &id) const
{
    // The pointer leads into the model's rows and is good only until they change; keep the id for
    // anything later.
    const int at = m_model->indexOf(id);
    return at < 0 ? nullptr : &m_model->row(at);
}

QRect WAMessageList::rowRect(const QString &rowId) const
{
    const int at = m_model->indexOf(rowId);
    if (at < 0)
        return {};
    return m_view->visualRect(m_model->index(at));
}

// Layout cells are placed relative to their row, so the row's corner on the viewport is added: a
// cell at (10, 5) in a row at (0, 200) lies at (10, 205). An attachment of -1 means the message's
// own media.
QRect WAMessageList::cellRect(const QString &rowId, WABubbleRow::CellKind kind, int attachment) const
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || row->kind != WAMessageRow::Kind::bubble)
        return {};
    const QRect at = rowRect(rowId);
    for (const WABubbleRow::Cell &cell : m_delegate->bubbleLayout(*row).cells) {
        if (cell.kind == kind && cell.attachment == attachment)
            return cell.rect.translated(at.topLeft()).toAlignedRect();
    }
    return {};
}

QRect WAMessageList::failedButtonRect(const QString &rowId) const
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || row->kind != WAMessageRow::Kind::bubble)
        return {};
    // toAlignedRect rounds outwards, so the result encloses the whole button even at fractional
    // positions.
    return m_delegate->bubbleLayout(*row).failedButton.translated(rowRect(rowId).topLeft()).toAlignedRect();
}

std::optional<QUrl> WAMessageList::directURL(const ConversationMessage &message) const
{
    return message.directMediaURL(m_delegate->context().baseURL);
}

std::optional<QString> WAMessageList::openError(qint64 attachmentId) const
{
    const auto it = m_openErrors.constFind(attachmentId);
    return it == m_openErrors.cend() ? std::nullopt : std::optional(*it);
}

namespace {

// The bubbles that carry the attachment.
std::function<bool(const WAMessageRow &)> carrying(qint64 attachmentId)
{
    // The id is captured by value, as the predicate is used after this function has returned.
    return [attachmentId](const WAMessageRow &r) {
        return std::ranges::any_of(r.item.attachments, [attachmentId](const ChatAttachment &a) { return a.id == attachmentId; });
    };
}

} // namespace

void WAMessageList::setOpenError(qint64 attachmentId, const QString &text)
{
    const auto it = m_openErrors.constFind(attachmentId);
    // The same text again changes no height, so the layout is spared.
    if (it != m_openErrors.cend() && *it == text)
        return;
    m_openErrors.insert(attachmentId, text);
    relayout(carrying(attachmentId));
}

void WAMessageList::clearOpenError(qint64 attachmentId)
{
    // Only an error that was really there can have made the card taller.
    if (m_openErrors.remove(attachmentId) > 0)
        relayout(carrying(attachmentId));
}

void WAMessageList::repaintRow(const QString &rowId)
{
    const int at = m_model->indexOf(rowId);
    // Repaints without a new layout, so it suits only changes that leave the row's height as it
    // was.
    if (at >= 0)
        m_view->update(m_model->index(at));
}

// ---- clicks, tooltips and the menu ----

void WAMessageList::clickRow(int row, QPointF at)
{
    const WAMessageRow &r = m_model->row(row);
    if (r.kind != WAMessageRow::Kind::bubble)
        return;
    const WABubbleRow::Layout &layout = m_delegate->bubbleLayout(r);
    // A copy, because a handler of the signal below may rebuild the rows and leave r pointing at
    // nothing.
    const ConversationMessage message = r.item.message;
    // The button is small, so 3 pixels around it count as well. It is tested before the cells and
    // wins where they overlap.
    if (layout.failedButton.adjusted(-3, -3, 3, 3).contains(at)) {
        Q_EMIT failedMessageClicked(message);
        return;
    }
    for (const WABubbleRow::Cell &cell : layout.cells) {
        if (!cell.rect.contains(at))
            continue;
        if (cell.kind != WABubbleRow::CellKind::thumb && cell.kind != WABubbleRow::CellKind::document)
            continue;
        // An index of 0 or more picks one of the row's attachments; a negative one stands for the
        // media of the message itself.
        if (cell.attachment >= 0)
            openAttachment(r.id, cell.attachment);
        else
            openMedia(message);
        // Opening may change rows and layouts, so the loop must not go on with its references.
        return;
    }
}

QString WAMessageList::toolTipFor(int row, QPointF at) const
{
    const WAMessageRow &r = m_model->row(row);
    if (r.kind != WAMessageRow::Kind::bubble)
        return {};
    const WABubbleRow::Layout &layout = m_delegate->bubbleLayout(r);
    // The failure's reason comes before any cell's own tooltip.
    if (layout.failedButton.contains(at))
        return WABubbleRow::failureText(r.item.message);
    for (const WABubbleRow::Cell &cell : layout.cells) {
        if (!cell.rect.contains(at))
            continue;
        // Null tells the tooltip code to describe the message's own media. The pointer leads into
        // the row and is used only within this call.
        const ChatAttachment *a = cell.attachment >= 0 ? &r.item.attachments.at(cell.attachment) : nullptr;
        if (cell.kind == WABubbleRow::CellKind::thumb) {
            WAMediaThumb::Input in;
            in.message = &r.item.message;
            in.attachment = a;
            return WAMediaThumb::tooltip(in);
        }
        if (cell.kind == WABubbleRow::CellKind::document) {
            WADocumentCell::Input in;
            in.message = &r.item.message;
            in.attachment = a;
            in.directMediaURL = directURL(r.item.message);
            return WADocumentCell::tooltip(in);
        }
    }
    return {};
}

QList<WABubbleRow::MenuEntry> WAMessageList::menuFor(const QString &rowId) const
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || row->kind != WAMessageRow::Kind::bubble)
        return {};
    return WABubbleRow::contextMenu(row->item, m_delegate->context().translationEnabled,
                                    directURL(row->item.message));
}

void WAMessageList::menuForRow(int row, QPointF at, QPoint global)
{
    // A right click counts up to 7 pixels beside the bubble: one spanning 100 to 300 answers from
    // 93 to 307. The rest of the row shows no menu.
    const WAMessageRow &r = m_model->row(row);
    if (r.kind != WAMessageRow::Kind::bubble
        || !m_delegate->bubbleLayout(r).bubble.adjusted(-7, 0, 7, 0).contains(at))
        return;
    const QList<WABubbleRow::MenuEntry> entries = menuFor(r.id);
    if (entries.isEmpty())
        return;
    QMenu menu(this);
    // The menu runs its own event loop, during which the rows can be rebuilt. The actions
    // therefore hold copies of the id and the entry, never the row.
    const QString id = r.id;
    for (const WABubbleRow::MenuEntry &entry : entries) {
        if (entry.separatorBefore)
            menu.addSeparator();
        QString text = entry.text;
        // A single ampersand would be taken as a shortcut mark and vanish: "A & B" has to be given
        // as "A && B".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = entry.symbol.isEmpty()
            ? menu.addAction(text)
            : menu.addAction(ui::iconSet(entry.symbol,
                                         entry.destructive ? ui::WAPalette::destructive() : ui::WAPalette::textSecondary(),
                                         ui::Size::icon16),
                             text);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, id, entry] { trigger(id, entry); });
    }
    menu.exec(global);
}

void WAMessageList::trigger(const QString &rowId, const WABubbleRow::MenuEntry &entry)
{
    // The row may have gone while the menu was open; the choice is then dropped.
    const WAMessageRow *row = rowById(rowId);
    if (!row)
        return;
    // Copied so that m stays valid when an action or a signal handler changes the rows.
    const WAMessageItem item = row->item;
    const ConversationMessage &m = item.message;
    const bool translating = m_delegate->context().translationEnabled;
    using A = WABubbleRow::MenuEntry::Action;
    switch (entry.action) {
    case A::copy:
        QGuiApplication::clipboard()->setText(WABubbleRow::displayText(item, translating));
        break;
    case A::copyTranslation:
        // An outgoing message gives its translation and an incoming one its content; a missing
        // text puts an empty string on the clipboard.
        QGuiApplication::clipboard()->setText(m.isOutgoing() ? m.translationText().value_or(QString())
                                                             : m.content.value_or(QString()));
        break;
    case A::preview:
        openAttachment(rowId, entry.attachment);
        break;
    case A::save:
        saveAttachment(rowId, entry.attachment);
        break;
    case A::open:
        openMedia(m);
        break;
    // A message without a direct address leaves the clipboard as it was.
    case A::copyLink:
    case A::share:
        // Sharing hands the address on the same way: the desktop has no share menu of its own.
        if (const auto url = directURL(m))
            QGuiApplication::clipboard()->setText(url->toString(QUrl::FullyEncoded));
        break;
    case A::showError:
        Q_EMIT failedMessageClicked(m);
        break;
    case A::retry:
        Q_EMIT retryRequested(m);
        break;
    case A::discard:
        Q_EMIT discardRequested(m);
        break;
    // A status entry only informs, so choosing it does nothing.
    case A::status:
        break;
    }
}
