/*
 * Takes a message's media or attachment from a click to the chat's viewer, an outside application
 * or a saved copy, and takes in what is dropped on the list. An attachment is downloaded first;
 * media of the message itself comes from its address or from its bytes, written to a private file.
 * Files for the desktop pass through handOff, whose verdict leads to opening, saving or refusing.
 * Slow steps continue in callbacks that run only while the list lives, and fileActionFinished
 * marks the end of a file action that went through a download or a hand-off.
 */
#include "chat/views/messages/WAMessageList.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"
#include "chat/WATempFiles.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/views/messages/WAFileOpening.h"
#include "chat/views/messages/WAMessageListModel.h"
#include "chat/views/messages/WAMessageListView.h"
#include "platform/BackgroundJobs.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

// Files the list hands out (opened by the desktop only when their kind is
// safe to view, else offered as a copy) and files dropped on it. Reading
// and writing them runs on the background jobs: a copy of a large file must
// not hold the window.

namespace {

// Passes any URL, even a web one, because a drag is only judged roughly; dropEvent later keeps
// just the local files.
bool acceptable(const QMimeData *mime)
{
    return mime && (mime->hasUrls() || mime->hasImage());
}

// Since done is skipped once the owner is gone, the callbacks given here use the list without
// testing it first.
QCoro::Task<> downloadTask(QPointer<QObject> owner, ChatAttachmentsService *service, ChatAttachment attachment,
                           std::function<void(AttachmentResult<QString>)> done)
{
    auto result = co_await service->download(attachment);
    if (!owner)
        co_return;
    done(std::move(result));
}

// Decides between the chat's viewer and the desktop: "image" and "sticker" go to the viewer, other
// kinds to handOff.
bool isPictureKind(const QString &kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("sticker");
}

// The job's result reaches the list on its thread, unless the list is gone
// by then; the job itself always runs to the end, so no file is left half
// written.
template <typename T>
QCoro::Task<> afterJob(QPointer<WAMessageList> list, QFuture<T> job, std::function<void(T)> done)
{
    T result = co_await std::move(job);
    if (list)
        done(std::move(result));
}

// The path written, or empty.
QString writePrivateFile(const QByteArray &bytes, const QString &name)
{
    const QString folder = wa::privateFolder(QStringLiteral("wa-files"));
    if (folder.isEmpty())
        return {};
    QSaveFile file(QDir(folder).filePath(name));
    // A short write counts as a failure too. Without the commit, QSaveFile throws its temporary
    // file away and nothing appears under the name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {};
    applyQuarantine(file.fileName());
    return file.fileName();
}

// Why the copy failed; empty when it is whole. Written whole or not at all:
// a cut-off copy never replaces what was there.
QString copyWhole(const QString &path, const QString &target)
{
    QFile source(path);
    QSaveFile copy(target);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    if (!copy.open(QIODevice::WriteOnly))
        return copy.errorString();
    // Read in pieces of 1 MiB so that a large file is not held in memory whole: 2.5 MiB takes
    // three reads. An empty source skips the loop and still commits an empty copy.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // Nothing read before the end of the file means a read error. Returning here leaves the
        // copy uncommitted, so the target stays as it was.
        if (chunk.isEmpty())
            return source.errorString();
        if (copy.write(chunk) != chunk.size())
            return copy.errorString();
    }
    if (!copy.commit())
        return copy.errorString();
    applyQuarantine(target);
    return {};
}

} // namespace

// ---- opening and saving ----

void WAMessageList::openMedia(const ConversationMessage &message)
{
    if (message.messageType == ConversationMessageType::image) {
        Q_EMIT imageOpened(message);
        return;
    }
    if (const auto url = directURL(message)) {
        const QUrl address = *url;
        // An address that is not a local file is judged at once, since only the check of a local
        // one reads from disk.
        if (!address.isLocalFile()) {
            openAddress(address, wa::mayOpenMediaAddress(address));
            return;
        }
        // Whether one of our files may go to the desktop is read from the file.
        afterJob<bool>(this, QtConcurrent::run(&background::jobs(), [address] { return wa::mayOpenMediaAddress(address); }),
                       [this, address](bool may) { openAddress(address, may); });
        return;
    }
    if (message.localMediaData) {
        // Only the part after the last slash is kept, so "a/b/nota.pdf" gives "nota.pdf". With no
        // name left, the current time in seconds makes one, such as "archivo-1700000000".
        const QString given = message.localFileName.value_or(QString()).section(QLatin1Char('/'), -1);
        const QString name = given.isEmpty()
            ? QStringLiteral("archivo-")
                + QString::number(required(m_services.clock, "WAMessageList: clock").now().toSecsSinceEpoch())
            : sanitizedFileName(given, QStringLiteral("bin"));
        afterJob<QString>(this, QtConcurrent::run(&background::jobs(), writePrivateFile, *message.localMediaData, name),
                          [this, name](const QString &path) {
                              // There is no attachment id on this path, so a later failure is
                              // reported in words instead of being shown on an attachment.
                              if (!path.isEmpty())
                                  handOff(path, std::nullopt);
                              else
                                  m_vm.reportFailure(QStringLiteral("No se pudo abrir «%1»").arg(name),
                                                     QStringLiteral("no se pudo escribir la copia privada de «%1»")
                                                         .arg(name));
                          });
    }
}

