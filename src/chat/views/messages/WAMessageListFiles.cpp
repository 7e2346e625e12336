#include "chat/views/messages/WAMessageList.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/WATempFiles.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/views/messages/WAFileOpening.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSaveFile>

#include <QCoro/QCoroTask>

// Files the list hands out (opened by the desktop only when their kind is
// safe to view, else offered as a copy) and files dropped on it.

namespace {

bool acceptable(const QMimeData *mime)
{
    return mime && (mime->hasUrls() || mime->hasImage());
}

QCoro::Task<> downloadTask(QPointer<QObject> owner, ChatAttachmentsService *service, ChatAttachment attachment,
                           std::function<void(AttachmentResult<QString>)> done)
{
    auto result = co_await service->download(attachment);
    if (!owner)
        co_return;
    done(std::move(result));
}

bool isPictureKind(const QString &kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("sticker");
}

} // namespace

// ---- opening and saving ----

std::optional<QString> WAMessageList::writePrivateFile(const QByteArray &bytes, const QString &name)
{
    const QString folder = wa::privateFolder(QStringLiteral("wa-files"));
    if (folder.isEmpty())
        return std::nullopt;
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    applyQuarantine(file.fileName());
    return file.fileName();
}

void WAMessageList::openMedia(const ConversationMessage &message)
{
    if (message.messageType == ConversationMessageType::image) {
        Q_EMIT imageOpened(message);
        return;
    }
    if (const auto url = directURL(message)) {
        if (wa::mayOpenMediaAddress(*url))
            m_openExternally(*url);
        return;
    }
    if (message.localMediaData) {
        const QString given = message.localFileName.value_or(QString()).section(QLatin1Char('/'), -1);
        const QString name = given.isEmpty()
            ? QStringLiteral("archivo-")
                + QString::number(required(m_services.clock, "WAMessageList: clock").now().toSecsSinceEpoch())
            : sanitizedFileName(given, QStringLiteral("bin"));
        if (const auto path = writePrivateFile(*message.localMediaData, name))
            handOff(*path, std::nullopt);
    }
}

void WAMessageList::handOff(const QString &path, std::optional<qint64> attachmentId)
{
    switch (wa::fileHandOff(path)) {
    case wa::FileHandOff::open:
        m_openExternally(QUrl::fromLocalFile(path));
        Q_EMIT fileActionFinished();
        break;
    case wa::FileHandOff::save:
        saveCopy(path, attachmentId);
        break;
    case wa::FileHandOff::refuse:
        if (attachmentId)
            setOpenError(*attachmentId, QStringLiteral("No se pudo abrir"));
        Q_EMIT fileActionFinished();
        break;
    }
}

void WAMessageList::saveCopy(const QString &path, std::optional<qint64> attachmentId)
{
    const QString target = m_chooseSavePath(QFileInfo(path).fileName());
    if (target.isEmpty()) {
        Q_EMIT fileActionFinished();
        return;
    }
    // Written whole or not at all: a cut-off copy never replaces what was there.
    QFile source(path);
    QSaveFile copy(target);
    bool ok = source.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly);
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        ok = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
    }
    ok = ok && copy.commit();
    if (ok)
        applyQuarantine(target);
    else if (attachmentId)
        setOpenError(*attachmentId, QStringLiteral("No se pudo guardar"));
    m_view->viewport()->update();
    Q_EMIT fileActionFinished();
}

void WAMessageList::openAttachment(const QString &rowId, int attachment)
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || attachment < 0 || attachment >= row->item.attachments.size())
        return;
    const ChatAttachment a = row->item.attachments.at(attachment);
    const ConversationMessage &m = row->item.message;
    if (a.status != QLatin1String("stored") || m_openingId)
        return;
    if (m.localMediaData && isPictureKind(a.kind) && m.isOutgoing()) {
        if (const auto path = writePrivateFile(*m.localMediaData, sanitizedFileName(a.name, QStringLiteral("jpg"))))
            handOff(*path, a.id);
        return;
    }
    if (!m_services.attachments)
        return;
    m_openingId = a.id;
    m_openErrors.remove(a.id);
    m_view->viewport()->update();
    QPointer<WAMessageList> self(this);
    downloadTask(QPointer<QObject>(this), m_services.attachments, a, [self, a](AttachmentResult<QString> result) {
        self->m_openingId.reset();
        if (result)
            self->handOff(*result, a.id);
        else if (!result.error().isCancellation())
            self->setOpenError(a.id, result.error().message.isEmpty() ? QStringLiteral("No se pudo abrir")
                                                                      : result.error().message);
        self->m_view->viewport()->update();
        if (!result)
            Q_EMIT self->fileActionFinished();
    });
}

void WAMessageList::saveAttachment(const QString &rowId, int attachment)
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || attachment < 0 || attachment >= row->item.attachments.size() || !m_services.attachments)
        return;
    const ChatAttachment a = row->item.attachments.at(attachment);
    QPointer<WAMessageList> self(this);
    downloadTask(QPointer<QObject>(this), m_services.attachments, a, [self, a](AttachmentResult<QString> result) {
        if (!result) {
            self->setOpenError(a.id, QStringLiteral("No se pudo descargar"));
            self->m_view->viewport()->update();
            Q_EMIT self->fileActionFinished();
            return;
        }
        self->saveCopy(*result, a.id);
    });
}

// ---- drops ----

void WAMessageList::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptable(event->mimeData()))
        return;
    setDropTargeted(true);
    event->acceptProposedAction();
}

void WAMessageList::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptable(event->mimeData()))
        event->acceptProposedAction();
}

void WAMessageList::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void WAMessageList::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    const QMimeData *mime = event->mimeData();
    if (m_vm.conversation().status == ConversationStatus::closed || !acceptable(mime)) {
        event->ignore();
        return;
    }
    QList<QUrl> files;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    bool taken = false;
    if (!files.isEmpty()) {
        Q_EMIT filesDropped(files);
        taken = true;
    } else if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            m_vm.sendImage(png);
            taken = true;
        }
    }
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}
