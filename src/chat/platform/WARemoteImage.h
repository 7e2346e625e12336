#pragma once

#include "ui/RemoteImages.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>

// What a picture shown by address is at any moment: loading (the caller's
// placeholder), loaded (the picture) or failed (the caller's failure view).
// Remote addresses go through the shared loader, https only; a file address
// is read only inside the chat's private temporary folder, where demo media
// and our own files live. A new address or being shown again starts a new
// load; an answer for an older address is never shown.
class WARemoteImage final : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { loading, loaded, failed };
    Q_ENUM(State)
    // Kept for whoever draws the picture; nothing is scaled here.
    enum class ContentMode { fit, fill };

    explicit WARemoteImage(RemoteImages &loader, QObject *parent = nullptr);

    QUrl url() const { return m_url; }
    // Starts loading when the address differs from the current one.
    void setUrl(const QUrl &url);
    // Loads the current address again, as when the view is shown anew.
    void reload();

    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }

    State state() const { return m_state; }
    // The decoded picture while loaded; null otherwise.
    const QImage &image() const { return m_image; }

    // A file address inside the chat's private temporary folder.
    static bool isPrivateFileURL(const QUrl &url);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state, QImage image = {});

    RemoteImages &m_loader;
    QUrl m_url;
    ContentMode m_contentMode = ContentMode::fit;
    State m_state = State::loading;
    QImage m_image;
    quint64 m_generation = 0;
};

// The one place the chat screens take a remote resource without any cache
// (the voice-note player's remote audio): https only, at most
// `remoteDataLimit` bytes, an answer outside 200-299 counts as failed.
inline constexpr qint64 remoteDataLimit = 20 * 1024 * 1024;
[[nodiscard]] QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetchRemoteData(RemoteImages &loader, QUrl url);
