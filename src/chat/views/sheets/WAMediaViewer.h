#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/ConversationMessage.h"

#include <QDialog>
#include <QImage>
#include <QUrl>

#include <functional>
#include <optional>

class PillButton;
class QAbstractButton;
class QLabel;
class SheetHeader;
class QStackedWidget;
class WARemoteImage;

// The photo viewer sheet of one image message.
//
// The picture comes from the message's own bytes (a photo sent from here),
// from a file in the chat's private folder, or from its https address
// through the shared loader; nothing else is read. Local pictures are read
// and decoded off the UI thread, at most 16 MiB of them. "Abrir" hands the
// desktop only the https address or such a private picture.
class WAMediaViewer final : public QDialog {
    Q_OBJECT

public:
    enum class Shown { loading, localImage, remote, unavailable };
    Q_ENUM(Shown)

    static constexpr qint64 maxLocalBytes = 16 * 1024 * 1024;
    static constexpr int maxEdge = 4096;

    WAMediaViewer(const ConversationMessage &message, const WAChatScreenServices &services,
                  QWidget *parent = nullptr);

    Shown shown() const { return m_shown; }
    // The decoded local picture; null while loading or when there is none.
    const QImage &localImage() const { return m_local; }
    // What "Abrir" would hand to the desktop; none: no "Abrir".
    std::optional<QUrl> openableURL() const;
    // The https address shown through the loader; none: no remote picture.
    const std::optional<QUrl> &remoteURL() const { return m_remote; }
    WARemoteImage *remoteImage() const { return m_remoteView; }

    // The actions, as the buttons run them.
    bool openExternally();
    void copy();

    // Who opens addresses on the desktop (tests watch it); by default the desktop's.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

    PillButton *openButton() const { return m_open; }
    PillButton *copyButton() const { return m_copy; }
    QAbstractButton *closeButton() const { return m_close; }
    SheetHeader *header() const { return m_header; }
    // "Hoy · 09:41".
    QString timeLine() const;

    // A file of the chat's private folder that may be a picture.
    static bool isPrivatePictureURL(const QUrl &url);

Q_SIGNALS:
    void shownChanged();
    // "Abrir" found nothing on the desktop to take the photo; the viewer says so.
    void openFailed(const QUrl &url);

private:
    void startLocal();
    void localDone(const QImage &image);
    void display(Shown shown);
    QWidget *messageView(const QString &symbol, const QString &text, QWidget *parent) const;

    ConversationMessage m_message;
    WAChatScreenServices m_services;
    std::optional<QUrl> m_remote;
    // A private file the message names, before it was read.
    std::optional<QUrl> m_localFile;
    QImage m_local;
    Shown m_shown = Shown::loading;
    std::function<bool(const QUrl &)> m_opener;
    QStackedWidget *m_area;
    QWidget *m_imagePage;
    QWidget *m_loadingPage;
    WARemoteImage *m_remoteView = nullptr;
    QLabel *m_openFailed;
    PillButton *m_open;
    PillButton *m_copy;
    SheetHeader *m_header;
    QAbstractButton *m_close;
};
