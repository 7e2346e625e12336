// The panel's parked strip: chips in the service's order, the urgency
// stages against the time-out, the texts, clicks, menu and drag payload, and
// that a poll with the same parked list changes nothing; pictures at scale 1
// and 2.
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/views/tray/OperatorParkedStrip.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <QDir>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A lot without a name shows its caller by the fixed number, and one without a since stays at zero
// seconds parked.
ParkedCall lot(const char *id, const char *number, std::optional<qint64> timeout, std::optional<QDateTime> since,
               std::optional<QString> name = std::nullopt)
{
    ParkedCall p;
    p.id = QString::fromLatin1(id);
    p.lot = QString::fromLatin1(number);
    p.peerNumber = QStringLiteral("612345678");
    p.peerName = std::move(name);
    p.timeoutSeconds = timeout;
    p.since = since;
    return p;
}

// Runs the strip on a service that gets no API client: panels are put in directly through
// OperatorServiceTestAccess, so nothing here waits for a network. The strip and the service share
// one manual clock, and advancing it is what moves the urgency stages. Retrievals are recorded as
// "id>target", with "me" for the operator's own extension.
class ParkedStripTest : public ::testing::Test {
protected:
    ParkedStripTest()
    {
        ui::loadBundledFonts();
        OperatorService::Collaborators c;
        c.log = &m_basics.log;
        c.events = &m_basics.events;
        c.keychain = &m_keychain;
        c.clock = &m_clock;
        m_service = std::make_unique<OperatorService>(c);
        ParkedStrip::Services s;
        s.service = m_service.get();
        s.clock = &m_clock;
        s.actions.retrieve = [this](const ParkedCall &p, const std::optional<QString> &to) {
            m_retrieved.append(p.id + QLatin1Char('>') + to.value_or(QStringLiteral("me")));
        };
        m_strip = std::make_unique<ParkedStrip>(s);
        m_strip->resize(900, 40);
    }
    // Each call replaces the whole panel, so a lot missing from the list counts as released.
    void serve(const QList<ParkedCall> &parked)
    {
        OperatorPanelSnapshot snap;
        snap.parked = parked;
        OperatorServiceTestAccess::apply(*m_service, snap);
    }
    QStringList chipIds() const
    {
        QStringList out;
        for (ParkedChip *c : m_strip->chips())
            out.append(c->parked().id);
        return out;
    }

    // Members are destroyed in reverse order: the strip goes before the service it reads, and the
    // service before the clock, keychain and console basics it points to. Keep that order when
    // adding a member.
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/parked-strip.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<ParkedStrip> m_strip;
    QStringList m_retrieved;
};

} // namespace

// The instants, in seconds parked, at which a chip may change: two thirds of the time-out rounded
// up, 30 s before its end, and the end itself. For 20 s that is 14 (13.3 rounded up) and 20, as 20
// - 30 is negative and left out. For 31 s it is 21, 1 and 31. The list isn't sorted, as 60 s gives
// 40 before 30. A zero, negative or absent time-out has no instants.
TEST(ParkedChipRules, ThresholdInstants)
{
    const struct {
        std::optional<qint64> timeout;
        QList<qint64> seconds;
    } cases[] = {{120, {80, 90, 120}}, {60, {40, 30, 60}}, {20, {14, 20}}, {31, {21, 1, 31}},
                 {0, {}},              {-5, {}},           {std::nullopt, {}}};
    for (const auto &c : cases)
        EXPECT_EQ(ParkedChip::thresholdSeconds(c.timeout), c.seconds) << c.timeout.value_or(-1);
}

