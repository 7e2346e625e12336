#pragma once

#include "LoadProfile.h"
#include "SimulatedExtension.h"
#include "api/APIEndpoint.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>
#include <optional>

// A stand-in for the tenant's backend: the provisioning endpoint
// "/api/provision-code.php" (request_code, poll_code, sync_config,
// refresh_token), the REST API under "/api" in the reply envelope (the
// business modules' reads from a back office of their own), and the
// attachment API under "/api/v2/", with the bearer token checked. Listens on
// 127.0.0.1 only. Test hooks change its state directly; a person can activate
// a code with GET /sim/activate?code=….
class Clock;
class QHttpServerResponder;

class BackendSim final : public QAbstractHttpServer {
    Q_OBJECT

public:
    struct RecordedRequest {
        QByteArray method;
        QString route;          // see routeKey()
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };

    // What a REST route answers when no fixed reply is set; nothing falls
    // back to the empty success.
    using RestHandler = std::function<std::optional<Reply>(const RecordedRequest &)>;

    explicit BackendSim(QObject *parent = nullptr);
    ~BackendSim() override;

    // Listens on 127.0.0.1 (port 0: a free one); false when that fails.
    bool start(const QSslCertificate &certificate, const QSslKey &key, quint16 port = 0);
    // Plain HTTP, for checking that nothing secret is ever sent without TLS.
    bool startPlain(quint16 port = 0);
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", the value the app stores as the provisioned server.
    QString host() const;

    // "/api/operator.php?action=panel" -> "/api/operator.php?action=panel";
    // "/api/calls/7" -> "/api/calls/7": the path plus the action, nothing else.
    static QString routeKey(const QUrl &url);
    // The endpoint case a REST request stands for, with its arguments.
    static std::optional<APIEndpoint> endpointFor(const QByteArray &method, const QUrl &url);

    // ---- tokens and device ----
    void setTokens(const QString &authToken, const QString &refreshToken);
    QString authToken() const { return m_authToken; }
    QString refreshToken() const { return m_refreshToken; }
    // Makes new tokens; the old ones stop working.
    void rotateTokens();
    // Whether refresh_token hands out a new refresh token as well.
    void setRotateRefreshToken(bool rotate) { m_rotateRefresh = rotate; }
    void revokeDevice(bool revoked = true) { m_revoked = revoked; }
    void setUserDisabled(bool disabled) { m_userDisabled = disabled; }

    // ---- pairing codes ----
    // The code most recently issued by request_code; empty when none.
    QString lastCode() const { return m_lastCode; }
    bool activateCode(const QString &code = {});
    bool cancelCode(const QString &code = {});
    bool expireCode(const QString &code = {});
    void setCodeLifetime(int seconds) { m_codeLifetime = seconds; }

    // Members of the activated and sync replies (defaults describe a test
    // tenant served by this process).
    void setUser(const QJsonObject &user) { m_user = user; }
    void setSip(const QJsonObject &sip) { m_sip = sip; }
    const QJsonObject &sip() const { return m_sip; }
    void setServer(const QJsonObject &server) { m_server = server; }
    void setTenant(const QJsonObject &tenant) { m_tenant = tenant; }
    void setAppModule(const std::optional<QString> &module) { m_appModule = module; }
    void setOperatorEnabled(bool enabled) { m_operatorEnabled = enabled; }

    // ---- REST replies and faults ----
    void setReply(const QString &route, const Reply &reply);
    void clearReply(const QString &route);
    void setRestHandler(RestHandler handler) { m_restHandler = std::move(handler); }
    // The next `times` requests of the route (or every route: "*") get this
    // status and body whatever else is set; times < 0: until cleared.
    void forceStatus(const QString &route, int status, const QByteArray &body = {}, int times = -1);
    void clearForcedStatus(const QString &route);
    // The next `times` requests of the route are answered as usual, but the
    // answer is held back until releaseHeld() (never, for a client that
    // times out first): slow and out-of-order replies on demand.
    void holdReplies(const QString &route, int times = 1) { m_holds[route] = times; }
    int heldCount() const { return int(m_held.size()); }
    // Sends the held answers, oldest first.
    void releaseHeld();
    // Requests of the route are recorded and never answered: only the
    // client's time-out ends them.
    void stallRoute(const QString &route, bool stall = true);

    // ---- a large tenant and scheduled faults ----
    // The clock of the load profile, late answers and the fault schedule;
    // not owned, null: the system clock.
    void setClock(Clock *clock) { m_clock = clock; }
    // The operator panel is answered from this tenant, moved on to the
    // clock's time at each request; null: from the simulated PBX.
    void setLoadProfile(std::unique_ptr<LoadProfile> profile);
    LoadProfile *loadProfile() const { return m_load.get(); }

    enum class Fault {
        refused,      // 500 with an error body
        late,         // the usual answer, `lateBy` later
        cut,          // the usual head, half the body, then the connection closes
        malformed,    // 200 with a body that is not JSON
        outage,       // every request (but /sim/) loses its connection unanswered
        unauthorized, // the auth token is replaced when the window opens; the refresh token stays good
        trickle,      // the usual head, then the body `trickleBytes` at a time, one piece every `trickleEvery`
    };
    // From `at` for `length` after the schedule starts (each cycle), `share`
    // of the REST requests (provisioning aside) get `fault`.
    struct FaultWindow {
        std::chrono::milliseconds at{0};
        std::chrono::milliseconds length{0};
        Fault fault = Fault::refused;
        double share = 1.0;
    };
    struct FaultSchedule {
        std::vector<FaultWindow> windows;
        std::chrono::milliseconds cycle{0}; // 0: the windows run once
        std::chrono::milliseconds lateBy{4000};
        // 16 bytes a second: never silent long enough for an idle time-out.
        int trickleBytes = 16;
        std::chrono::milliseconds trickleEvery{1000};
        quint64 seed = 1;
        // One window starting now.
        static FaultSchedule only(Fault fault, std::chrono::milliseconds length, double share = 1.0);
        // The soak's cycle of two minutes: each fault once, the outage 30 s.
        static FaultSchedule soak();
    };
    // Starts the schedule at the clock's now; an empty one ends the faults.
    void setFaultSchedule(FaultSchedule schedule);
    // Requests that got each fault (an unauthorized window counts once).
    int faultCount(Fault fault) const { return m_faultCounts.value(int(fault)); }
    // Late answers not sent yet.
    int lateInFlight() const { return m_lateInFlight; }
    // A new auth token; the refresh token keeps working.
    void expireAuthToken();
    // Off: requests are counted but not kept (a stand-in left running for hours).
    void setRecordRequests(bool record) { m_recordRequests = record; }

