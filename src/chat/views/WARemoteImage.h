#pragma once

#include "ui/RemoteImages.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A picture shown by address, as one of three views the caller builds: its
// placeholder while loading, the picture once decoded, its failure view when
// loading failed. Remote addresses go through the shared loader, https only;
// a file address is read only inside the chat's private temporary folder,
// where demo media and our own files live. Loading starts when the view is
// shown and again when the address changes; an answer for an older address
// is never shown.
class WARemoteImage final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { loading, loaded, failed };
    Q_ENUM(State)
    // Kept for the content builder, which sizes the picture; nothing is scaled here.
    enum class ContentMode { fit, fill };

    // Each builder makes a new view, owned by this one; a missing one shows nothing.
    struct Views {
        std::function<QWidget *()> placeholder;
        std::function<QWidget *()> failure;
        std::function<QWidget *(const QImage &)> content;
    };

    WARemoteImage(RemoteImages &loader, Views views, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    // A different address loads at once while shown, else when shown.
    void setUrl(const QUrl &url);
    // Loads the current address again, as when the view is shown anew.
    void reload();

    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }

    State state() const { return m_state; }
    // The decoded picture while loaded; null otherwise.
    const QImage &image() const { return m_image; }

    // The view shown for the state now.
    QWidget *shownView() const { return m_shown; }

    // A file address inside the chat's private temporary folder.
    static bool isPrivateFileURL(const QUrl &url);

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setState(State state, QImage image = {});
    void showState();

    RemoteImages &m_loader;
    Views m_views;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
    QUrl m_url;
    ContentMode m_contentMode = ContentMode::fit;
    State m_state = State::loading;
    QImage m_image;
    quint64 m_generation = 0;
};
