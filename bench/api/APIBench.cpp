// Reply handling and client overhead of the API client.
#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "api/TypedRequests.h"
#include "BackendSim.h"
#include "SimCertificates.h"

#include <benchmark/benchmark.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

namespace {

// A conversation-list reply of about `bytes` bytes, shaped like the
// backend's: ids and counts partly as text, decimals as text.
QByteArray conversationList(qsizetype bytes)
{
    // A raw string literal, so the JSON's quotes need no escaping. The array opened here is closed
    // by the "]}" after the loop.
    QByteArray out = R"({"success":true,"server_time":"2025-03-01 08:15:00","data":[)";
    // The size is tested before a record is added, so the reply passes `bytes` by less than one
    // record plus the closing "]}". For 1,048,576 bytes the loop stops at the first record that
    // reaches that size.
    for (int i = 0; out.size() < bytes; ++i) {
        if (i)
            out += ',';
        // The minute in last_message_at is 10 + i % 50, so 10 to 59: two digits and a valid time
        // for every i. unread_count goes round "0" to "3" as text, while tenant_id stays a real
        // number. The two dates are written differently on purpose of the mix: one with a space
        // and no zone, the other with a T and "+0100".
        out += R"({"id":")" + QByteArray::number(1000 + i) + R"(","tenant_id":3,"channel":"whatsapp",)"
            + R"("contact_name":"Cliente )" + QByteArray::number(i) + R"(","contact_phone":"+34 600 )"
            + QByteArray::number(100000 + i) + R"(","status":"open","operator_id":"12","operator_name":"Ana Prueba",)"
            + R"("last_message":"Hola, ¿me confirmáis la cita de mañana a las 10.30?","last_message_at":"2025-03-01 08:)"
            + QByteArray::number(10 + i % 50) + R"(:00","unread_count":")" + QByteArray::number(i % 4)
            + R"(","score":"12.50","created_at":"2025-02-27T10:00:00+0100","detected_language":"es"})";
    }
    out += "]}";
    return out;
}

// The whole path from bytes to typed list in one call; the three benchmarks below time parsing,
// normalising and decoding on a body of the same content.
void BM_NormaliseAndDecodeConversationList(benchmark::State &state)
{
    // Built before the loop, so making the text is not part of the figure.
    const QByteArray body = conversationList(1024 * 1024);
    for (auto _ : state) {
        auto list = APIClient::decodeBody<replies::ConversationList>(body);
        if (!list || !list->data)
            state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(list);
    }
    // Throughput is taken from the real body size, which is a little over 1 MiB.
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_NormaliseAndDecodeConversationList)->Unit(benchmark::kMillisecond);

// The three stages apart, to see where the time goes.
void BM_ConversationListParse(benchmark::State &state)
{
    const QByteArray body = conversationList(1024 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJSONBody(body));
}
BENCHMARK(BM_ConversationListParse)->Unit(benchmark::kMillisecond);

void BM_ConversationListNormalise(benchmark::State &state)
{
    // Only normalising is timed, so parsing is done once here. The dereference relies on
    // conversationList() giving valid JSON.
    const QJsonValue parsed = *parseJSONBody(conversationList(1024 * 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(normalizedJSONValue(parsed));
}
BENCHMARK(BM_ConversationListNormalise)->Unit(benchmark::kMillisecond);

void BM_ConversationListDecode(benchmark::State &state)
{
    // The stages must run in this order: decodePayload() gets the normalised tree, not the one
    // straight from the parser.
    const QJsonValue parsed = normalizedJSONValue(*parseJSONBody(conversationList(1024 * 1024)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePayload<replies::ConversationList>(parsed));
}
BENCHMARK(BM_ConversationListDecode)->Unit(benchmark::kMillisecond);

// Both ends of one TLS connection: the simulator runs with the generated server certificate and
// key, and `tls` is the client configuration that accepts their authority.
struct Loopback {
    SimCertificates certificates = *SimCertificates::generate();
    BackendSim sim;
    QSslConfiguration tls;
    QString base;

    Loopback()
    {
        sim.start(certificates.server, certificates.serverKey);
        tls = QSslConfiguration::defaultConfiguration();
        // This replaces the default list of authorities, so requests using `tls` accept the
        // generated authority and not the system's.
        tls.setCaCertificates({certificates.authority});
        base = QStringLiteral("https://") + sim.host();
    }
};

Loopback &loopback()
{
    // Made on first use, when main() already has its QApplication, and shared by the loopback
    // benchmarks. It is not deleted: a plain static object would be destroyed after main()
    // returns, when the application is already gone.
    static Loopback *instance = new Loopback;
    return *instance;
}

// The same small request without the client: the floor to compare with.
void BM_LoopbackRawRequest(benchmark::State &state)
{
    Loopback &lb = loopback();
    // One manager for all rounds, so a connection it keeps open can serve the next request without
    // a new TLS handshake.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(lb.base + QStringLiteral("/api/settings")));
    request.setSslConfiguration(lb.tls);
    request.setRawHeader("Authorization", "Bearer " + lb.sim.authToken().toUtf8());
    for (auto _ : state) {
        QNetworkReply *reply = network.get(request);
        // The reply needs a running event loop; waitFor() runs one until the reply has finished,
        // and only then is the body read.
        auto task = qCoro(reply).waitForFinished();
        QCoro::waitFor(task);
        benchmark::DoNotOptimize(reply->readAll());
        // The manager does not free finished replies by itself by default, so without this they
        // would pile up over the rounds.
        delete reply;
    }
}
BENCHMARK(BM_LoopbackRawRequest)->Unit(benchmark::kMicrosecond);

// The raw request again with the settings every client request carries
// (time-out, headers, no cache, redirect policy): what remains between this
// and the client is the client's own work.
void BM_LoopbackRawRequestClientSettings(benchmark::State &state)
{
    Loopback &lb = loopback();
    QNetworkAccessManager network;
    for (auto _ : state) {
        // Built inside the loop, unlike in BM_LoopbackRawRequest, so setting up the request counts
        // in the time.
        QNetworkRequest request(QUrl(lb.base + QStringLiteral("/api/settings")));
        request.setSslConfiguration(lb.tls);
        request.setTransferTimeout(60'000);
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setRawHeader("Authorization", "Bearer " + lb.sim.authToken().toUtf8());
        QNetworkReply *reply = network.get(request);
        auto task = qCoro(reply).waitForFinished();
        QCoro::waitFor(task);
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
    }
}
BENCHMARK(BM_LoopbackRawRequestClientSettings)->Unit(benchmark::kMicrosecond);

void BM_LoopbackClientRequest(benchmark::State &state)
{
    Loopback &lb = loopback();
    APIClient::Config config;
    // The callbacks hold `lb` by reference, which stays valid because the Loopback lives until the
    // process ends.
    config.token = [&lb] { return std::optional(lb.sim.authToken()); };
    config.baseURL = [&lb] { return lb.base; };
    config.demoActive = [] { return false; };
    config.tls = lb.tls;
    APIClient client(config);
    for (auto _ : state) {
        // The reply comes back as a typed APIResponse, so this figure also holds the decoding that
        // the raw requests leave out.
        auto task = client.request<APIResponse<QJsonValue>>(APIEndpoint::settings());
        auto reply = QCoro::waitFor(task);
        if (!reply)
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_LoopbackClientRequest)->Unit(benchmark::kMicrosecond);

} // namespace
