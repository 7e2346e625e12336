// The attachment store of the simulated conversation backend and the media
// files of the seeded messages.
#include "demo/WADemoData.h"

#include "demo/DemoMedia.h"
#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// The first match decides: "image/png" gives "image" and "text/vcard" gives "contact". Whatever
// matches nothing, an empty type included, becomes "document".
QString attachmentKind(const QString &mime)
{
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (mime == QLatin1String("text/vcard"))
        return QStringLiteral("contact");
    return QStringLiteral("document");
}

// The media type is compared whole, so "image/png" yields nothing and writeMediaFiles skips that
// job. Only the PDF depends on the title; the voice note and the photo are the same for every
// message.
std::optional<QByteArray> generate(const QString &mediaType, const QString &title)
{
    if (mediaType == QLatin1String("audio/ogg"))
        return DemoMedia::voiceNote();
    if (mediaType == QLatin1String("image/jpeg"))
        return DemoMedia::photo();
    if (mediaType == QLatin1String("application/pdf"))
        return DemoMedia::makeDemoPDF(title);
    return std::nullopt;
}

// The size is compared first so that a file of another length is never read. A symbolic link
// counts as different even when its target holds the right bytes.
bool sameContent(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() != bytes.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

} // namespace

// ---- attachments -------------------------------------------------------------------

std::optional<QByteArray> WADemoData::attachmentBytes(qint64 id)
{
    for (Att &a : attachmentList) {
        if (a.id != id)
            continue;
        // Bytes already present win over the maker. Otherwise the maker runs on the first request
        // and its result is kept in the entry, so later calls do not generate it again. An entry
        // with neither has no content.
        if (a.data)
            return a.data;
        if (!a.maker)
            return std::nullopt;
        a.data = a.maker();
        return a.data;
    }
    return std::nullopt;
}

// Builds the record the client sees. It is not const because asking for the size may generate the
// content.
ChatAttachment WADemoData::chatAttachment(const Att &att)
{
    ChatAttachment c;
    c.id = att.id;
    c.messageId = att.messageId;
    c.index = att.index;
    c.direction = att.direction;
    c.kind = att.kind;
    c.mime = att.mime;
    c.name = att.name;
    // The lookup goes by id rather than through att, which may be a copy: the generated bytes are
    // then kept in the store's own entry. Missing content gives size 0.
    c.size = attachmentBytes(att.id).value_or(QByteArray()).size();
    if (att.kind == QLatin1String("image")) {
        c.width = 960;
        c.height = 720;
    }
    c.status = att.status;
    c.url = QStringLiteral("/api/v2/attachments/") + QString::number(att.id);
    if (att.kind == QLatin1String("image"))
        c.thumbUrl = c.url + QStringLiteral("?variant=thumb");
    return c;
}

// Expects the caller to hold the lock. Besides listing, it is the step that moves pending
// attachments forward.
QList<ChatAttachment> WADemoData::listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId)
{
    const QDateTime moment = now();
    // The first listing of a pending attachment only sets its due time, and a later one finishes
    // it. First listed at 10:00:00, it is due at 10:00:08: a listing at 10:00:05 still shows
    // "pending", one at 10:00:09 shows "stored".
    for (Att &a : attachmentList) {
        if (a.conv != conversationId || a.status != QLatin1String("pending"))
            continue;
        if (!a.storedAt)
            a.storedAt = moment.addSecs(8);
        else if (moment >= *a.storedAt)
            a.status = QStringLiteral("stored");
    }
    QList<Att> selected;
    // beforeMessageId is exclusive: with 40, attachments of message 39 are taken and those of
    // message 40 are not.
    for (const Att &a : std::as_const(attachmentList))
        if (a.conv == conversationId && (!beforeMessageId || a.messageId < *beforeMessageId))
            selected.append(a);
    std::stable_sort(selected.begin(), selected.end(), [](const Att &x, const Att &y) {
        return x.messageId != y.messageId ? x.messageId < y.messageId : x.index < y.index;
    });
    // The order is oldest first, so cutting from the front keeps the newest. Of 620 entries the
    // first 120 are dropped.
    if (selected.size() > 500)
        selected = selected.mid(selected.size() - 500);
    QList<ChatAttachment> out;
    for (const Att &a : std::as_const(selected))
        out.append(chatAttachment(a));
    return out;
}

std::optional<QByteArray> WADemoData::storedAttachmentData(qint64 id)
{
    const auto it = std::find_if(attachmentList.cbegin(), attachmentList.cend(), [id](const Att &a) { return a.id == id; });
    // A pending attachment has no data to give yet. This check does not move its status; only
    // listAttachments does.
    if (it == attachmentList.cend() || it->status != QLatin1String("stored"))
        return std::nullopt;
    return attachmentBytes(id);
}

// A caption that is not empty always wins. Of the fallback texts, only the one for documents shows
// the file name.
QString WADemoData::uploadMessageText(const std::optional<QString> &caption, const QString &kind, const QString &fileName)
{
    if (caption && !caption->isEmpty())
        return *caption;
    if (kind == QLatin1String("image"))
        return QStringLiteral("📷 Foto");
    if (kind == QLatin1String("audio"))
        return QStringLiteral("🎤 Audio");
    if (kind == QLatin1String("video"))
        return QStringLiteral("🎬 Vídeo");
    if (kind == QLatin1String("contact"))
        return QStringLiteral("👤 Contacto");
    return QStringLiteral("📎 ") + fileName;
}

