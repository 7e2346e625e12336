// What the connection banner says for each way a panel poll fails, decided
// by the failure's kind: through the real API client against the backend
// stand-in (an answer cut short, a closed port, a certificate it does not
// trust, a stale token, an answer that is no JSON), and as a table of every
// kind. Whatever failed, the detail is a sentence followed by the notice
// that polling goes on, and a long one fills two lines at the most.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"

#include "api/APIClient.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/panel/ConnectionBanner.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"
#include "ui/views/PillButton.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kPanelRoute = QStringLiteral("/api/operator.php?action=panel");
// The leading space belongs to the notice: expected details are built by plain concatenation,
// reason first, with no separator added anywhere else.
const QString kRetrying = QStringLiteral(" Reintentando automáticamente…");
const QString kOffline = QStringLiteral("Este equipo no tiene conexión a Internet.");
// Ends in its own full stop, so it serves both as the bare message and, followed by the notice, as
// the full detail.
const QString kExpired = QStringLiteral("La sesión ha caducado: vuelve a vincular este equipo desde Ajustes.");

// One operator service on its own API client, and the banner over it.
struct Poller {
    // Builds from the bottom up: client, stored extension, service, then banner. Each later object
    // keeps a raw pointer to an earlier one, so none may be created before what it points to.
    Poller(BackendServer &server, QString baseURL, bool trusted, QString token)
    {
        APIClient::Config c;
        // Captured by value, because the client calls these closures on later requests, long after
        // the constructor's parameters are gone.
        c.token = [token] { return std::optional(token); };
        c.baseURL = [baseURL] { return baseURL; };
        c.demoActive = [] { return false; };
        if (trusted)
            c.tls = server.sslConfiguration();
        // Twice the 5 s the destructor waits: a request left hanging would show up there as a
        // failed expectation instead of ending quietly by timeout.
        c.timeout = 10s;
        api = std::make_unique<APIClient>(c);
        EXPECT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &basics.log;
        s.events = &basics.events;
        s.api = api.get();
        s.clock = &basics.clock;
        s.notices = &notices;
        s.keychain = &keychain;
        service = std::make_unique<OperatorService>(s);
        // The host is the banner's Qt parent, and the destructor still deletes the banner by hand,
        // ahead of the service it reads.
        banner = new ConnectionBanner({service.get(), nullptr, nullptr}, &host);
    }
    // The order matters: requests end first, then the banner goes while its service is still
    // alive, then the service while its client is. Deleting the banner also takes it out of the
    // host's children, so the host does not delete it a second time.
    ~Poller()
    {
        // qWaitFor keeps the event loop turning, without which no pending reply could arrive and
        // the count would never reach zero.
        EXPECT_TRUE(QTest::qWaitFor([this] { return api->requestsInFlight() == 0; }, 5000));
        delete banner;
        service.reset();
    }

    // Members are built in this order and destroyed in reverse: the notices need the clock inside
    // the basics, and the keychain needs the secret store, so neither pair may be swapped.
    ConsoleBasics basics;
    Notices notices{basics.clock};
    MemorySecretStore secrets;
    KeychainManager keychain{secrets, QDir::tempPath() + QStringLiteral("/banner-text.conf")};
    std::unique_ptr<APIClient> api;
    std::unique_ptr<OperatorService> service;
    QWidget host;
    ConnectionBanner *banner = nullptr;
};

} // namespace

