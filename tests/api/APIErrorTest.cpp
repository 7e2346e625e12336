/*
 * Checks the Spanish texts shown for API failures and how the reply envelope is read and written.
 * Two tests run tables of errors through errorDescription and operatorActionErrorText, so one
 * failure is seen both as a full message and as a clause. The envelope tests pass JSON literals
 * through parse into APIResponse::fromJson, and show which odd members are dropped and which fail
 * the whole decode. The last test goes the other way, from a filled envelope to compact JSON. The
 * tests share no state and can run in any order.
 */
#include "api/APIError.h"
#include "api/APIResponse.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that is not a JSON object comes out as an empty object, because object() on a null or array
// document returns one. A typo in a literal therefore looks like an envelope with no members, and
// the array and null cases below build their QJsonValue directly.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TransportError refused()
{
    return {QNetworkReply::ConnectionRefusedError, u"Connection refused"_s};
}

} // namespace

TEST(APIError, DescriptionsAreTheUserTexts)
{
    // An absent server message becomes "Desconocido", but an empty one is kept, so that text ends
    // after the colon. For an unknown host the name is taken from the transport text when it has
    // one, and the plain "Host not found" gives the sentence without a name. The same refusal
    // starts in lower case after the networkError prefix and with a capital when it stands alone.
    const std::pair<APIError, QString> cases[] = {
        {APIError::invalidURL(), u"URL no válida"_s},
        {APIError::noData(), u"Sin datos del servidor"_s},
        {APIError::decodingError({u"data[2]"_s, u"se esperaba un texto"_s}), u"Error de datos: data[2]: se esperaba un texto"_s},
        {APIError::serverError(500, std::nullopt), u"Error del servidor (500): Desconocido"_s},
        {APIError::serverError(500, u""_s), u"Error del servidor (500): "_s},
        {APIError::serverError(404, u"No existe"_s), u"Error del servidor (404): No existe"_s},
        {APIError::networkError(refused()), u"Error de red: el servidor rechazó la conexión"_s},
        {APIError::networkError({QNetworkReply::HostNotFoundError, u"Host pbx.example.net not found"_s}),
         u"Error de red: no se encuentra el servidor pbx.example.net"_s},
        {APIError::unauthorized(), u"Sesión expirada. Vincula el dispositivo de nuevo."_s},
        {APIError::rateLimited(), u"Demasiadas solicitudes. Espera un momento."_s},
        // A transport failure is told in Spanish, from its code.
        {APIError::transport(refused()), u"El servidor rechazó la conexión"_s},
        {APIError::transport({QNetworkReply::TimeoutError, u"Socket operation timed out"_s}),
         u"El servidor no respondió a tiempo"_s},
        {APIError::transport({QNetworkReply::SslHandshakeFailedError, u"SSL handshake failed"_s}),
         u"No se pudo establecer una conexión segura con el servidor"_s},
        {APIError::transport({QNetworkReply::HostNotFoundError, u"Host not found"_s}), u"No se encuentra el servidor"_s},
        {APIError::transport({QNetworkReply::UnknownNetworkError, u"Something odd"_s}), u"Error de red"_s},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(error.errorDescription(), text);
}

TEST(APIError, OperatorActionClauses)
{
    // The clause for a server error depends on its status. 403 has its own, 500 and 503 ask the
    // user to try again, and 200, 404, 499 and -1 all read as a refusal by the PBX, so 499 and 500
    // mark the edge between the two groups.
    const std::pair<APIError, QString> cases[] = {
        {APIError::networkError(refused()), u"no hay conexión con el servidor"_s},
        {APIError::transport(refused()), u"no hay conexión con el servidor"_s},
        {APIError::transport({QNetworkReply::OperationCanceledError, u"Operation canceled"_s}),
         u"no hay conexión con el servidor"_s},
        {APIError::decodingError({}), u"el servidor respondió algo inesperado"_s},
        {APIError::noData(), u"el servidor respondió algo inesperado"_s},
        {APIError::serverError(403, u"x"_s), u"no está permitido desde esta extensión"_s},
        {APIError::serverError(200, std::nullopt), u"la centralita no lo ha aceptado"_s},
        {APIError::serverError(404, std::nullopt), u"la centralita no lo ha aceptado"_s},
        {APIError::serverError(499, std::nullopt), u"la centralita no lo ha aceptado"_s},
        {APIError::serverError(-1, std::nullopt), u"la centralita no lo ha aceptado"_s},
        {APIError::serverError(500, std::nullopt), u"el servidor no responde bien; inténtalo de nuevo"_s},
        {APIError::serverError(503, std::nullopt), u"el servidor no responde bien; inténtalo de nuevo"_s},
        {APIError::unauthorized(), u"la sesión ha caducado; vuelve a vincular este equipo"_s},
        {APIError::rateLimited(), u"demasiadas acciones seguidas; espera un momento"_s},
        {APIError::invalidURL(), u"error inesperado"_s},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(operatorActionErrorText(error), text) << error.errorDescription().toStdString();
    // An exception that is not an APIError gets the same fallback clause as an invalid URL.
    EXPECT_EQ(operatorActionErrorText(std::runtime_error("x")), u"error inesperado"_s);
}

TEST(APIResponse, EnvelopeReadsLooseMembersWithoutFailing)
{
    struct Case {
        const char *json;
        bool success;
        std::optional<QString> data;
        std::optional<QString> message;
        std::optional<QString> error;
        std::optional<QString> errorCode;
    };
    // Numbers are accepted for success: 1 and -3 read as true, while 0, 0.5 and the string "true"
    // read as false. A null data equals a missing one, and a message of the wrong type, such as
    // 12, is dropped without failing the envelope.
    const Case cases[] = {
        {R"({"success":true})", true, {}, {}, {}, {}},
        {R"({"success":1,"data":null})", true, {}, {}, {}, {}},
        {R"({"success":-3})", true, {}, {}, {}, {}},
        {R"({"success":0})", false, {}, {}, {}, {}},
        {R"({"success":0.5})", false, {}, {}, {}, {}},
        {R"({"success":"true"})", false, {}, {}, {}, {}},
        {R"({})", false, {}, {}, {}, {}},
        {R"({"success":false,"data":"x","message":"m","error":"e","error_code":"E1","extra":1})", false, u"x"_s,
         u"m"_s, u"e"_s, u"E1"_s},
        {R"({"success":true,"message":12,"error":"boom"})", true, {}, {}, u"boom"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = APIResponse<QString>::fromJson(parse(c.json));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->success, c.success);
        EXPECT_EQ(r->data, c.data);
        EXPECT_EQ(r->message, c.message);
        EXPECT_EQ(r->error, c.error);
        EXPECT_EQ(r->errorCode, c.errorCode);
    }
}

TEST(APIResponse, WrongDataOrNonObjectFailsWhole)
{
    // Unlike the text members, data is strict: one bad element, or a value of another type,
    // rejects the whole envelope.
    EXPECT_FALSE(APIResponse<QString>::fromJson(parse(R"({"success":true,"data":5})")));
    EXPECT_FALSE(APIResponse<QList<bool>>::fromJson(parse(R"({"success":true,"data":[true,"no"]})")));
    EXPECT_FALSE(APIResponse<bool>::fromJson(QJsonValue(QJsonArray{})));
    EXPECT_FALSE(APIResponse<bool>::fromJson(QJsonValue()));
    const auto bad = APIResponse<QList<bool>>::fromJson(parse(R"({"data":[true,"no"]})"));
    ASSERT_FALSE(bad);
    // The path counts elements from zero, so "no", the second element, is data[1].
    EXPECT_EQ(bad.error().path, u"data[1]"_s);

    // An optional envelope reads null as no envelope.
    const auto none = decodePayload<std::optional<APIResponse<bool>>>(QJsonValue(QJsonValue::Null));
    // Two layers are checked: the decode itself succeeded, and the optional inside it is empty.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(APIResponse, WritesBackOnlyPresentMembers)
{
    // A data of false is still present and must be written, while the unset message and error
    // leave no key. QJsonObject keeps its keys sorted, which makes the exact byte comparison
    // stable.
    APIResponse<bool> r;
    r.success = true;
    r.data = false;
    r.errorCode = u"E"_s;
    EXPECT_EQ(QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"data":false,"error_code":"E","success":true})"));
}
