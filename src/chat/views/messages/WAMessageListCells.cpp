/*
 * Paints the media of message rows and keeps the state that painting depends on. A thumbnail paint
 * looks its picture up in the caches and, on a miss, draws a placeholder and may start a load.
 * When that load ends, the result or the failure is recorded and the row is repainted, which runs
 * the same lookup again. Voice notes are real widgets laid over the viewport, so they have to be
 * matched with the visible rows, and painted bars stand in where no widget is shown.
 */
#include "chat/views/messages/WAMessageList.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/WAWaveform.h"
#include "chat/views/messages/WAMediaThumb.h"
#include "chat/views/messages/WADocumentCell.h"
#include "chat/views/messages/WAMessageDelegate.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "chat/views/messages/WAMessageRows.h"
#include "ui/Metrics.h"
#include "ui/RemoteImages.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QScrollBar>

#include <QCoro/QCoroTask>

// The cells' pictures, loaded as they come on screen, and the voice notes
// that play in place.

namespace {

// The attachment is taken by value because the coroutine outlives the call that started it. The
// owner is tested after the wait, as it may have been destroyed in the meantime. A failed result
// reaches done as nullopt.
QCoro::Task<> thumbnailTask(QPointer<QObject> owner, ChatAttachmentsService *service, ChatAttachment attachment,
                            std::function<void(std::optional<QImage>)> done)
{
    auto result = co_await service->image(attachment, true);
    if (!owner)
        co_return;
    done(result ? std::optional(*result) : std::nullopt);
}

// Decides which attachments paintThumb requests a thumbnail for. A kind such as "video" gives
// false and keeps its placeholder unless m_thumbs already holds its picture.
bool isPictureKind(const QString &kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("sticker");
}

} // namespace

