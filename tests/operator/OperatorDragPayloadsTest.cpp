// The console's drag payloads: their JSON contract, the origin check that
// keeps other programs from driving the console, and the extension drop.
#include "operator/ConsoleFixture.h"

#include "operator/views/OperatorDragPayloads.h"

#include <QJsonObject>
#include <QMimeData>

namespace {

// Writes any object under any MIME type without going through toMimeData, so the tests can build
// payloads the real types would not produce. The caller owns the result.
std::unique_ptr<QMimeData> payload(QLatin1StringView type, const QJsonObject &o)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString(type), QJsonDocument(o).toJson(QJsonDocument::Compact));
    return data;
}

// A complete call payload that reads successfully. The origin is fetched from originToken() at run
// time because it has to match the running process; the tests below spoil one member at a time,
// starting from this.
QJsonObject callJson()
{
    return {{QStringLiteral("callId"), QStringLiteral("c-1")},
            {QStringLiteral("fromNumber"), QStringLiteral("100")},
            {QStringLiteral("fromName"), QStringLiteral("Ana")},
            {QStringLiteral("peerName"), QStringLiteral("Cliente")},
            {QStringLiteral("origin"), operatordrag::originToken()}};
}

} // namespace

TEST(OperatorDragPayloads, RoundTripAndStrictReading)
{
    // The second and fourth members are empty on purpose: an empty string must survive the round
    // trip, whereas a missing member makes the reading fail.
    const DraggableCall call{QStringLiteral("c-1"), QString(), QStringLiteral("Tú"), QString()};
    const DraggableParked parked{QStringLiteral("p-1"), QStringLiteral("701"), QStringLiteral("Cliente")};
    const DraggableGroup group{QStringLiteral("dept:Ventas")};
    // toMimeData() hands over a raw pointer, so each call is wrapped in a temporary unique_ptr,
    // which lives until the end of the full expression and therefore outlasts the reading.
    // fromMimeData() returns an optional, so a failed parse also fails the comparison.
    EXPECT_EQ(DraggableCall::fromMimeData(*std::unique_ptr<QMimeData>(call.toMimeData())), call);
    EXPECT_EQ(DraggableParked::fromMimeData(*std::unique_ptr<QMimeData>(parked.toMimeData())), parked);
    EXPECT_EQ(DraggableGroup::fromMimeData(*std::unique_ptr<QMimeData>(group.toMimeData())), group);

    // The only representation is the private type: no text for other programs.
    EXPECT_EQ(std::unique_ptr<QMimeData>(call.toMimeData())->formats(), QStringList{QString(DraggableCall::mimeType)});

    // Each edit starts from a fresh callJson(), so changes do not pile up from one case to the
    // next.
    const auto edit = [](auto change) {
        QJsonObject o = callJson();
        change(o);
        return o;
    };
    const struct {
        const char *what;
        QJsonObject json;
        bool reads;
    } cases[] = {
        {"whole", callJson(), true},
        {"extra member", edit([](QJsonObject &o) { o.insert(QStringLiteral("x"), 1); }), true},
        {"missing peerName", edit([](QJsonObject &o) { o.remove(QStringLiteral("peerName")); }), false},
        {"number for fromNumber", edit([](QJsonObject &o) { o.insert(QStringLiteral("fromNumber"), 100); }), false},
        {"no origin (another program)", edit([](QJsonObject &o) { o.remove(QStringLiteral("origin")); }), false},
        {"another process's origin", edit([](QJsonObject &o) { o.insert(QStringLiteral("origin"), QStringLiteral("f00")); }),
         false},
    };
    for (const auto &c : cases) {
        const auto data = payload(DraggableCall::mimeType, c.json);
        EXPECT_EQ(DraggableCall::fromMimeData(*data).has_value(), c.reads) << c.what;
        // A target takes any payload made here; a malformed one is then dropped quietly.
        EXPECT_EQ(operatordrag::extensionTargetAccepts(*data),
                  c.json.value(QStringLiteral("origin")).toString() == operatordrag::originToken())
            << c.what;
    }
    QMimeData text;
    text.setText(QStringLiteral("100"));
    EXPECT_FALSE(operatordrag::fromThisProcess(text));
    // The group comes from this process and passes the origin check, yet an extension target
    // refuses it: origin and kind of payload are separate conditions.
    EXPECT_FALSE(operatordrag::extensionTargetAccepts(*std::unique_ptr<QMimeData>(group.toMimeData())));
    EXPECT_TRUE(operatordrag::fromThisProcess(*std::unique_ptr<QMimeData>(group.toMimeData())));
}

