/*
 * Reads address cards from the desktop's contact service and checks what arrives. The service
 * tests take the shared EdsSession, fill its book and call readNow(), which keeps the event loop
 * running until the reading is there. Because the session is shared, each of them fills the book
 * with the cards it expects, and the one that stops the services starts them again. The last test
 * needs no service: it sends a reading through toJson() and fromJson(), then feeds in broken
 * output.
 */
#include "platform/AddressBook.h"
#include "support/EdsSession.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

namespace {

// On a timeout the expectation fails and an empty reading is returned. Asking an unfinished future
// for its result would block this thread, and with it the event loop the read depends on.
AddressBookReading readNow()
{
    // The helper process reports through the event loop.
    QFuture<AddressBookReading> future = AddressBook::system().readAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 40'000));
    return future.isFinished() ? future.result() : AddressBookReading{};
}

// The first match, or null if there is none. The pointer goes into reading.cards, so the reading
// must outlive it.
const AddressCard *byGiven(const AddressBookReading &reading, const QString &given)
{
    const auto it = std::ranges::find_if(reading.cards, [&](const AddressCard &c) { return c.givenName == given; });
    return it == reading.cards.end() ? nullptr : &*it;
}

} // namespace

// Every card as stored, with its numbers in the card's order and labels in Spanish.
TEST(AddressBookEds, ReadsEveryCardOfTheLocalBook)
{
    auto eds = EdsSession::shared();
    ASSERT_TRUE(eds.has_value()) << eds.error().toStdString();
    ASSERT_TRUE((*eds)->fillFromFile(testpaths::sourceDir() + QStringLiteral("/tests/contacts/data/contacts.vcf")));

    const AddressBookReading reading = readNow();
    ASSERT_EQ(reading.access, AddressBookReading::Access::granted);
    // Checked apart from the access, since a granted reading can carry an error as well.
    EXPECT_FALSE(reading.error.has_value()) << reading.error.value_or(QString()).toStdString();
    ASSERT_EQ(reading.cards.size(), 5);

    const AddressCard *ines = byGiven(reading, QStringLiteral("Inés"));
    ASSERT_TRUE(ines);
    EXPECT_EQ(ines->familyName, QStringLiteral("Núñez"));
    EXPECT_EQ(ines->organization, QStringLiteral("Óptica Núñez"));
    // Numbers stay exactly as written, brackets and hyphens included; only the labels are
    // translated.
    const QList<AddressCard::Phone> phones{{QStringLiteral("móvil"), QStringLiteral("+34 600 111 222")},
                                           {QStringLiteral("trabajo"), QStringLiteral("91 555 01 02")},
                                           {QStringLiteral("casa"), QStringLiteral("(+34) 93-444-55-66")}};
    EXPECT_EQ(ines->phones, phones);
    EXPECT_EQ(ines->emails, (QStringList{QStringLiteral("ines@opticanunez.example"), QStringLiteral("ines.casa@example.org")}));
    // Only the end of the id is compared, as the part before the slash isn't known to the test.
    EXPECT_TRUE(ines->id.endsWith(QStringLiteral("/ines-nunez"))) << ines->id.toStdString();

    const AddressCard *noNumber = byGiven(reading, QStringLiteral("Begoña"));
    ASSERT_TRUE(noNumber);
    EXPECT_TRUE(noNumber->phones.isEmpty());

    const AddressCard *unlabelled = byGiven(reading, QStringLiteral("Chloé"));
    ASSERT_TRUE(unlabelled);
    EXPECT_EQ(unlabelled->phones, (QList<AddressCard::Phone>{{QStringLiteral("teléfono"), QStringLiteral("2001")}}));

    // The company-only card: no name at all, still read.
    const AddressCard *company = byGiven(reading, QString());
    // The null string passed to byGiven() matches an empty given name, because QString compares
    // null and empty as equal.
    ASSERT_TRUE(company);
    EXPECT_EQ(company->organization, QStringLiteral("Fontanería Ruiz"));
    EXPECT_TRUE(company->familyName.isEmpty());
}

// Without the address-book service nothing can be read, and it says so;
// back again, it is read again.
TEST(AddressBookEds, ServiceNotRunningIsUnavailable)
{
    auto eds = EdsSession::shared();
    ASSERT_TRUE(eds.has_value()) << eds.error().toStdString();
    (*eds)->stopServices();
    // A stopped service must still finish the future: the failure comes as a result with no cards
    // and an error, not as a timeout.
    const AddressBookReading gone = readNow();
    EXPECT_EQ(gone.access, AddressBookReading::Access::unavailable);
    EXPECT_TRUE(gone.cards.isEmpty());
    EXPECT_TRUE(gone.error.has_value());

    ASSERT_TRUE((*eds)->startServices());
    // In a vCard the N field puts the family name first, so "Ortiz;Íñigo" must come back with
    // Íñigo as the given name.
    ASSERT_TRUE((*eds)->fill(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ortiz;Íñigo;;;\r\nTEL;TYPE=CELL:644 000 111\r\n"
                                            "END:VCARD\r\n")));
    const AddressBookReading back = readNow();
    ASSERT_EQ(back.access, AddressBookReading::Access::granted);
    ASSERT_EQ(back.cards.size(), 1);
    EXPECT_EQ(back.cards.first().givenName, QStringLiteral("Íñigo"));
}

// What travels between the helper and the program: a reading survives the
// trip whole, and anything else is a failed reading, never a crash.
TEST(AddressBookReadingJson, RoundTripAndBadOutput)
{
    // Chosen to be awkward: quotes inside a name, accents, a no-break space in a number, a card
    // with nothing but its id, and an error next to granted access.
    AddressBookReading reading{AddressBookReading::Access::granted,
                               {AddressCard{QStringLiteral("b/1"), QStringLiteral("Íñigo"), QStringLiteral("Ortiz"),
                                            QStringLiteral("Fontanería \"Ortiz\""),
                                            {{QStringLiteral("móvil"), QStringLiteral("+34 600\u00a0111")}},
                                            {QStringLiteral("a@b.example")}},
                                AddressCard{QStringLiteral("b/2"), {}, {}, {}, {}, {}}},
                               QStringLiteral("Personal: cortado")};
    const AddressBookReading back = addressbook::fromJson(addressbook::toJson(reading));
    EXPECT_EQ(back.access, reading.access);
    EXPECT_EQ(back.cards, reading.cards);
    EXPECT_EQ(back.error, reading.error);

    // Forty bytes end well inside the document, as when the helper dies while writing.
    const QByteArray cut = addressbook::toJson(reading).left(40);
    // "[]" and "null" are well-formed JSON but hold no reading, so parsing without an error isn't
    // enough to accept the output.
    for (const QByteArray &bad : {QByteArray(), QByteArrayLiteral("[]"), QByteArrayLiteral("null"), cut}) {
        const AddressBookReading r = addressbook::fromJson(bad);
        EXPECT_EQ(r.access, AddressBookReading::Access::unavailable) << bad.constData();
        EXPECT_TRUE(r.cards.isEmpty());
        EXPECT_TRUE(r.error.has_value());
    }
}