// Tries the message's own bytes first, then the attachment's thumbnail or, without an attachment,
// the remote image. A negative attachment means the media belongs to the message itself. This runs
// while painting, so it never waits: it starts a load and draws a placeholder for now.
void WAMessageList::paintThumb(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment)
{
    const ConversationMessage &m = row.item.message;
    const ChatAttachment *a = attachment >= 0 ? &row.item.attachments.at(attachment) : nullptr;
    WAMediaThumb::Input in;
    in.message = &m;
    in.attachment = a;
    // Of three attachments only index 2 can show the meta, and a caption turns it off there too.
    if (a)
        in.showMeta = attachment == row.item.attachments.size() - 1
            && !WABubbleRow::caption(row.item, m_delegate->context().translationEnabled);
    in.opening = a && m_openingId == a->id;
    if (a)
        in.errorText = openError(a->id);
    in.needsMediaProxy = m.needsMediaProxy(m_delegate->context().baseURL);
    in.spinAngle = m_spinAngle;

    WAMediaThumb::Picture picture;
    const bool video = WAMediaThumb::isVideo(in);
    if (m.localMediaData && !video) {
        // Decoded once and kept, since a row is painted many times. Bytes that do not decode are
        // kept as a null image of cost 1, so the failed attempt is not repeated while the entry
        // stays.
        if (!m_localPictures.contains(row.id)) {
            QImage decoded = QImage::fromData(*m.localMediaData);
            // A picture of 4000 by 3000 becomes 800 by 600: the shorter side gets the 600, so the
            // result still covers a square of that size.
            if (!decoded.isNull() && (decoded.width() > 600 || decoded.height() > 600))
                decoded = decoded.scaled(600, 600, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const qsizetype cost = std::max<qsizetype>(decoded.sizeInBytes(), 1);
            m_localPictures.insert(row.id, new QImage(std::move(decoded)), cost);
        }
        // Looked up again after the insert because the cache owns the image and may drop it at
        // once when its cost is over the limit.
        if (const QImage *image = m_localPictures.object(row.id); image && !image->isNull())
            picture.image = *image;
    }
    if (picture.image.isNull() && a) {
        // The key is used without a test, so thumbnailKey must give one whenever the input has an
        // attachment.
        const QString key = *WAMediaThumb::thumbnailKey(in);
        const auto it = m_thumbs.constFind(key);
        if (it != m_thumbs.cend()) {
            picture.image = *it;
        } else {
            const bool failed = m_thumbFailed.contains(key);
            const bool usable = a->status == QLatin1String("stored") || a->status == QLatin1String("pending");
            picture.placeholder = !failed && usable ? (video ? QStringLiteral("film") : QStringLiteral("photo"))
                                                    : QStringLiteral("photo.badge.exclamationmark");
            // A pending attachment only gets the placeholder. Local bytes also rule out a request,
            // even when they could not be decoded.
            if (!failed && a->status == QLatin1String("stored") && isPictureKind(a->kind) && !m.localMediaData)
                requestThumbnail(row.id, *a);
        }
    } else if (picture.image.isNull()) {
        const std::optional<QUrl> url = directURL(m);
        if (!video && url && m_services.images) {
            if (const auto it = m_remote.constFind(*url); it != m_remote.cend()) {
                picture.image = *it;
            } else if (m_remoteFailed.contains(*url)) {
                picture.placeholder = QStringLiteral("photo.badge.exclamationmark");
            } else {
                picture.placeholder = QStringLiteral("photo");
                picture.loading = true;
                requestRemote(row.id, *url);
            }
        } else {
            // Reached by videos, by messages without a direct URL and when there is no image
            // service; nothing is loaded on this path.
            picture.placeholder = video ? QStringLiteral("film")
                : in.needsMediaProxy    ? QStringLiteral("photo.badge.exclamationmark")
                                        : QStringLiteral("photo");
        }
    }
    if (WAMediaThumb::isBusy(in) || picture.loading)
        keepSpinning();
    WAMediaThumb::paint(painter, rect, in, picture);
}

void WAMessageList::requestThumbnail(const QString &rowId, const ChatAttachment &attachment)
{
    // The status is part of the key, so attachment 7 moves from "7-pending" to "7-stored" and a
    // result under the old key does not count for the new one. It has to match the key paintThumb
    // looks up, or the loaded picture would not be found.
    const QString key = QString::number(attachment.id) + QLatin1Char('-') + attachment.status;
    if (m_thumbLoading.contains(key))
        return;
    if (!m_services.attachments) {
        // Having no service counts as a failure, so the next paint shows the warning symbol and
        // does not ask again.
        m_thumbFailed.insert(key);
        return;
    }
    m_thumbLoading.insert(key);
    // The task calls back only while the list lives.
    const auto done = [this, key, rowId](std::optional<QImage> image) {
        m_thumbLoading.remove(key);
        if (image && !image->isNull())
            m_thumbs.insert(key, *image);
        else
            m_thumbFailed.insert(key);
        // Comes after the sets are updated, because the repaint reads them. The row is named by id
        // since its position may have changed during the load.
        repaintRow(rowId);
    };
    thumbnailTask(QPointer<QObject>(this), m_services.attachments, attachment, done);
}

// Needs m_services.images to be set, which paintThumb checks before calling. The URL stays in
// m_remoteLoading until the callback, so further paints do not start a second load.
void WAMessageList::requestRemote(const QString &rowId, const QUrl &url)
{
    if (m_remoteLoading.contains(url))
        return;
    m_remoteLoading.insert(url);
    m_services.images->load(url, this, [this, url, rowId](const QImage &image) {
        m_remoteLoading.remove(url);
        if (image.isNull())
            m_remoteFailed.insert(url);
        else
            m_remote.insert(url, image);
        repaintRow(rowId);
    });
}

// Starts no load. It hands the cell the state that openAttachment keeps, so the attachment named
// by m_openingId is drawn as opening and a recorded error appears on its own cell.
void WAMessageList::paintDocument(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment)
{
    WADocumentCell::Input in;
    in.message = &row.item.message;
    in.attachment = attachment >= 0 ? &row.item.attachments.at(attachment) : nullptr;
    in.opening = in.attachment && m_openingId == in.attachment->id;
    if (in.attachment)
        in.errorText = openError(in.attachment->id);
    in.directMediaURL = directURL(row.item.message);
    in.needsMediaProxy = row.item.message.needsMediaProxy(m_delegate->context().baseURL);
    in.spinAngle = m_spinAngle;
    if (WADocumentCell::isBusy(in))
        keepSpinning();
    WADocumentCell::paint(painter, rect, in);
}

void WAMessageList::paintVoice(QPainter &painter, const QRectF &rect, const WAMessageRow &row, int attachment)
{
    // The playing widget covers this once it exists; until then (and in
    // pictures of the list) the note's own bars stand in for it.
    if (const WAVoiceNoteView *note = voiceNote(row.id, attachment); note && note->isVisible())
        return;
    // Where the voice-note view puts its avatar and its bars.
    constexpr qreal kAvatar = ui::Size::icon40;
    constexpr qreal kButton = ui::Size::iconButton;
    const qreal left = rect.left() + kAvatar + ui::Space::s10 + kButton + ui::Space::s10;
    // The size hint is taken from a temporary waveform on the first call and reused by later
    // paints.
    static const QSize wave = WAWaveform(nullptr).sizeHint();
    const QRectF bars(left, rect.top() + ui::Space::s2 + ui::Space::s5,
                      std::min<qreal>(wave.width(), rect.right() - left), wave.height());
    const QString key = WABubbleRow::voiceKey(row.item, attachment);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::WAPalette::avatarGrey());
    const qreal rowCentre = rect.top() + WAVoiceNoteView::plainHeight() / 2.0;
    painter.drawEllipse(QRectF(rect.left(), rowCentre - kAvatar / 2, kAvatar, kAvatar));
    WAWaveform::paint(painter, bars, key, 0, ui::WAPalette::textSecondary(), ui::withOpacity(ui::WAPalette::textTertiary(), 0.5));
    painter.restore();
}

