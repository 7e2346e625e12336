// Replies of the provisioning endpoint are bare objects read strictly: one
// member of the wrong kind fails the whole body, so nothing of a half-valid
// reply is ever applied.
#include "session/CodeRequestResponse.h"
#include "session/ProvisionResponse.h"
#include "session/TokenRefreshResponse.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// One row of a decoding table: decodes is the expected verdict on body, and name serves to
// identify the row in a failure message.
struct BodyCase {
    const char *name;
    const char *body;
    bool decodes;
};

// Checks acceptance alone, not the values read. T needs a static decode taking a QByteArray and
// returning something with has_value(). EXPECT_EQ rather than an ASSERT lets the remaining rows of
// a table run after a mismatch.
template <typename T>
void expectDecoding(const BodyCase &c)
{
    const auto decoded = T::decode(QByteArray(c.body));
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.name << ": " << c.body;
}

} // namespace

TEST(ProvisioningWire, StrictKindsDecideWholeBody)
{
    // success is mandatory and must be a real boolean, so {"success":false} decodes while
    // {"code":"1"} does not. For code and expires_seconds null counts as absent, but for success
    // null is refused. A number also has to be whole where an integer is read: 600 passes, 600.5
    // fails the body.
    const BodyCase codeCases[] = {
        {"only success false", R"({"success":false})", true},
        {"success missing", R"({"code":"1"})", false},
        {"success null", R"({"success":null})", false},
        {"success as text", R"({"success":"true"})", false},
        {"success as number", R"({"success":1})", false},
        {"expires as text", R"({"success":true,"expires_seconds":"600"})", false},
        {"expires as number", R"({"success":true,"expires_seconds":600})", true},
        {"expires fractional", R"({"success":true,"expires_seconds":600.5})", false},
        {"code as number", R"({"success":true,"code":123456})", false},
        {"null members are absent", R"({"success":true,"code":null,"expires_seconds":null})", true},
        {"not an object", R"([{"success":true}])", false},
        {"not JSON", "<html>502</html>", false},
        {"empty body", "", false},
    };
    for (const BodyCase &c : codeCases)
        expectDecoding<CodeRequestResponse>(c);

    // Strictness reaches into the nested objects: a port sent as "5060" fails the entire reply.
    // The user id is the exception, accepted as the text "12", whereas the tenant id "7" in quotes
    // is refused. A null object counts as absent, but a user object that is present must carry an
    // id. Keys the record does not know are skipped whatever their kind, which is why
    // poll_interval may be text here.
    const BodyCase provisionCases[] = {
        {"operator flag as number", R"({"success":true,"operator_enabled":1})", false},
        {"operator flag as bool", R"({"success":true,"operator_enabled":true})", true},
        {"sip port as text", R"({"success":true,"sip":{"port":"5060"}})", false},
        {"sip port as number", R"({"success":true,"sip":{"port":5060}})", true},
        {"nested parts null", R"({"success":true,"sip":null,"server":null,"tenant":null,"user":null})", true},
        {"sip not an object", R"({"success":true,"sip":"x"})", false},
        {"tenant id as text", R"({"success":true,"tenant":{"id":"7"}})", false},
        {"user without id", R"({"success":true,"user":{"email":"a@b.c"}})", false},
        {"user lenient id", R"({"success":true,"user":{"id":"12","email":"a@b.c"}})", true},
        {"unknown keys ignored", R"({"success":true,"poll_interval":"3","extra":[1]})", true},
        {"provisioned as text", R"({"success":false,"provisioned":"false"})", false},
    };
    for (const BodyCase &c : provisionCases)
        expectDecoding<ProvisionResponse>(c);

    // A refusal is still a well-formed reply. The row with success false and a revocation reason
    // must decode, because the caller can learn of the revocation from nothing but the decoded
    // record.
    const BodyCase refreshCases[] = {
        {"no success", R"({"auth_token":"t"})", false},
        {"token as number", R"({"success":true,"auth_token":5})", false},
        {"revoked", R"({"success":false,"provisioned":false,"reason":"device_revoked"})", true},
    };
    for (const BodyCase &c : refreshCases)
        expectDecoding<TokenRefreshResponse>(c);
}

