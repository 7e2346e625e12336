#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// Pictures fetched by address (avatars), kept for the run. A failed fetch is
// remembered as a null image so a broken address is not asked again and
// again. Main thread only.
class RemoteImages final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 5 * 1024 * 1024;
    static constexpr int maxEdge = 1024;

    static RemoteImages &shared();
    explicit RemoteImages(QNetworkAccessManager &network, QObject *parent = nullptr);

    // Only http and https addresses with a host are fetched.
    static bool isLoadable(const QUrl &url);
    // Calls `done` with the picture, or a null image when it cannot be had;
    // never calls back once `context` is gone.
    void load(const QUrl &url, QObject *context, std::function<void(const QImage &)> done);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage &)> done;
    };
    void finish(const QUrl &url, QNetworkReply *reply);

    QNetworkAccessManager &m_network;
    QHash<QUrl, QImage> m_cache;
    QHash<QUrl, std::vector<Waiter>> m_waiting;
};
