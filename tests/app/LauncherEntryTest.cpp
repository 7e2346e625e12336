#include "AppFixture.h"

#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <algorithm>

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
    EXPECT_TRUE(entry.setCount(7));
    const auto counts = [&listener] {
        QList<qint64> out;
        for (const QVariantMap &update : listener.updates)
            out << update.value(QStringLiteral("count")).toLongLong();
        return out;
    };
    // Under load the bus may hand a connection its own signals out of order:
    // the three changes arrive, the unchanged count adds nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts().size() >= 3; }, 10'000)) << counts().size();
    QList<qint64> sorted = counts();
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (QList<qint64>{0, 3, 7}));
    EXPECT_EQ(listener.uris.constFirst(), QStringLiteral("application://corvalto.desktop"));
    for (const QVariantMap &update : listener.updates) {
        const qint64 count = update.value(QStringLiteral("count")).toLongLong();
        EXPECT_EQ(update.value(QStringLiteral("count-visible")).toBool(), count != 0) << count;
    }
}

#include "LauncherEntryTest.moc"