// Reads both records back from the stored state, so a first upload and a repeated one are answered
// by the same code. The caller holds the lock, which listAttachments needs too.
QByteArray WADemoData::uploadAnswer(qint64 messageId, qint64 attachmentId, qint64 conversationId)
{
    QJsonObject message;
    for (const Msg &m : messages.value(conversationId))
        if (m.id == messageId) {
            message = messageRow(m);
            break;
        }
    QJsonObject attachment;
    for (const ChatAttachment &a : listAttachments(conversationId, std::nullopt))
        if (a.id == attachmentId) {
            attachment = a.toJson();
            break;
        }
    // What is not found is null, never an empty record.
    const auto orNull = [](const QJsonObject &o) { return o.isEmpty() ? QJsonValue() : QJsonValue(o); };
    const QJsonObject payload{{QStringLiteral("message"), orNull(message)},
                              {QStringLiteral("attachment"), orNull(attachment)}};
    // If compact gives back no bytes, the plain success answer is sent instead of an empty body.
    const QByteArray bytes = demo::compact(QJsonObject{{QStringLiteral("data"), payload}});
    return bytes.isEmpty() ? successTrueJSON() : bytes;
}

QByteArray WADemoData::uploadAttachment(qint64 conversationId, const QByteArray &data, const QString &fileName,
                                        const QString &mime, const std::optional<QString> &caption,
                                        const QString &clientRef)
{
    std::lock_guard guard(m_lock);
    // A clientRef seen before means the same upload is being repeated: nothing new is stored and
    // the client gets the records of the first one, with their present status.
    if (const auto it = uploadsByRef.constFind(clientRef); it != uploadsByRef.cend()) {
        // The first upload's answer, read from the conversation it went to.
        qint64 firstConversation = conversationId;
        for (const Att &a : std::as_const(attachmentList))
            if (a.id == it->second)
                firstConversation = a.conv;
        return uploadAnswer(it->first, it->second, firstConversation);
    }

    const QString kind = attachmentKind(mime);
    // The message shows a contact card as a document, while the attachment keeps its own kind. For
    // "text/vcard" the message type is "document", the attachment kind "contact" and the
    // conversation preview "[document]".
    const QString shownKind = kind == QLatin1String("contact") ? QStringLiteral("document") : kind;
    Msg m;
    m.id = newId();
    m.conv = conversationId;
    m.direction = QStringLiteral("outbound");
    m.sender = QStringLiteral("operator");
    m.text = uploadMessageText(caption, kind, fileName);
    m.at = now();
    m.type = shownKind;
    m.name = demoOperatorName();
    m.mediaType = mime;
    m.progressive = true;
    messages[conversationId].append(m);

    Att a;
    a.id = newId() + 8000;
    a.conv = conversationId;
    a.messageId = m.id;
    a.direction = QStringLiteral("outbound");
    a.kind = kind;
    a.mime = mime;
    a.name = fileName;
    a.data = data;
    a.status = QStringLiteral("stored");
    attachmentList.append(a);
    // Remembered only after both records are in place, since a repeat looks them up by these ids.
    uploadsByRef.insert(clientRef, {m.id, a.id});

    updateConversation(conversationId, [&](Conv &c) {
        c.lastMessage = QLatin1Char('[') + shownKind + QLatin1Char(']');
        c.lastAt = m.at;
    });
    scheduleCustomerReply(conversationId, false);
    return uploadAnswer(m.id, a.id, conversationId);
}

// ---- media files of seeded messages -----------------------------------------------------

QList<WADemoData::MediaJob> WADemoData::missingMediaFiles(qint64 conversationId) const
{
    // Only collects what may need writing, because it runs under the lock. Whether a file is
    // already right is found out later by writeMediaFiles, which reads the disk without holding
    // the lock.
    QList<MediaJob> jobs;
    for (const Msg &m : messages.value(conversationId)) {
        if (!m.mediaURL)
            continue;
        const QUrl url(*m.mediaURL);
        if (!url.isValid() || !url.isLocalFile())
            continue;
        // The parent folder must match exactly, so a file in a subfolder is left out as well.
        const QString path = url.toLocalFile();
        // Only the folder of this backend is ever written.
        if (QFileInfo(path).absolutePath() != QFileInfo(m_mediaFolder).absoluteFilePath())
            continue;
        jobs.append({path, m.mediaType.value_or(QString()), m.text});
    }
    return jobs;
}

void WADemoData::writeMediaFiles(const QList<MediaJob> &jobs)
{
    for (const MediaJob &job : jobs) {
        const auto bytes = generate(job.mediaType, job.title);
        if (!bytes)
            continue;
        // A file already there is trusted only when it holds exactly what
        // the generator makes; a truncated or foreign one is replaced.
        if (sameContent(job.path, *bytes))
            continue;
        if (!ensurePrivateFolder(QFileInfo(job.path).absolutePath()))
            continue;
        // QSaveFile writes through a symbolic link to its target. Removing the link first makes
        // the new file appear at this very path.
        if (QFileInfo(job.path).isSymLink())
            QFile::remove(job.path);
        QSaveFile file(job.path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // Set while the new file is still empty, so the content is never readable by other users.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QSaveFile replaces the target only on commit. After a short write there is no commit,
        // and a file that stood there stays as it was.
        if (file.write(*bytes) == bytes->size())
            file.commit();
    }
}
