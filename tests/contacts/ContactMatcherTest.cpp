/*
 * Checks how a phone number gets a name: PBX contacts and address-book cards are merged into one
 * map, keyed by the last nine digits of each number, and a conversation's number is looked up in
 * it. Tests on the fixture set the fake book's reading, call refresh() and then look at
 * resolvedNames() or name(). The matcher takes its time from the fixture's clock and skips a
 * refresh that comes less than 60 s after the last run, so a test has to move the clock, or clear
 * the last refresh, before a second one. The final test takes the same path with the real address
 * book.
 */
#include "contacts/ContactMatcher.h"
#include "model/Conversation.h"
#include "support/EdsSession.h"
#include "support/TestPaths.h"

#include "FakeAddressBook.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The numbers go in the order mobile, work, home. Absent and empty strings are both accepted,
// because the matcher has to cope with either.
Contact pbx(qint64 id, const QString &first, std::optional<QString> last, std::optional<QString> mobile,
            std::optional<QString> work = std::nullopt, std::optional<QString> home = std::nullopt)
{
    Contact c;
    c.id = id;
    c.firstName = first;
    c.lastName = std::move(last);
    c.phoneMobile = std::move(mobile);
    c.phoneWork = std::move(work);
    c.phoneHome = std::move(home);
    return c;
}

// The matcher is declared last on purpose: it uses the book and reads the clock, so both must be
// built before it and destroyed after it.
class ContactMatcherTest : public ::testing::Test {
protected:
    // The clock reads the field at each call, so assigning to it moves time without any waiting.
    ContactMatcherTest() : matcher(book, [this] { return now; }) {}

    // Returns when the whole refresh is done, so names can be checked right after. It isn't for a
    // held book, whose read would not end until released.
    void refresh(const QList<Contact> &list) { QCoro::waitFor(matcher.refresh(list)); }

    FakeAddressBook book;
    std::chrono::milliseconds now{1'000'000};
    ContactMatcher matcher;
};

} // namespace

TEST_F(ContactMatcherTest, PhonebookAndAddressBookMergeWithTheirPrecedence)
{
    book.reading.cards = {
        card(QStringLiteral("Ana"), QStringLiteral("Mac"), {{QStringLiteral("móvil"), QStringLiteral("611 204 318")}}),
        card(QStringLiteral("Primera"), {}, {{QStringLiteral("móvil"), QStringLiteral("600000001")}}),
        card(QStringLiteral("Segunda"), {}, {{QStringLiteral("móvil"), QStringLiteral("+34 600 000 001")}}),
        card({}, {}, {{QStringLiteral("trabajo"), QStringLiteral("912000111")}}, QStringLiteral("Solo Empresa")),
        card(QStringLiteral("Sin"), QStringLiteral("Número"), {}),
        card(QStringLiteral("Libre"), {}, {{QStringLiteral("casa"), QStringLiteral("700 700 700")}}),
    };
    // "+34 611 204 318" and "0034611204318" have 11 and 13 digits but the same last nine,
    // 611204318. Contacts 1 and 2 therefore compete for one key, along with Ana's card.
    refresh({
        pbx(1, QStringLiteral("Marta"), QStringLiteral("Iglesias"), QStringLiteral("+34 611 204 318")),
        pbx(2, QStringLiteral("Marta"), QStringLiteral("Segunda"), QStringLiteral("0034611204318")),
        // An empty full name adds nothing and leaves its number free.
        pbx(3, QString(), std::nullopt, QStringLiteral("700700700")),
        pbx(4, QStringLiteral("Recepción"), std::nullopt, std::nullopt, QStringLiteral("101"), QStringLiteral("")),
        pbx(5, QStringLiteral("Lola"), QStringLiteral(""), QStringLiteral("***")),
    });
    const QHash<QString, QString> &names = matcher.resolvedNames();
    // The later PBX contact wins; a PBX name beats the address book's.
    EXPECT_EQ(names.value(QStringLiteral("611204318")), QStringLiteral("Marta Segunda"));
    // A missing last name leaves no trailing space behind.
    EXPECT_EQ(names.value(QStringLiteral("101")), QStringLiteral("Recepción"));
    // The first address-book card wins among cards.
    EXPECT_EQ(names.value(QStringLiteral("600000001")), QStringLiteral("Primera"));
    EXPECT_EQ(names.value(QStringLiteral("700700700")), QStringLiteral("Libre"));
    // Organisation-only and number-less cards add nothing; neither do numbers without digits.
    EXPECT_FALSE(names.contains(QStringLiteral("912000111")));
    // "***" leaves no digits; filed under an empty key, Lola would be the answer for every number
    // without digits.
    EXPECT_FALSE(names.contains(QString()));
    // The four keys are 611204318, 101, 600000001 and 700700700.
    EXPECT_EQ(names.size(), 4);
    // Of six cards, the organisation-only and the number-less one are dropped. Segunda is still
    // kept, though its number already belongs to Primera.
    EXPECT_EQ(matcher.deviceContacts().size(), 4);

    Conversation conversation;
    // No phone at all and an empty phone are separate cases; neither finds a name.
    EXPECT_EQ(matcher.name(conversation), std::nullopt);
    conversation.contactPhone = QString();
    EXPECT_EQ(matcher.name(conversation), std::nullopt);
    // The digits are 34600000001, and the last nine give 600000001.
    conversation.contactPhone = QStringLiteral("+34 600-000-001");
    EXPECT_EQ(matcher.name(conversation), QStringLiteral("Primera"));
    conversation.contactPhone = QStringLiteral("999");
    EXPECT_EQ(matcher.name(conversation), std::nullopt);
}