// Acts on a verdict already reached by the caller. A refused address never gets to
// m_openExternally, and a successful opening reports nothing.
void WAMessageList::openAddress(const QUrl &url, bool mayOpen)
{
    if (!mayOpen) {
        m_vm.reportFailure(QStringLiteral("Este archivo no se puede abrir desde aquí"),
                           QStringLiteral("no se abrió la dirección ") + url.toDisplayString()
                               + QStringLiteral(": no es https ni un archivo propio"));
    } else if (!m_openExternally(url)) {
        m_vm.reportFailure(QStringLiteral("Ninguna aplicación de este equipo abre este archivo"),
                           QStringLiteral("ninguna aplicación abrió ") + url.toDisplayString());
    }
}

// Gets the verdict on a background job and acts on it back on the list's thread. The attachment id
// travels along so that an error can be shown on the right cell.
void WAMessageList::handOff(const QString &path, std::optional<qint64> attachmentId)
{
    // The rule reads the file's first bytes.
    afterJob<wa::FileHandOff>(this, QtConcurrent::run(&background::jobs(), [path] { return wa::fileHandOff(path); }),
                              [this, path, attachmentId](wa::FileHandOff how) { handOffAs(how, path, attachmentId); });
}

// Each verdict ends in fileActionFinished, either emitted here or later by offerCopy or saveCopy,
// so it must not be emitted before calling those two.
void WAMessageList::handOffAs(wa::FileHandOff how, const QString &path, std::optional<qint64> attachmentId)
{
    switch (how) {
    case wa::FileHandOff::open:
        if (m_openExternally(QUrl::fromLocalFile(path))) {
            Q_EMIT fileActionFinished();
        } else {
            // Nothing on this computer shows it: a copy is what is left.
            m_vm.reportFailure(std::nullopt, QStringLiteral("ninguna aplicación de este equipo abre «")
                                                 + QFileInfo(path).fileName() + QStringLiteral("»"));
            offerCopy(path, attachmentId);
        }
        break;
    case wa::FileHandOff::save:
        saveCopy(path, attachmentId);
        break;
    case wa::FileHandOff::refuse:
        // With an attachment the error is kept under its id and the first argument of
        // reportFailure stays empty; without one, that argument carries the text.
        if (attachmentId)
            setOpenError(*attachmentId, QStringLiteral("No se pudo abrir"));
        m_vm.reportFailure(attachmentId ? std::nullopt : std::optional(QStringLiteral("No se pudo abrir")),
                           QStringLiteral("no se abrió «") + QFileInfo(path).fileName()
                               + QStringLiteral("»: no está en la carpeta privada del chat"));
        Q_EMIT fileActionFinished();
        break;
    }
}

QMessageBox *WAMessageList::copyOffer() const
{
    return m_copyOffer;
}

