/*
 * Checks how typed replies are decoded, first over a local backend and then directly from bytes.
 * In the first test one body is served for a route and requested as three reply types, and
 * outcomeOf folds each result into an Outcome that the table can compare. The second test skips
 * the network and reads the conversation list's own members through APIClient::decodeBody.
 */
#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The value none stands for two things: an optional shape that came back empty, and a failure of a
// kind other than decodingError.
enum class Outcome { payload, noPayload, decodingError, none };

// What one reply shape makes of a body: a payload, an envelope without one,
// nothing at all (optional shapes only), or a decoding error.
template <typename T>
Outcome outcomeOf(const APIResult<T> &r)
{
    if (!r)
        return r.error().kind() == APIError::Kind::decodingError ? Outcome::decodingError : Outcome::none;
    // Picked at compile time: a reply type that is itself optional has one more level to unwrap.
    // The body "null" ends here as none, while the other two shapes report a decoding error for
    // it.
    if constexpr (requires { r->has_value(); }) {
        if (!r->has_value())
            return Outcome::none;
        return (*r)->data ? Outcome::payload : Outcome::noPayload;
    } else {
        return r->data ? Outcome::payload : Outcome::noPayload;
    }
}

} // namespace

TEST(TypedRequests, ReplyShapesTurnBodiesIntoResults)
{
    struct Case {
        const char *body;
        Outcome plain;
        Outcome optional;
        Outcome list;
    };
    // One bad element spoils the whole body: the 7 in the list gives a decoding error, not a
    // shorter list. A null data counts the same as a missing one.
    const Case cases[] = {
        {R"({"success":true,"data":[{"id":"1","name":"Ana"}],"server_time":"2025-03-01 08:15:00"})", Outcome::payload,
         Outcome::payload, Outcome::payload},
        {R"({"success":true})", Outcome::noPayload, Outcome::noPayload, Outcome::noPayload},
        {R"({"success":false,"data":null})", Outcome::noPayload, Outcome::noPayload, Outcome::noPayload},
        {R"({"success":true,"data":[{"id":1},7]})", Outcome::decodingError, Outcome::decodingError,
         Outcome::decodingError},
        {"null", Outcome::decodingError, Outcome::none, Outcome::decodingError},
        {"", Outcome::decodingError, Outcome::decodingError, Outcome::decodingError},
        {"<html>", Outcome::decodingError, Outcome::decodingError, Outcome::decodingError},
    };
    BackendServer server;
    APIClient::Config c;
    // The callbacks hold the server by reference, so it is declared before the client and outlives
    // it.
    c.token = [&server] { return std::optional(server.sim().authToken()); };
    c.baseURL = [&server] { return server.baseURL(); };
    c.demoActive = [] { return false; };
    c.tls = server.sslConfiguration();
    c.clock = &Clock::system();
    APIClient client(c);
    // The three requests below use the same endpoint, so one reply set for this route serves them
    // all.
    const QString route = u"/api/conversations.php?action=conversations"_s;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.body);
        server.sim().setReply(route, {200, tc.body});
        auto plain = client.request<replies::ChatAgents>(APIEndpoint::conversations());
        EXPECT_EQ(outcomeOf(QCoro::waitFor(plain)), tc.plain);
        auto optional = client.request<replies::OptionalMessages>(APIEndpoint::conversations());
        EXPECT_EQ(outcomeOf(QCoro::waitFor(optional)), tc.optional);
        auto list = client.request<replies::ConversationList>(APIEndpoint::conversations());
        EXPECT_EQ(outcomeOf(QCoro::waitFor(list)), tc.list);
    }
}

TEST(TypedRequests, ConversationListReadsItsOwnMembers)
{
    // A numeric success of 1 reads as true, but the text "yes" reads as false without failing the
    // decode. A numeric server_time is kept as its decimal text, and a missing one stays empty.
    const std::pair<const char *, std::pair<bool, std::optional<QString>>> cases[] = {
        {R"({"success":1,"server_time":1741000000})", {true, u"1741000000"_s}},
        {R"({"success":0,"server_time":"2025-03-01 08:15:00"})", {false, u"2025-03-01 08:15:00"_s}},
        {R"({"success":"yes"})", {false, std::nullopt}},
    };
    for (const auto &[body, expected] : cases) {
        const auto list = APIClient::decodeBody<WAConversationList>(QByteArray(body));
        ASSERT_TRUE(list) << body;
        EXPECT_EQ(list->success, expected.first) << body;
        EXPECT_EQ(list->serverTime, expected.second) << body;
    }
}
