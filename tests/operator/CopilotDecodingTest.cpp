// The copilot record as the API client decodes it: decimal-looking texts are
// turned into numbers before any record decodes, and the strict copilot
// decoder still reads them.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorService.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Puts a record inside the successful reply the decoder expects. The data goes in as raw JSON,
// unquoted, so it must be valid JSON by itself. Starting from a QByteArray is what makes + join
// the pieces, as two plain literals cannot be added.
QByteArray envelope(const char *data)
{
    return QByteArray(R"({"success":true,"data":)") + data + "}";
}

} // namespace

// Feeds bodies straight to the static decoder, so no server or client is involved.
TEST(CopilotDecoding, DecimalLookingTextsSurviveTheNormaliser)
{
    struct Case {
        const char *name;
        const char *data;
        std::function<void(const CopilotSuggestion &)> check;
    };
    // A text such as "1.10" becomes the number 1.1 and is read back as "1.1", and "12.0" comes
    // back as "12". "0201" has no decimal point, so it is left alone and keeps its leading zero,
    // which an extension needs. A transcript line's text keeps even "2.50".
    const Case cases[] = {
        {"intent", R"({"intent":"0.85","reason":"r","sentiment":"positive","transcript":[]})",
         [](const CopilotSuggestion &s) { EXPECT_EQ(s.intent, QStringLiteral("0.85")); }},
        {"negative reason", R"({"intent":"i","reason":"-3.25","sentiment":"s","transcript":[]})",
         [](const CopilotSuggestion &s) { EXPECT_EQ(s.reason, QStringLiteral("-3.25")); }},
        // The trailing zero is gone before the decoder sees the value.
        {"reference", R"({"intent":"i","reason":"r","sentiment":"s","summary":"1.10","transcript":[]})",
         [](const CopilotSuggestion &s) { EXPECT_EQ(s.summary, QStringLiteral("1.1")); }},
        {"whole", R"({"intent":"i","reason":"r","sentiment":"s","suggested_extension":"12.0","transcript":[]})",
         [](const CopilotSuggestion &s) { EXPECT_EQ(s.suggestedExtension, QStringLiteral("12")); }},
        {"line id", R"({"intent":"i","reason":"r","sentiment":"s","transcript":[{"id":"1.5","speaker":"Cliente","text":"2.50"}]})",
         [](const CopilotSuggestion &s) {
             // Guards the index below. Inside a lambda ASSERT leaves only the lambda, so the
             // remaining cases still run.
             ASSERT_EQ(s.transcript.size(), 1);
             EXPECT_EQ(s.transcript[0].id, QStringLiteral("1.5"));
             EXPECT_EQ(s.transcript[0].text, QStringLiteral("2.50")) << "free text is never rewritten";
         }},
        {"digits stay text", R"({"intent":"i","reason":"r","sentiment":"s","suggested_extension":"0201","transcript":[]})",
         [](const CopilotSuggestion &s) { EXPECT_EQ(s.suggestedExtension, QStringLiteral("0201")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = APIClient::decodeBody<replies::Copilot>(envelope(c.data));
        // The message after << is evaluated only when the assertion fails, so error() is never
        // asked of a successful result.
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
        // The envelope can decode while its data is absent, so this is checked apart before the
        // record is read.
        ASSERT_TRUE(decoded->data.has_value());
        c.check(*decoded->data);
    }

    // Strictness still holds for everything else.
    for (const char *bad : {R"({"intent":"i","reason":"r","sentiment":true,"transcript":[]})",
                            R"({"intent":"i","reason":"r","sentiment":"s","transcript":[{"id":"1","speaker":"A"}]})",
                            R"({"intent":"i","reason":"r","sentiment":"s"})"}) {
        // The three bodies break one rule each: a sentiment that is a boolean, a transcript line
        // without its text, and a record with no transcript at all. Reading numbers as text must
        // not loosen any of these.
        EXPECT_FALSE(APIClient::decodeBody<replies::Copilot>(envelope(bad)).has_value()) << bad;
    }
}

// Takes the same kind of record the whole way: HTTPS, client, decoder and service, down to the
// notices a user would see.
TEST(CopilotDecoding, AFetchOverHttpsReadsADecimalLookingField)
{
    BackendServer server;
    // The simulated panel is shared by the whole process, so it is reset in case an earlier test
    // left something in it.
    demo::installSimulatedBackends().operatorPanel().reset();
    APIClient::Config c;
    const QString token = server.sim().authToken();
    c.token = [token] { return std::optional(token); };
    // Captured by reference, which holds because the server is declared before the client and so
    // outlives it.
    c.baseURL = [&server] { return server.baseURL(); };
    c.demoActive = [] { return false; };
    c.tls = server.sslConfiguration();
    APIClient api(c);
    ManualClock clock;
    Notices notices(clock);
    MemorySecretStore store;
    KeychainManager keychain(store, QDir::tempPath() + QStringLiteral("/copilot-decoding.conf"));
    ConsoleBasics basics;
    OperatorService::Collaborators s;
    s.log = &basics.log;
    s.events = &basics.events;
    s.api = &api;
    s.clock = &clock;
    s.notices = &notices;
    s.keychain = &keychain;
    // Declared last, so it is destroyed first, while everything it points to still exists.
    OperatorService service(s);

    // The adjacent literals join into one body. In suggested_name "1.10" is the whole value and
    // gets rewritten, while the reason merely contains 0.85 within a sentence.
    server.sim().setReply(QStringLiteral("/api/operator.php?action=copilot"),
                          {200, envelope(R"({"intent":"Renovación","reason":"Pide la tarifa 0.85","sentiment":"positive",)"
                                         R"("confidence":"0.85","suggested_extension":"201","suggested_name":"1.10",)"
                                         R"("transcript":[{"id":"l1","speaker":"Cliente","text":"Hola"}]})")});
    // The reply is set for the route, so the call id does not affect what comes back.
    const auto suggestion = QCoro::waitFor(service.fetchCopilot(QStringLiteral("c-9")));
    ASSERT_TRUE(suggestion.has_value()) << "one decimal-looking field no longer loses the whole suggestion";
    EXPECT_EQ(suggestion->suggestedName, QStringLiteral("1.1"));
    EXPECT_EQ(suggestion->suggestedExtension, QStringLiteral("201"));
    EXPECT_EQ(suggestion->transcript.size(), 1);
    // A suggestion that decodes must leave no error notice behind.
    EXPECT_TRUE(notices.items().isEmpty());
}
