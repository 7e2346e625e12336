// The operator panel's hot paths: one poll's snapshot merged into the
// tracked state, and a large layout read and written.
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorSoftphone.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <benchmark/benchmark.h>

#include <QDir>

// Times the merge of a poll's snapshot into the service, and the saving and loading of a layout
// with 2,000 entries. The merge run alternates two snapshots built beforehand, moving a manual
// clock 1.5 seconds before each, while a stub softphone supplies lamps and an own call that never
// change. The two layout runs share one keychain that lives until the program ends, and the load
// run saves its layout first so that there is something to read.
class OperatorServiceTestAccess {
public:
    static void apply(OperatorService &s, const OperatorPanelSnapshot &snap) { s.applySnapshot(snap); }
};

namespace {

// Lamps for the first hundred users, fresh, and an answered own call.
class BenchSoftphone final : public OperatorSoftphone {
public:
    explicit BenchSoftphone(const QDateTime &now)
    {
        for (int i = 0; i < 100; ++i) {
            const QString n = QString::number(1000 + i);
            // Multiples of three are free, the rest busy: 34 free and 66 busy. These lines all
            // have a call in the snapshots too, so lamp and snapshot can disagree, as on 1003,
            // which is free here but has a call there.
            m_blf.insert(n, i % 3 ? BLFState::busy : BLFState::free);
            m_changed.insert(n, now.addSecs(-10));
        }
        ActiveCall call = ActiveCall::incoming(QStringLiteral("1005"));
        call.state = ActiveCallState::active;
        call.startTime = now;
        m_call = call;
    }
    QMap<QString, BLFState> blfStates() const override { return m_blf; }
    QHash<QString, QDateTime> blfStateChangedAt() const override { return m_changed; }
    std::optional<ActiveCall> activeCall() const override { return m_call; }
    void setBLFNumbers(const QStringList &) override {}
    void markBLFFree(const QString &) override {}
    // Nothing here changes after construction, so the callbacks are dropped and an empty
    // connection is returned.
    QMetaObject::Connection onBLFStatesChanged(QObject *, std::function<void()>) override { return {}; }
    QMetaObject::Connection onActiveCallChanged(QObject *, std::function<void()>) override { return {}; }

private:
    QMap<QString, BLFState> m_blf;
    QHash<QString, QDateTime> m_changed;
    std::optional<ActiveCall> m_call;
};

// 2,000 extensions with 300 live calls; every third call lacks a peer name
// and half of those are between extensions, so labelling does real work.
OperatorPanelSnapshot bigSnapshot(const QDateTime &now, int variant)
{
    OperatorPanelSnapshot snap;
    for (int i = 0; i < 2000; ++i) {
        OperatorExtensionDTO e;
        e.number = QString::number(1000 + i);
        e.name = QStringLiteral("Persona %1").arg(i);
        e.department = QStringLiteral("Dpto %1").arg(i % 25);
        e.presence = PresenceState::available;
        if (i < 300) {
            LiveCall c;
            c.id = QStringLiteral("c-%1").arg(i);
            // Even calls point at 1700 to 1998, which are all extensions of this same snapshot.
            // Call 6, for example, has peer 1706 and no name, while call 3 has an outside number
            // and no name.
            c.peerNumber = i % 2 ? QStringLiteral("+34 600 %1").arg(100000 + i) : QString::number(1700 + i);
            if (i % 3)
                c.peerName = QStringLiteral("Cliente %1").arg(i);
            // Variant 0 rings calls 0, 3, 6 and variant 1 rings calls 2, 5, 8. Going from one to
            // the other therefore changes the state of 200 of the 300 calls; calls 1, 4, 7 talk in
            // both.
            c.state = (i + variant) % 3 == 0 ? LiveCallState::ringing : LiveCallState::talking;
            c.startedAt = now.addSecs(-i);
            e.calls.append(c);
            // Presence follows the call, so it flips between the variants along with the call
            // state.
            e.presence = c.state == LiveCallState::ringing ? PresenceState::ringing : PresenceState::talking;
        }
        snap.extensions.append(e);
    }
    return snap;
}

void BM_MergeSnapshot(benchmark::State &state)
{
    // The clock, softphone and keychain are declared before the service, which is given pointers
    // to them, so they are destroyed after it.
    ManualClock clock;
    BenchSoftphone softphone(clock.now());
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/bench-operator.conf")};
    (void)keychain.set(QStringLiteral("1000"), KeychainManager::Key::sipUsername);
    OperatorService::Collaborators c;
    c.clock = &clock;
    c.softphone = &softphone;
    c.keychain = &keychain;
    OperatorService service(c);
    // Both are built outside the loop and from the same time, so a call keeps its id and start in
    // either one and only its state and the presence differ.
    const OperatorPanelSnapshot a = bigSnapshot(clock.now(), 0);
    const OperatorPanelSnapshot b = bigSnapshot(clock.now(), 1);
    int turn = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::milliseconds(1500));
        // Turn 0 applies a, turn 1 applies b, and so on. The same snapshot never comes twice in a
        // row, so each merge after the first has real changes to handle.
        OperatorServiceTestAccess::apply(service, (turn++ % 2) ? b : a);
        benchmark::DoNotOptimize(service.liveCalls().size());
    }
    state.counters["liveCalls"] = double(service.liveCalls().size());
}
BENCHMARK(BM_MergeSnapshot)->Unit(benchmark::kMillisecond);

OperatorLayout bigLayout()
{
    OperatorLayout l;
    for (int i = 0; i < 2000; ++i) {
        const QString n = QString::number(1000 + i);
        l.favorites.insert(n);
        l.favoriteOrder.append(n);
        l.notes.insert(n, QStringLiteral("Nota de la extensión %1").arg(n));
        // 40 groups of 50 extensions each.
        l.customGroups.insert(n, QStringLiteral("Grupo %1").arg(i % 40));
        if (i % 10 == 0)
            l.hidden.insert(n);
    }
    return l;
}

KeychainManager &benchKeychain()
{
    // The store is declared first because the keychain refers to it; statics are destroyed in
    // reverse order, so the store goes last. Being static, both outlast the layout stores made in
    // the benchmarks.
    static MemorySecretStore store;
    static KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/bench-layout.conf")};
    (void)keychain.set(QStringLiteral("bench"), KeychainManager::Key::tenantSubdomain);
    return keychain;
}

void BM_LayoutSave(benchmark::State &state)
{
    OperatorLayoutStore layouts(benchKeychain());
    OperatorLayout l = bigLayout();
    for (auto _ : state) {
        l.tipsSeen = !l.tipsSeen; // a change, so every assignment writes
        layouts.setLayout(l);
    }
}
BENCHMARK(BM_LayoutSave)->Unit(benchmark::kMillisecond);

void BM_LayoutLoad(benchmark::State &state)
{
    OperatorLayoutStore layouts(benchKeychain());
    layouts.setLayout(bigLayout());
    for (auto _ : state) {
        // Loads by tenant key through the class, not through the instance that saved the layout.
        // The key comes from that instance so that both sides mean the same tenant.
        OperatorLayout loaded = OperatorLayoutStore::load(layouts.tenantKey());
        benchmark::DoNotOptimize(loaded.favorites.size());
    }
}
BENCHMARK(BM_LayoutLoad)->Unit(benchmark::kMillisecond);

} // namespace
