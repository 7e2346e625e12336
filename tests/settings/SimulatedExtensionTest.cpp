/*
 * Passes API endpoints straight to a simulated PBX extension and checks the JSON that comes back.
 * One extension serves the whole test, so the order counts: the id found by number is used for the
 * settings calls, a switch written through the bridge is read back through the settings, and
 * refused writes are then compared with a snapshot.
 */
#include "SimulatedExtension.h"

#include "api/APIEndpoint.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// The stand-in's extension behind the bridge: the bridge and the settings
// record share one switch, and a write is what the next read returns.
TEST(SimulatedExtension, TheBridgeAndTheSettingsRecordShareOneState)
{
    SimulatedExtension pbx;
    // An endpoint without an answer, or a body that is not JSON, becomes an empty object here, so
    // it shows up as failed expectations on the fields and not as a crash.
    const auto ask = [&pbx](const APIEndpoint &endpoint, const std::optional<QJsonObject> &body = std::nullopt) {
        return QJsonDocument::fromJson(pbx.handle(endpoint, body).value_or(QByteArray())).object();
    };

    const QJsonObject status = ask(APIEndpoint::bridgeStatus(QStringLiteral("100")));
    EXPECT_EQ(status.value(QStringLiteral("success")), QJsonValue(true));
    EXPECT_EQ(status.value(QStringLiteral("data")).toObject().value(QStringLiteral("rules")).toArray().size(), 4);

    const QJsonObject lookup = ask(APIEndpoint::extensionByNumber(QStringLiteral("100")));
    const qint64 id = lookup.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toInteger();
    EXPECT_EQ(id, pbx.state().extensionId);

    // The settings row's switch and the General tab read the same value.
    const QJsonObject set = ask(APIEndpoint::bridgeSetDND(QStringLiteral("100")),
                                QJsonObject{{QStringLiteral("dnd"), true}, {QStringLiteral("enabled"), true}});
    EXPECT_EQ(set.value(QStringLiteral("success")), QJsonValue(true));
    const QJsonObject settings = ask(APIEndpoint::voipnowSettings(id));
    // The write sent a JSON true, but the record holds the switch as the number 1, and QJsonValue
    // does not treat the two as equal.
    EXPECT_EQ(settings.value(QStringLiteral("data")).toObject().value(QStringLiteral("terminal")).toObject().value(
                  QStringLiteral("dnd")),
              QJsonValue(1));

    // Writes the PBX would refuse come back as 200 with success false and
    // change nothing.
    const struct {
        APIEndpoint endpoint;
        QJsonObject body;
        const char *message;
    } refusals[] = {
        {APIEndpoint::updateRecording(id), {{QStringLiteral("status"), true}, {QStringLiteral("trigger"), 7}},
         "Modo de grabación no válido"},
        {APIEndpoint::updateGeneral(id), {{QStringLiteral("dnd"), 1}, {QStringLiteral("call_waiting"), true},
                                          {QStringLiteral("no_answer"), 20}},
         "Campo no válido: dnd"},
        {APIEndpoint::updateSip(id + 1), {}, "Extensión desconocida"},
    };
    // This is a copy, which is what lets the comparison below notice a change in the live state.
    const auto before = pbx.state();
    for (const auto &r : refusals) {
        const QJsonObject reply = ask(r.endpoint, r.body);
        EXPECT_EQ(reply.value(QStringLiteral("success")), QJsonValue(false)) << r.message;
        EXPECT_EQ(reply.value(QStringLiteral("message")).toString(), QString::fromUtf8(r.message));
    }
    EXPECT_EQ(pbx.state().recording, before.recording);
    EXPECT_EQ(pbx.state().terminal, before.terminal);
    // No answer at all, unlike the refusals above, which do carry a reply.
    EXPECT_FALSE(pbx.handle(APIEndpoint::contacts(), std::nullopt)) << "nothing but the bridge and the settings";
}