// One server serves every case, while each case gets a fresh client, service and banner, so no
// state from an earlier failure can colour the next text.
TEST(ConnectionBannerText, EachRealFailureReadsAsWhatHappened)
{
    BackendServer server;
    const QString good = server.baseURL();
    const QString token = server.sim().authToken();
    struct Case {
        const char *name;
        QString baseURL;
        bool trusted;
        QString token;
        // Prepares the server's side of the failure only. Cases that fail through the address, the
        // certificate or the token leave it empty.
        std::function<void()> arrange;
        QString detail;
    };
    const Case cases[] = {
        {"answer cut short", good, true, token,
         [&] { server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::cut, 60s)); },
         QStringLiteral("El servidor cerró la conexión.") + kRetrying},
        {"nothing listening", QStringLiteral("https://127.0.0.1:%1").arg(closedLoopbackPort()), true, token, [] {},
         QStringLiteral("El servidor rechazó la conexión.") + kRetrying},
        {"untrusted certificate", good, false, token, [] {},
         QStringLiteral("No se pudo establecer una conexión segura con el servidor.") + kRetrying},
        // The poll goes on while the session is expired: it says so too.
        {"stale token", good, true, QStringLiteral("caducado"), [] {}, kExpired + kRetrying},
        // The tenant's extension 401 in a server's words is no expired session.
        {"a message naming extension 401", good, true, token,
         [&] { server.sim().forceStatus(kPanelRoute, 404, R"({"success":false,"message":"Extensión 401: sin conexión"})"); },
         QStringLiteral("El servidor respondió: Error del servidor (404): Extensión 401: sin conexión.") + kRetrying},
        // A reason without a full stop of its own gets one before the notice.
        {"an answer that is no JSON", good, true, token,
         [&] { server.sim().forceStatus(kPanelRoute, 200, "<html>Mantenimiento</html>"); },
         QStringLiteral("El servidor respondió: Error de datos: la respuesta no es JSON válido.") + kRetrying},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the poller exists, so that the very first poll already meets the failure.
        c.arrange();
        {
            // The inner scope ends the poller, and with it its last request, before the fault is
            // lifted below. Otherwise a late request could be answered normally.
            Poller poller(server, c.baseURL, c.trusted, c.token);
            QCoro::waitFor(poller.service->refresh());
            // True even though the poll failed: the flag says that a first poll has ended, not
            // that it brought any data.
            ASSERT_TRUE(poller.service->hasLoadedOnce());
            // The host window is never shown in this test, so the next check asks isHidden(), the
            // banner's own flag. isVisible() would be false whatever the banner decided.
            ASSERT_FALSE(poller.service->isOnline());
            // Nothing listed yet: the first failure shows the banner.
            EXPECT_FALSE(poller.banner->isHidden());
            EXPECT_EQ(poller.banner->detail(), c.detail);
            // A storm of the same failure keeps saying the same.
            QCoro::waitFor(poller.service->refresh());
            EXPECT_EQ(poller.banner->detail(), c.detail);
        }
        // Both kinds of fault are lifted after every case, used or not, so a case's arrange step
        // never has to undo itself.
        server.sim().setFaultSchedule({});
        server.sim().clearForcedStatus(kPanelRoute);
    }
}