// Shows the offer without blocking; the answer arrives through the box's finished signal. Any way
// of closing it other than the save button counts as declining.
void WAMessageList::offerCopy(const QString &path, std::optional<qint64> attachmentId)
{
    const QString name = QFileInfo(path).fileName();
    // An earlier offer is rejected before the new one is made, so two are not open together. No
    // button was clicked in it, so its handler ends that action without saving.
    if (m_copyOffer)
        m_copyOffer->done(QDialog::Rejected);
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Information);
    // Plain text keeps a file name that contains markup from being rendered as such.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("No se puede abrir"));
    box->setText(QStringLiteral("Ninguna aplicación de este equipo abre «") + name + QStringLiteral("»."));
    box->setInformativeText(QStringLiteral("Guarda una copia para abrirla con otro programa o en otro equipo."));
    QPushButton *save = box->addButton(QStringLiteral("Guardar…"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    QPointer<WAMessageList> self(this);
    connect(box, &QDialog::finished, this, [self, box, save, path, attachmentId] {
        // The copy is chosen once the offer has gone from the screen.
        const bool chosen = box->clickedButton() == save;
        QTimer::singleShot(0, self.data(), [self, chosen, path, attachmentId] {
            if (!self)
                return;
            if (chosen)
                self->saveCopy(path, attachmentId);
            else
                Q_EMIT self->fileActionFinished();
        });
    });
    m_copyOffer = box;
    box->open();
}

// An empty target means no place was chosen, which ends the action without an error. Otherwise the
// copy runs as a background job, and its callback emits fileActionFinished whether it worked or
// not.
void WAMessageList::saveCopy(const QString &path, std::optional<qint64> attachmentId)
{
    const QString target = m_chooseSavePath(QFileInfo(path).fileName());
    if (target.isEmpty()) {
        Q_EMIT fileActionFinished();
        return;
    }
    afterJob<QString>(this, QtConcurrent::run(&background::jobs(), copyWhole, path, target),
                      [this, path, target, attachmentId](const QString &error) {
                          if (!error.isEmpty()) {
                              if (attachmentId)
                                  setOpenError(*attachmentId, QStringLiteral("No se pudo guardar"));
                              m_vm.reportFailure(attachmentId ? std::nullopt
                                                              : std::optional(QStringLiteral("No se pudo guardar")),
                                                 QStringLiteral("no se pudo guardar «") + QFileInfo(path).fileName()
                                                     + QStringLiteral("» en ") + target + QStringLiteral(": ")
                                                     + error);
                          }
                          m_view->viewport()->update();
                          Q_EMIT fileActionFinished();
                      });
}

// Downloads the attachment and passes it on by kind. Only a stored attachment opens, and only one
// at a time: m_openingId is set for the length of the download and turns further calls away.
void WAMessageList::openAttachment(const QString &rowId, int attachment)
{
    const WAMessageRow *row = rowById(rowId);
    if (!row || attachment < 0 || attachment >= row->item.attachments.size())
        return;
    // Copied because the rows can be replaced while the download runs; the callback holds copies
    // of the message and the caption as well.
    const ChatAttachment a = row->item.attachments.at(attachment);
    const ConversationMessage &m = row->item.message;
    if (a.status != QLatin1String("stored") || m_openingId)
        return;
    // Pictures open in the chat's own viewer; the desktop may have none.
    const std::optional<QString> caption = WABubbleRow::caption(row->item, false);
    // An outgoing picture whose bytes are at hand goes straight to the viewer, with no download
    // and without setting m_openingId.
    if (m.localMediaData && isPictureKind(a.kind) && m.isOutgoing()) {
        ConversationMessage shown = m;
        shown.messageType = ConversationMessageType::image;
        shown.content = caption;
        Q_EMIT imageOpened(shown);
        return;
    }
    if (!m_services.attachments)
        return;
    m_openingId = a.id;
    // An error left by an earlier attempt is cleared before the repaint, so the cell shows only
    // the opening state.
    clearOpenError(a.id);
    m_view->viewport()->update();
    QPointer<WAMessageList> self(this);
    const auto opened = [self, a, m, caption](AttachmentResult<QString> result) {
        // Released before the outcome is handled, so another attachment can be opened while this
        // file is still being handed off.
        self->m_openingId.reset();
        if (result && isPictureKind(a.kind)) {
            ConversationMessage shown = m;
            shown.messageType = ConversationMessageType::image;
            // The bytes are removed from the copy so that its picture is the downloaded file
            // alone.
            shown.localMediaData.reset();
            shown.mediaURL = QUrl::fromLocalFile(*result).toString();
            shown.content = caption;
            Q_EMIT self->imageOpened(shown);
            Q_EMIT self->fileActionFinished();
        } else if (result) {
            self->handOff(*result, a.id);
        } else if (!result.error().isCancellation()) {
            // A cancelled download leaves no error on the cell, but it still ends the action
            // below.
            self->setOpenError(a.id, result.error().message.isEmpty() ? QStringLiteral("No se pudo abrir")
                                                                      : result.error().message);
        }
        self->m_view->viewport()->update();
        // Only failures are finished here: a picture has already emitted the signal above, and
        // handOff emits it once its own work is done.
        if (!result)
            Q_EMIT self->fileActionFinished();
    };
    downloadTask(QPointer<QObject>(this), m_services.attachments, a, opened);
}

// Downloads and goes straight to saveCopy, without the verdict that handOff asks for, as nothing
// is opened. It leaves m_openingId alone, so it neither waits for an opening nor blocks one.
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

// Local files come first, and image data is used only when there are none. Two local files and a
// web link give filesDropped with the two files; a web link alone is ignored unless the drop also
// carries an image.
void WAMessageList::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    const QMimeData *mime = event->mimeData();
    // The highlight is cleared before this test, so a refused drop does not leave it on.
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
        // An image that is null or cannot be encoded as PNG is not sent, and the drop is then
        // ignored.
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