// A number is filed under its last nine decimal digits of whatever script,
// as written: Arabic-Indic and fullwidth numbers find their own contacts,
// not the ones written in ASCII digits, and other numerals are no digits.
TEST_F(ContactMatcherTest, NumbersOfOtherScriptsAreFiledByTheirOwnDigits)
{
    book.reading.cards = {
        card(QStringLiteral("Karim"), {}, {{QStringLiteral("móvil"), QStringLiteral("+٣٤ ٦٠٠ ١١١ ٢٢٢")}}),
        card(QStringLiteral("Yuki"), {}, {{QStringLiteral("móvil"), QStringLiteral("６１２ ３４５ ６７８")}}),
    };
    refresh({
        pbx(1, QStringLiteral("Ana"), std::nullopt, QStringLiteral("600 111 222")),
        pbx(2, QStringLiteral("Medio"), std::nullopt, QStringLiteral("½ ½ ½")),
    });
    // In the second case the ASCII zeros fall off the front, since only the last nine of the 13
    // digits count. "612345678" has the same value as Yuki's number but other characters, so it
    // finds nobody.
    const struct {
        const char *phone;
        std::optional<QString> name;
    } cases[] = {
        {"٦٠٠١١١٢٢٢", QStringLiteral("Karim")},
        {"00٣٤ ٦٠٠ ١١١ ٢٢٢", QStringLiteral("Karim")},
        {"+34 600 111 222", QStringLiteral("Ana")},
        {"＋３４ ６１２ ３４５ ６７８", QStringLiteral("Yuki")},
        {"612345678", std::nullopt},
        {"½ ½ ½", std::nullopt},
    };
    for (const auto &c : cases) {
        Conversation conversation;
        // Decoded first, because digits must be counted as characters: an Arabic-Indic digit takes
        // two bytes in UTF-8.
        conversation.contactPhone = QString::fromUtf8(c.phone);
        EXPECT_EQ(matcher.name(conversation), c.name) << c.phone;
    }
    EXPECT_EQ(matcher.resolvedNames().value(QStringLiteral("٦٠٠١١١٢٢٢")), QStringLiteral("Karim"));
    EXPECT_EQ(matcher.resolvedNames().size(), 3) << "the fractions file nothing";
}