// Calls the text function directly, with no server or banner. It returns the reason alone: no
// retry notice, and no full stop added to a server's words.
TEST(ConnectionBannerText, ChosenByTheFailuresKindNotItsWords)
{
    // Expected for a 200 saying "Módulo MCP apagado" and for a 403 saying "mcp off": the mention
    // of MCP counts in either case of letters and goes before the general 403 text.
    const QString mcp = QStringLiteral(
        "El control de llamadas (MCP) no está activo para esta centralita: pide al administrador que lo habilite.");
    const QString inactive =
        QStringLiteral("Tu usuario está desactivado en la centralita: pide al administrador que lo reactive.");
    // What remains for a 403 that names neither MCP nor user_inactive. The server's own word,
    // "prohibido" in the table, is dropped.
    const QString forbidden = QStringLiteral("Este equipo no tiene permiso para la consola de operadora: pide al "
                                             "administrador que active el modo operadora en su vinculación.");
    // Introduces failures that have no wording of their own here. What follows is the error's
    // description, status included where it has one.
    const QString server = QStringLiteral("El servidor respondió: ");
    // The text stands for the network layer's own message. The lookup case passes an English one
    // and still expects the offline sentence, so the code alone decides.
    const auto transport = [](QNetworkReply::NetworkError code, const char *text = "") {
        return APIError::transport(TransportError{code, QString::fromUtf8(text)});
    };
    using E = QNetworkReply::NetworkError;
    // The 404 and 500 rows are traps: their texts name 401 and a lost connection, so a choice made
    // by searching the words would give the expired or the offline sentence instead.
    const struct {
        const char *name;
        std::optional<APIError> failure;
        QString message;
    } cases[] = {
        {"no failure", std::nullopt, QStringLiteral("Comprueba la conexión a Internet.")},
        {"MCP off", APIError::serverError(200, QStringLiteral("Módulo MCP apagado")), mcp},
        {"user inactive", APIError::serverError(403, QStringLiteral("user_inactive")), inactive},
        {"403 and MCP", APIError::serverError(403, QStringLiteral("mcp off")), mcp},
        {"403", APIError::serverError(403, QStringLiteral("prohibido")), forbidden},
        {"401 status", APIError::serverError(401, std::nullopt), kExpired},
        {"unauthorized", APIError::unauthorized(), kExpired},
        {"404 naming 401", APIError::serverError(404, QStringLiteral("La extensión 401 no existe")),
         server + QStringLiteral("Error del servidor (404): La extensión 401 no existe")},
        {"500 naming a lost connection", APIError::serverError(500, QStringLiteral("Sin conexión con la base de datos")),
         server + QStringLiteral("Error del servidor (500): Sin conexión con la base de datos")},
        {"rate limited", APIError::rateLimited(), server + QStringLiteral("Demasiadas solicitudes. Espera un momento.")},
        {"no data", APIError::noData(), server + QStringLiteral("Sin datos del servidor")},
        {"cut", transport(E::RemoteHostClosedError), QStringLiteral("El servidor cerró la conexión.")},
        {"refused", transport(E::ConnectionRefusedError), QStringLiteral("El servidor rechazó la conexión.")},
        {"TLS", transport(E::SslHandshakeFailedError),
         QStringLiteral("No se pudo establecer una conexión segura con el servidor.")},
        {"timeout", transport(E::TimeoutError), QStringLiteral("El servidor no respondió a tiempo.")},
        {"no network", transport(E::TemporaryNetworkFailureError), kOffline},
        {"no name lookup", transport(E::HostNotFoundError, "Host pbx.example not found"), kOffline},
        {"network error wrapper", APIError::networkError(TransportError{E::NetworkSessionFailedError, {}}), kOffline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opview::connectionErrorMessage(c.failure), c.message);
    }
}

// The detail reads as two sentences: a reason with no closing mark of its
// own gets a full stop, one that has it keeps it, and the notice that the
// panel keeps polling follows in every case.
TEST(ConnectionBannerText, TheDetailIsASentenceAndAlwaysSaysItRetries)
{
    // The trailing space separates the prefix from the server's message. The empty-message row
    // trims it, as the notice brings its own space.
    const QString server = QStringLiteral("El servidor respondió: Error del servidor (500): ");
    // Blanks go before the ending is judged: "caída \n" becomes "caída" and then gets its stop.
    // With an empty message the detail ends in "(500):", and that colon counts as a closing mark,
    // so no stop follows it. A missing message is different: it reads "Desconocido" and gets one.
    const struct {
        const char *name;
        std::optional<APIError> failure;
        QString detail;
    } cases[] = {
        {"no failure", std::nullopt, QStringLiteral("Comprueba la conexión a Internet.") + kRetrying},
        {"expired session", APIError::unauthorized(), kExpired + kRetrying},
        {"401 status", APIError::serverError(401, std::nullopt), kExpired + kRetrying},
        {"no closing mark", APIError::decodingError(DecodingError{{}, QStringLiteral("la respuesta no es JSON válido")}),
         QStringLiteral("El servidor respondió: Error de datos: la respuesta no es JSON válido.") + kRetrying},
        {"trailing blanks", APIError::serverError(500, QStringLiteral("Base de datos caída \n")),
         server + QStringLiteral("Base de datos caída.") + kRetrying},
        {"own full stop", APIError::serverError(500, QStringLiteral("Base de datos caída.")),
         server + QStringLiteral("Base de datos caída.") + kRetrying},
        {"own ellipsis", APIError::serverError(500, QStringLiteral("Reiniciando…")),
         server + QStringLiteral("Reiniciando…") + kRetrying},
        {"own exclamation", APIError::serverError(500, QStringLiteral("¡Mantenimiento!")),
         server + QStringLiteral("¡Mantenimiento!") + kRetrying},
        {"own question", APIError::serverError(500, QStringLiteral("¿Token revocado?")),
         server + QStringLiteral("¿Token revocado?") + kRetrying},
        {"an empty message", APIError::serverError(500, QString()), server.trimmed() + kRetrying},
        {"no message of its own", APIError::serverError(503, std::nullopt),
         QStringLiteral("El servidor respondió: Error del servidor (503): Desconocido.") + kRetrying},
        {"timeout", APIError::transport(TransportError{QNetworkReply::TimeoutError, {}}),
         QStringLiteral("El servidor no respondió a tiempo.") + kRetrying},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opview::connectionBannerDetail(c.failure), c.detail);
    }
}