// Brings the widgets in line with the viewport in two passes: the first creates or moves a widget
// for each visible voice cell, the second removes those whose cell was not met. Without a playback
// service there are no widgets and the painted bars remain.
void WAMessageList::syncVoiceNotes()
{
    if (!m_services.playback)
        return;
    QSet<QString> shown;
    const QRect viewport = m_view->viewport()->rect();
    const QModelIndex first = m_view->indexAt(QPoint(viewport.width() / 2, 0));
    // If no row lies at the top middle point, the walk starts at row 0 and skips rows outside the
    // viewport.
    int row = first.isValid() ? first.row() : 0;
    for (; row < m_model->rowCount(); ++row) {
        const QRect at = m_view->visualRect(m_model->index(row));
        if (at.top() > viewport.bottom())
            break;
        const WAMessageRow &r = m_model->row(row);
        if (r.kind != WAMessageRow::Kind::bubble || !at.intersects(viewport))
            continue;
        for (const WABubbleRow::Cell &cell : m_delegate->bubbleLayout(r).cells) {
            if (cell.kind != WABubbleRow::CellKind::voice)
                continue;
            // Row "m1" gives "m1#0" for its first attachment and "m1#-1" for media of the message
            // itself. voiceNote builds the same string, so both must change together.
            const QString id = r.id + QLatin1Char('#') + QString::number(cell.attachment);
            shown.insert(id);
            QPointer<WAVoiceNoteView> &view = m_voiceNotes[id];
            // Also true for an entry whose widget has been destroyed, which is then built anew.
            if (!view) {
                const ConversationMessage &m = r.item.message;
                WAAudioPlayback::Source source = WAAudioPlayback::Source::local({});
                if (m.localMediaData)
                    source = WAAudioPlayback::Source::local(*m.localMediaData);
                else if (cell.attachment >= 0)
                    source = WAAudioPlayback::Source::fromAttachment(r.item.attachments.at(cell.attachment));
                else if (const auto url = directURL(m))
                    source = WAAudioPlayback::Source::remote(*url);
                view = new WAVoiceNoteView(WABubbleRow::voiceKey(r.item, cell.attachment), source, m.isOutgoing(),
                                           *m_services.playback, m_view->viewport());
            }
            // The cell's rect is relative to its row, so the row's place in the viewport is added.
            // Done on each pass, because scrolling moves the row.
            view->setGeometry(cell.rect.translated(at.topLeft()).toAlignedRect());
            view->show();
        }
    }
    // Out of the table before they are hidden: hiding one may stop its
    // playback and bring the list back here.
    QList<QPointer<WAVoiceNoteView>> gone;
    for (auto it = m_voiceNotes.begin(); it != m_voiceNotes.end();) {
        if (!shown.contains(it.key()) || !*it) {
            gone.append(*it);
            it = m_voiceNotes.erase(it);
        } else {
            ++it;
        }
    }
    for (const QPointer<WAVoiceNoteView> &view : std::as_const(gone)) {
        if (view)
            view->hide();
        // Tested again because hiding can run other code that destroys the widget. The deletion is
        // deferred so that it does not happen inside a call still running on it.
        if (view)
            view->deleteLater();
    }
}

// Finds the voice keys whose failure was added, altered or cleared. With a and b failing before,
// and now a for another reason plus c, the changed keys are a, b and c. Needs the playback service
// to be set.
void WAMessageList::followVoiceFailures()
{
    const QHash<QString, QString> &now = m_services.playback->failureReasons();
    if (now == m_voiceFailures)
        return;
    QSet<QString> changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = m_voiceFailures.constFind(it.key());
        if (was == m_voiceFailures.cend() || *was != it.value())
            changed.insert(it.key());
    }
    for (auto it = m_voiceFailures.cbegin(); it != m_voiceFailures.cend(); ++it) {
        if (!now.contains(it.key()))
            changed.insert(it.key());
    }
    // Stored before the relayout, so a call arriving during it finds no difference and returns.
    m_voiceFailures = now;
    relayout([&changed](const WAMessageRow &r) {
        // Starts at -1 to cover the media of the message itself.
        for (int a = -1; a < r.item.attachments.size(); ++a) {
            if (changed.contains(WABubbleRow::voiceKey(r.item, a)))
                return true;
        }
        return false;
    });
}

// Drops the cached layout of the affected bubbles, then lays the list out once for all of them.
// When no row matches, the view is left alone.
void WAMessageList::relayout(const std::function<bool(const WAMessageRow &)> &affected)
{
    bool any = false;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const WAMessageRow &r = m_model->row(i);
        if (r.kind == WAMessageRow::Kind::bubble && affected(r)) {
            m_delegate->forget(r.id);
            any = true;
        }
    }
    if (!any)
        return;
    // Read before the layout, which can change the scroll range and with it the flag. A list that
    // was at its end is put back there.
    const bool atEnd = m_atBottom;
    m_view->doItemsLayout();
    if (atEnd)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    m_view->viewport()->update();
}

// Null when the cell has no widget or its widget has been destroyed.
WAVoiceNoteView *WAMessageList::voiceNote(const QString &rowId, int attachment) const
{
    return m_voiceNotes.value(rowId + QLatin1Char('#') + QString::number(attachment));
}

void WAMessageList::keepSpinning()
{
    // Repaints come while a busy cell was painted since the last turn.
    m_busyPainted = true;
    if (!m_spin.isActive())
        m_spin.start();
}
