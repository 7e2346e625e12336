#include "AppFixture.h"

#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

namespace {

// Collects the launcher's Update signals seen on the bus.
class UpdateListener final : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList uris;

public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &props)
    {
        uris.append(uri);
        updates.append(props);
    }
};

} // namespace

TEST_F(AppTest, LauncherBadgeGoesOutOnTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    UpdateListener listener;
    // Only this connection's signals: other clients on the bus may publish badges too.
    ASSERT_TRUE(bus.connect(bus.baseService(), QString(), QLatin1String(LauncherEntry::interfaceName), QStringLiteral("Update"),
                            &listener, SLOT(onUpdate(QString, QVariantMap))));
    LauncherEntry entry(bus);
    EXPECT_TRUE(entry.setCount(3));
    EXPECT_TRUE(entry.setCount(3)); // unchanged: nothing new is sent
    EXPECT_TRUE(entry.setCount(0));
    // A last change marks the end: one sender's signals arrive in order, so
    // anything sent by mistake would be in before it.
    EXPECT_TRUE(entry.setCount(7));
    const auto counts = [&listener] {
        QList<qint64> out;
        for (const QVariantMap &update : listener.updates)
            out << update.value(QStringLiteral("count")).toLongLong();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts().contains(7); }, 10'000));
    ASSERT_EQ(counts(), (QList<qint64>{3, 0, 7}));
    EXPECT_EQ(listener.uris.constFirst(), QStringLiteral("application://corvalto.desktop"));
    EXPECT_EQ(listener.updates[0].value(QStringLiteral("count")).toLongLong(), 3);
    EXPECT_TRUE(listener.updates[0].value(QStringLiteral("count-visible")).toBool());
    EXPECT_FALSE(listener.updates[1].value(QStringLiteral("count-visible")).toBool());
}

#include "LauncherEntryTest.moc"