TEST_F(ContactMatcherTest, RefreshRunsAtMostOnceAMinuteOnTheMonotonicClock)
{
    // A copy, as the clock itself moves in the loop below.
    const std::chrono::milliseconds t0 = now;
    refresh({pbx(1, QStringLiteral("Uno"), std::nullopt, QStringLiteral("111"))});
    ASSERT_EQ(book.reads, 1);
    ASSERT_EQ(matcher.lastRefresh(), t0);

    // Offsets from the first run; a run restarts the minute from its own start.
    const struct {
        // The run at 60,000 restarts the minute, so 119,999 is only 59,999 ms later and is
        // skipped, while 120,000 runs again.
        std::chrono::milliseconds at;
        bool runs;
    } steps[] = {{0ms, false}, {59'999ms, false}, {60'000ms, true}, {119'999ms, false}, {120'000ms, true}};
    int reads = 1;
    int number = 200;
    for (const auto &step : steps) {
        now = t0 + step.at;
        // A new number for each step, 201 to 205, so finding it among the names shows that this
        // very list was taken.
        const QString own = QString::number(++number);
        refresh({pbx(number, QStringLiteral("N"), std::nullopt, own)});
        reads += step.runs ? 1 : 0;
        EXPECT_EQ(book.reads, reads) << step.at.count();
        // A skipped refresh drops its list.
        EXPECT_EQ(matcher.resolvedNames().contains(own), step.runs) << step.at.count();
    }
    EXPECT_EQ(matcher.lastRefresh(), t0 + 120'000ms);
}

TEST_F(ContactMatcherTest, UnlinkingDuringARefreshKeepsTheFormerPhonebookOut)
{
    // Keeps the read pending, so the refresh stays halfway while the unlinking happens.
    book.hold = true;
    // Called on the matcher directly, since the fixture's refresh() would wait for the held read.
    auto running = matcher.refresh({pbx(1, QStringLiteral("Antiguo"), QStringLiteral("Usuario"), QStringLiteral("611111111"))});
    ASSERT_EQ(book.heldCount(), 1);

    // Unlinking, as the unlink steps do it.
    matcher.setAppContacts({});
    // Without this the next user's refresh, one second later, would fall inside the minute and be
    // skipped.
    matcher.setLastRefresh(std::nullopt);
    matcher.rebuildNames();

    // Set after the refresh began but before the read is released: the cards still count, while
    // the phonebook passed to that refresh no longer does.
    book.reading.cards = {card(QStringLiteral("Vecina"), {}, {{QStringLiteral("móvil"), QStringLiteral("622222222")}})};
    book.releaseOne();
    QCoro::waitFor(std::move(running));
    EXPECT_FALSE(matcher.resolvedNames().contains(QStringLiteral("611111111")));
    EXPECT_EQ(matcher.resolvedNames().value(QStringLiteral("622222222")), QStringLiteral("Vecina"));
    // The next user's first refresh is not held back by the outdated run.
    EXPECT_EQ(matcher.lastRefresh(), std::nullopt);
    book.hold = false;
    // Far less than a minute, so the refresh below runs only if the last refresh is still unset.
    now += 1s;
    refresh({pbx(2, QStringLiteral("Nuevo"), std::nullopt, QStringLiteral("633333333"))});
    EXPECT_EQ(matcher.resolvedNames().value(QStringLiteral("633333333")), QStringLiteral("Nuevo"));
}

TEST_F(ContactMatcherTest, LostAddressBookKeepsEarlierNamesAndAPartialReadIsUsed)
{
    book.reading.cards = {card(QStringLiteral("Ana"), {}, {{QStringLiteral("móvil"), QStringLiteral("611000000")}})};
    refresh({});
    ASSERT_EQ(matcher.resolvedNames().value(QStringLiteral("611000000")), QStringLiteral("Ana"));

    book.reading = {AddressBookReading::Access::unavailable, {}, QStringLiteral("sin servicio")};
    // Needed for the refresh to run at all; if it were skipped, the checks below would pass
    // without a lost address book ever being read.
    now += 60s;
    // Made after the first refresh, whose change is therefore not counted.
    QSignalSpy changed(&matcher, &ContactMatcher::resolvedNamesChanged);
    refresh({});
    EXPECT_EQ(matcher.resolvedNames().value(QStringLiteral("611000000")), QStringLiteral("Ana"));
    EXPECT_EQ(changed.count(), 0);

    // Granted access together with an error is a partial read: its cards are used and the error is
    // only logged.
    book.reading = {AddressBookReading::Access::granted,
                    {card(QStringLiteral("Berta"), {}, {{QStringLiteral("casa"), QStringLiteral("933000000")}})},
                    QStringLiteral("Personal: conexión perdida")};
    now += 60s;
    testing::internal::CaptureStdout();
    refresh({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ContactMatcher] Error fetching device contacts: Personal: conexión perdida"), std::string::npos)
        << out;
    EXPECT_EQ(matcher.resolvedNames().value(QStringLiteral("933000000")), QStringLiteral("Berta"));
    // One signal for two refreshes: the one with the lost book changed no names and so sent none.
    EXPECT_EQ(changed.count(), 1);
}

// The real desktop address book: Evolution Data Server on a private bus.
TEST(ContactMatcherEds, NamesFromTheDesktopAddressBook)
{
    auto eds = EdsSession::shared();
    ASSERT_TRUE(eds.has_value()) << eds.error().toStdString();
    ASSERT_TRUE((*eds)->fillFromFile(testpaths::sourceDir() + QStringLiteral("/tests/contacts/data/contacts.vcf")));
    // A clock that stands still is enough for a single refresh, which runs because there was none
    // before it.
    ContactMatcher matcher(AddressBook::system(), [] { return 0ms; });
    QCoro::waitFor(matcher.refresh({}));
    const QHash<QString, QString> &names = matcher.resolvedNames();
    // Each of Inés's three numbers gets its own key; "(+34) 93-444-55-66", for example, ends in
    // 934445566.
    EXPECT_EQ(names.value(QStringLiteral("600111222")), QStringLiteral("Inés Núñez"));
    EXPECT_EQ(names.value(QStringLiteral("915550102")), QStringLiteral("Inés Núñez"));
    EXPECT_EQ(names.value(QStringLiteral("934445566")), QStringLiteral("Inés Núñez"));
    EXPECT_EQ(names.value(QStringLiteral("611333444")), QStringLiteral("Ángel Ibáñez"));
    EXPECT_EQ(names.value(QStringLiteral("2001")), QStringLiteral("Chloé"));
    // The company-only card has no name to give.
    EXPECT_FALSE(names.contains(QStringLiteral("912000111")));
    // Three numbers of Inés, one of Ángel and one of Chloé; the card without a number and the
    // company add nothing.
    EXPECT_EQ(names.size(), 5);
}