    // ---- attachment API ("/api/v2/"), answered from the simulated inbox ----
    // Offered (the default), every v2 answer carries the header "X-ZQ-API";
    // not offered, v2 paths answer 404 without it, as an older server does.
    void setAttachmentsOffered(bool offered) { m_attachmentsOffered = offered; }
    // How many attachments one listing page holds: the newest of those asked for.
    void setAttachmentPageSize(int size) { m_attachmentPageSize = size; }
    // Uploads whose file is larger are refused with 413.
    void setUploadLimit(qint64 bytes) { m_uploadLimit = bytes; }
    // A multipart upload as the server read it.
    struct ReceivedUpload {
        QMap<QString, QString> fields;
        QString fileName;
        QString fileType;
        QByteArray fileBytes;
    };
    const QList<ReceivedUpload> &uploads() const { return m_uploads; }
    // The chat's multipart uploads to "upload_media" as the server read them
    // (the raw bodies stay in requests()); answered by the simulated inbox.
    const QList<ReceivedUpload> &mediaUploads() const { return m_mediaUploads; }

    // ---- the own extension behind the PBX bridge ----
    // Answers the bridge and the extension-settings requests (demo mode has
    // no answer for them); starts from its seed.
    SimulatedExtension &extension() { return m_extension; }

    // ---- observation ----
    int requestCount(const QString &route) const { return m_counts.value(route); }
    int totalRequests() const { return m_total; }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRecords();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Code {
        QString code;
        QString secret;
        QString status;
        qint64 expiresAtSecs = 0;
    };
    struct Forced {
        int status;
        QByteArray body;
        int remaining;
    };

    Reply answer(const RecordedRequest &request);
    Clock &clock() const;
    // The fault the schedule gives this request, if any.
    std::optional<Fault> scheduledFault(const RecordedRequest &request);
    Reply stats() const;
    static void writeReply(QHttpServerResponder &responder, const Reply &reply);
    // Sends the body from `sent` on, one piece now and the rest later.
    void trickle(QPointer<QTcpSocket> socket, std::shared_ptr<QHttpServerResponder> responder, QByteArray body,
                 qsizetype sent);
    Reply provisioning(const RecordedRequest &request);
    Reply requestCode(const RecordedRequest &request);
    Reply pollCode(const RecordedRequest &request);
    Reply syncConfig(const RecordedRequest &request);
    Reply refresh(const RecordedRequest &request);
    Reply rest(const RecordedRequest &request);
    // The business modules' reads; nothing for their writes and every other case.
    static std::optional<Reply> businessModule(const APIEndpoint &endpoint);
    Reply attachments(const RecordedRequest &request);
    Reply attachmentList(qint64 conversationId, const RecordedRequest &request);
    Reply attachmentUpload(qint64 conversationId, const RecordedRequest &request);
    Reply mediaUpload(const APIEndpoint &endpoint, const RecordedRequest &request);
    static Reply attachmentFile(qint64 id, bool thumbnail);
    Code *findCode(const QString &code);
    bool bearerMatches(const RecordedRequest &request) const;
    QJsonObject serverObject() const;

    quint16 m_port = 0;
    QString m_authToken;
    QString m_refreshToken;
    bool m_rotateRefresh = true;
    bool m_revoked = false;
    bool m_userDisabled = false;
    int m_codeLifetime = 600;
    QString m_lastCode;
    QList<Code> m_codes;
    QJsonObject m_user;
    QJsonObject m_sip;
    QJsonObject m_server;
    QJsonObject m_tenant;
    std::optional<QString> m_appModule;
    bool m_operatorEnabled = true;
    QHash<QString, Reply> m_replies;
    QHash<QString, Forced> m_forced;
    QHash<QString, int> m_holds;
    struct Held {
        QPointer<QTcpSocket> socket; // gone when the client gave up
        std::unique_ptr<QHttpServerResponder> responder;
        Reply reply;
    };
    std::vector<Held> m_held;
    RestHandler m_restHandler;
    QSet<QString> m_stalled;
    bool m_attachmentsOffered = true;
    int m_attachmentPageSize = 50;
    qint64 m_uploadLimit = 16 * 1024 * 1024;
    QList<ReceivedUpload> m_uploads;
    QList<ReceivedUpload> m_mediaUploads;
    QHash<QString, int> m_counts;
    QList<RecordedRequest> m_requests;
    int m_total = 0;
    bool m_recordRequests = true;
    Clock *m_clock = nullptr;
    std::unique_ptr<LoadProfile> m_load;
    SimulatedExtension m_extension;
    FaultSchedule m_faults;
    QDateTime m_faultsStart;
    qint64 m_faultsCheckedMs = -1;
    std::mt19937_64 m_faultRandom;
    QHash<int, int> m_faultCounts;
    int m_lateInFlight = 0;
};