class OperatorDropTest : public ConsoleFixture {};

TEST_F(OperatorDropTest, CallsTransferBlindParkedCallsComeBackOthersAreRefused)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");
    // The count is cumulative over the whole test, so later checks also cover the earlier drops.
    const auto transfers = [this] { return requests(QStringLiteral("transfer")); };

    // Dropped on the extension it is already at: taken, nothing asked.
    const DraggableCall here{call100.id, QStringLiteral("100"), QStringLiteral("Ana"), QStringLiteral("Cliente")};
    EXPECT_TRUE(acceptOperatorDrop(*std::unique_ptr<QMimeData>(here.toMimeData()), QStringLiteral("100"), *m_console));
    // Onto another one: a blind transfer there, asked after the drop returned.
    EXPECT_TRUE(acceptOperatorDrop(*std::unique_ptr<QMimeData>(here.toMimeData()), QStringLiteral("203"), *m_console));
    // This must be checked before qWaitFor runs the event loop; afterwards a deferred request
    // could not be told from one sent inside the drop.
    EXPECT_EQ(transfers(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfers() == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("call_id")].toString(), call100.id);
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("to")].toString(), QStringLiteral("203"));
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("type")].toString(), QStringLiteral("blind"));

    // A payload another program made is taken by the platform's rules but
    // moves nothing.
    auto forged = payload(DraggableCall::mimeType, [&] {
        QJsonObject o = callJson();
        // The id is that of the live call, so the foreign origin is the only thing left to stop
        // the transfer.
        o.insert(QStringLiteral("callId"), call100.id);
        o.insert(QStringLiteral("origin"), QStringLiteral("not-ours"));
        return o;
    }());
    EXPECT_TRUE(acceptOperatorDrop(*forged, QStringLiteral("204"), *m_console));

    // A parked call is retrieved onto the target.
    const ParkedCall parked = m_service->parked().value(0);
    // The label is arbitrary; the retrieval has to work from the id and lot.
    const DraggableParked chip{parked.id, parked.lot, QStringLiteral("x")};
    EXPECT_TRUE(acceptOperatorDrop(*std::unique_ptr<QMimeData>(chip.toMimeData()), QStringLiteral("203"), *m_console));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("retrieve_park")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("retrieve_park"))[QStringLiteral("extension")].toString(), QStringLiteral("203"));
    // Checked only after the retrieval has completed, which gives a stray transfer to 204 time to
    // show up. The one counted is the earlier transfer to 203.
    EXPECT_EQ(transfers(), 1) << "the forged call was never transferred";

    // Groups, text and nothing at all are refused.
    QMimeData empty;
    QMimeData text;
    text.setText(QStringLiteral("c-1"));
    EXPECT_FALSE(acceptOperatorDrop(empty, QStringLiteral("203"), *m_console));
    EXPECT_FALSE(acceptOperatorDrop(text, QStringLiteral("203"), *m_console));
    // Unlike the forged call, which returned true and did nothing, a group returns false even with
    // a valid origin.
    EXPECT_FALSE(acceptOperatorDrop(*std::unique_ptr<QMimeData>(DraggableGroup{QStringLiteral("g")}.toMimeData()),
                                    QStringLiteral("203"), *m_console));
}