TEST_F(ParkedStripTest, ShowsTheServiceOrderAndIgnoresAnUnchangedList)
{
    EXPECT_TRUE(m_strip->isHidden()); // nothing parked: no space taken
    const QDateTime now = m_clock.now();
    // Ids and lot numbers are both out of order here, so a sort by either would show in chipIds().
    serve({lot("b", "702", 120, now.addSecs(-10), QStringLiteral("Lucía Pérez")), lot("a", "701", 60, now),
           lot("c", "703", std::nullopt, std::nullopt)});
    EXPECT_FALSE(m_strip->isHidden());
    EXPECT_EQ(chipIds(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // The pointer and the rebuild count are the two witnesses: the count must not move for an
    // equal list, and the pointer must survive a changed one.
    ParkedChip *first = m_strip->chips().first();
    const int rebuilds = m_strip->rebuildCount();

    serve(m_service->parked());
    EXPECT_EQ(m_strip->rebuildCount(), rebuilds);

    // A chip that stays keeps its identity; a retrieved call's chip goes.
    serve({lot("b", "702", 120, now.addSecs(-10), QStringLiteral("Lucía Pérez")), lot("d", "704", 45, now)});
    EXPECT_EQ(m_strip->chips().first(), first);
    EXPECT_EQ(chipIds(), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));

    serve({});
    EXPECT_TRUE(m_strip->isHidden());
    EXPECT_TRUE(m_strip->chips().isEmpty());
}

// Four chips on one clock, each with a different path. The 120 s chip passes all stages, at 80 s
// and 90 s. The 60 s chip turns to 2 at 30 s, before its 40 s mark for stage 1. The 20 s chip
// starts at 2. The one without a since counts as just parked, so its 45 s never run down.
TEST_F(ParkedStripTest, UrgencyStagesFollowTheTimeOut)
{
    const QDateTime start = m_clock.now();
    serve({lot("t120", "701", 120, start), lot("t60", "702", 60, start), lot("t20", "703", 20, start),
           lot("nosince", "704", 45, std::nullopt)});
    const auto urgencies = [this] {
        QList<int> out;
        for (ParkedChip *c : m_strip->chips())
            out.append(c->shownUrgency());
        return out;
    };
    // Seconds 29 and 30, and 79 and 80, stand on both sides of a change, which catches a threshold
    // that is off by one.
    const struct {
        int at;
        QList<int> urgency;
    } stages[] = {{0, {0, 0, 2, 0}},  {29, {0, 0, 2, 0}}, {30, {0, 2, 2, 0}},
                  {79, {0, 2, 2, 0}}, {80, {1, 2, 2, 0}}, {90, {2, 2, 2, 0}}, {200, {2, 2, 2, 0}}};
    int at = 0;
    for (const auto &s : stages) {
        // The table holds absolute seconds but the clock moves by steps, so the rows have to stay
        // in rising order.
        m_clock.advance(std::chrono::seconds(s.at - at));
        at = s.at;
        EXPECT_EQ(urgencies(), s.urgency) << "at " << s.at << " s";
    }
    // The chip shows the time parked, not the time left: 200 s is 3:20, and it runs on past the
    // 120 s time-out.
    EXPECT_EQ(m_strip->chips().first()->timeText(), QStringLiteral("3:20"));
    EXPECT_EQ(m_strip->chips().last()->timeText(), QStringLiteral("0:00"));
}

TEST_F(ParkedStripTest, TextsClickMenuAndDrag)
{
    ParkedCall named = lot("p1", "701", 120, m_clock.now(), QStringLiteral("Lucía Pérez"));
    named.parkedBy = QStringLiteral("201");
    named.parkedByName = QStringLiteral("Ana");
    ParkedCall bare = lot("p2", "702", std::nullopt, std::nullopt);
    bare.parkedBy = QStringLiteral("202");
    serve({named, bare});
    ParkedChip *a = m_strip->chips().at(0);
    ParkedChip *b = m_strip->chips().at(1);
    EXPECT_EQ(a->toolTip(), QStringLiteral("Lucía Pérez · aparcada en 701 por Ana. Clic para recuperarla en tu extensión."));
    // A parker known only by number shows as a dash in the chip's tooltip, even though parkedBy is
    // 202.
    EXPECT_EQ(b->toolTip(), QStringLiteral("612345678 · aparcada en 702 por —. Clic para recuperarla en tu extensión."));
    EXPECT_EQ(a->accessibleName(), QStringLiteral("Aparcada en 701: Lucía Pérez. Recuperar"));

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(m_retrieved, QStringList{QStringLiteral("p2>me")});

    const DraggableParked payload = a->dragPayload();
    EXPECT_EQ(payload, (DraggableParked{QStringLiteral("p1"), QStringLiteral("701"), QStringLiteral("Lucía Pérez")}));
    std::unique_ptr<QMimeData> mime(payload.toMimeData());
    // The payload has to survive the trip through its MIME form, since a drop target sees only
    // that.
    EXPECT_EQ(DraggableParked::fromMimeData(*mime), payload);
}

// Each chip reads as its lot, its caller and its time left, the time in the
// urgency's colour; the strip keeps its title.
TEST_F(ParkedStripTest, ShowsChipsAndKeepsAPicture)
{
    const QDateTime now = m_clock.now();
    // One chip for each look: 108 s left of 120 is calm, 35 s left is below the third (40 s) and
    // amber, 19 s left of 60 is below 30 s and red, and no time-out stays calm.
    serve({lot("a", "701", 120, now.addSecs(-12), QStringLiteral("Lucía Pérez")),
           lot("b", "702", 120, now.addSecs(-85), QStringLiteral("Transportes Ebro")),
           lot("c", "703", 60, now.addSecs(-41)), lot("d", "704", std::nullopt, now.addSecs(-5))});
    m_strip->show();
    const pictures::Shots shots = pictures::keep(*m_strip, QStringLiteral("operator"), QStringLiteral("parked-strip"));
    EXPECT_TRUE(pictures::readable(*m_strip));
    EXPECT_TRUE(pictures::showsText(*m_strip, QStringLiteral("APARCADAS")));
    EXPECT_EQ(pictures::textColour(*m_strip, QStringLiteral("APARCADAS")), ui::Color::sky());

    // Calm chips use two colours, steel blue for the badge and secondary text for the time; from
    // stage 1 on both share the urgency's colour.
    const struct {
        const char *lot;
        const char *caller;
        QColor badge;
        QColor time;
    } chips[] = {
        {"701", "Lucía Pérez", ui::Hue::steelBlue(), ui::Color::textSecondary()},
        {"702", "Transportes Ebro", ui::Color::warning(), ui::Color::warning()},
        {"703", "612345678", ui::Color::alert(), ui::Color::alert()},
        {"704", "612345678", ui::Hue::steelBlue(), ui::Color::textSecondary()},
    };
    // Has to stop the test on a mismatch, because the loop below uses the chip's index to read the
    // table.
    ASSERT_EQ(m_strip->chips().size(), qsizetype(std::size(chips)));
    for (qsizetype i = 0; i < m_strip->chips().size(); ++i) {
        ParkedChip *chip = m_strip->chips().at(i);
        const auto &want = chips[i];
        EXPECT_TRUE(pictures::showsText(*chip, QString::fromUtf8(want.caller))) << want.lot;
        EXPECT_TRUE(pictures::showsText(*chip, chip->timeText())) << want.lot;
        EXPECT_EQ(pictures::textColour(*chip, chip->timeText()), want.time) << want.lot;
        // The lot's white number sits on a badge of the urgency's colour.
        const QRect badge = pictures::inkOf(*chip, QString::fromLatin1(want.lot)).adjusted(-2, -2, 2, 2);
        ASSERT_FALSE(badge.isEmpty()) << want.lot;
        // The pictures are of the whole strip, while the ink was measured inside the chip, so the
        // rectangle is moved to the strip's coordinates first.
        const QRect onStrip = badge.translated(chip->mapTo(m_strip.get(), QPoint()));
        EXPECT_TRUE(pictures::dominantIs(shots.one, onStrip, want.badge)) << want.lot;
        EXPECT_TRUE(pictures::dominantIs(shots.two, onStrip, want.badge)) << want.lot;
    }
}