TEST(ProvisioningWire, ActivationReplyReadsEveryMember)
{
    // The body mixes filled members with empty texts and false flags, so a reader that took an
    // empty or false value for a missing one would be noticed below.
    const QByteArray body = R"({
        "success": true, "status": "activated", "auth_token": "tok", "refresh_token": "ref",
        "code_secret": "",
        "user": {"id": 5, "tenant_id": 2, "email": "ana@acme.example", "name": "Ana", "role": "admin"},
        "sip": {"extension_number": "", "username": "sip1001234", "password": "pw", "domain": "pbx.acme",
                "port": 5061, "transport": "TLS", "display_name": "Ana"},
        "server": {"base_url": "https://acme.corvalto.example/", "slug": "acme"},
        "tenant": {"id": 2, "name": "Acme", "slug": "acme"},
        "contacts_sync": false, "remaining_seconds": 42, "app_module": "", "operator_enabled": false
    })";
    const auto decoded = ProvisionResponse::decode(body);
    // Stops here on failure, since the next line dereferences the result; error() is evaluated
    // only when the assertion fails.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
    const ProvisionResponse &r = *decoded;
    EXPECT_EQ(r.status, QStringLiteral("activated"));
    ASSERT_TRUE(r.user.has_value());
    EXPECT_EQ(r.user->id, 5);
    ASSERT_TRUE(r.sip.has_value());
    EXPECT_EQ(r.sip->extensionNumber, QString()); // empty is a value, not an absence
    EXPECT_EQ(r.sip->port, 5061);
    EXPECT_EQ(r.server->slug, QStringLiteral("acme"));
    EXPECT_EQ(r.tenant->id, 2);
    EXPECT_EQ(r.remainingSeconds, 42);
    EXPECT_EQ(r.appModule, QString());
    EXPECT_EQ(r.operatorEnabled, false);
    // success is true and no reason is given, so neither of the revocation signals is present.
    EXPECT_FALSE(r.saysRevoked());

    // Written back to the same keys, it reads as the same record.
    const auto again = ProvisionResponse::decode(QJsonDocument(r.toJson()).toJson());
    ASSERT_TRUE(again.has_value());
    // Compares whole records, so a member that toJson() left out or wrote under another key would
    // come back unset and differ from the value read from the body.
    EXPECT_EQ(*again, r);
}

TEST(ProvisioningWire, EmptyTextStaysAValue)
{
    const auto code = CodeRequestResponse::decode(R"({"success":true,"code_secret":""})");
    ASSERT_TRUE(code.has_value());
    // Compared as an optional, so a missing value would fail. A null QString equals an empty one
    // in Qt, so the check tells empty from absent, not empty from null.
    EXPECT_EQ(code->codeSecret, std::optional<QString>(QString()));
    EXPECT_FALSE(code->expiresSeconds.has_value());
}

TEST(ProvisioningWire, RevocationSignals)
{
    // Two signals count as revocation: success false together with an explicit provisioned false,
    // or the exact reason device_revoked, even when success is true. The reason is case-sensitive,
    // and a missing provisioned is not taken for false, so a plain {"success":false} leaves the
    // device linked.
    const struct {
        const char *body;
        bool revoked;
    } cases[] = {
        {R"({"success":false,"provisioned":false})", true},
        {R"({"success":true,"reason":"device_revoked"})", true},
        {R"({"success":true,"reason":"Device_Revoked"})", false},
        {R"({"success":false,"provisioned":true})", false},
        {R"({"success":false})", false},
    };
    for (const auto &c : cases) {
        const auto decoded = ProvisionResponse::decode(QByteArray(c.body));
        ASSERT_TRUE(decoded.has_value()) << c.body;
        EXPECT_EQ(decoded->saysRevoked(), c.revoked) << c.body;
    }
}