// A server's long reason fills the banner's two lines: narrow, the second
// ends in "…" and the whole detail is the tooltip; wide enough, it reads
// whole, on one line or two, with no tooltip to repeat it.
TEST(ConnectionBannerText, ALongReasonTakesUpToTwoLinesThenEndsInAnEllipsisWithTheWholeInItsTooltip)
{
    BackendServer server;
    const QString reason = QStringLiteral(
        "La centralita devolvió una página de mantenimiento del proveedor en lugar de la lista de extensiones "
        "y de colas que esperaba la consola");
    // The reason is pasted into the JSON unescaped, so it must stay free of quotes and
    // backslashes.
    server.sim().forceStatus(kPanelRoute, 500, QStringLiteral(R"({"success":false,"message":"%1"})").arg(reason).toUtf8());
    // Declared after the server, so it is destroyed first and its wait for open requests still has
    // a server to answer them.
    Poller poller(server, server.baseURL(), true, server.sim().authToken());
    QWidget &host = poller.host;
    host.setAutoFillBackground(true);
    auto *v = new QVBoxLayout(&host);
    // Without margins the host's width is the banner's width, which is what the cases below set.
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(poller.banner);
    QCoro::waitFor(poller.service->refresh());
    ASSERT_TRUE(poller.banner->status().show);
    // The reason has no closing mark, so the full stop here is the one the banner adds.
    const QString detail = QStringLiteral("El servidor respondió: Error del servidor (500): ") + reason + QStringLiteral(".")
        + kRetrying;
    ASSERT_EQ(poller.banner->detail(), detail);
    // The label is found by its whole text. The pointer is then kept to pick out its drawn lines,
    // which may be shorter than that text.
    QLabel *line = nullptr;
    for (QLabel *l : host.findChildren<QLabel *>())
        if (l->text() == detail)
            line = l;
    ASSERT_NE(line, nullptr);
    const auto detailLines = [&] {
        QStringList lines;
        for (const pictures::DrawnText &t : pictures::drawnTexts(host))
            if (t.widget == line)
                lines.append(t.text);
        return lines;
    };
    // The panel at its narrowest, at the default window and maximised.
    const struct {
        int width;
        qsizetype lines;
        bool cut;
    } cases[] = {{660, 2, true}, {1100, 2, false}, {1920, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The height is asked for at the new width, since a detail on two lines needs more room
        // than the same one on a single line.
        host.resize(c.width, host.heightForWidth(c.width));
        host.show();
        QCoreApplication::processEvents();
        const QStringList lines = detailLines();
        // Must stop here on a mismatch: first() and last() below need a list that is not empty.
        // The joined text shows where the lines broke.
        ASSERT_EQ(lines.size(), c.lines) << lines.join(u'|').toStdString();
        EXPECT_TRUE(detail.startsWith(lines.first()));
        if (c.cut) {
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
            // The detail itself ends in "…", so the check above would also pass on an uncut line.
            // An uncut last line would be the tail of the detail, and this rules it out.
            EXPECT_FALSE(detail.endsWith(lines.last()));
            EXPECT_EQ(line->toolTip(), detail);
            // The detail is named as the one text allowed not to fit, so a clipped title or button
            // still fails.
            EXPECT_TRUE(pictures::textsFit(host, {}, {detail})) << "cut on purpose, nothing else";
        } else {
            EXPECT_TRUE(pictures::showsText(host, detail));
            EXPECT_TRUE(line->toolTip().isEmpty());
        }
        // Title and button must read whole at every width: only the detail may give way.
        EXPECT_TRUE(pictures::showsText(host, poller.banner->title()));
        EXPECT_TRUE(pictures::showsText(host, poller.banner->retryButton()->text()));
        pictures::keep(host, QStringLiteral("operator"), QStringLiteral("panel-banner-long-reason-%1").arg(c.width));
    }
}
