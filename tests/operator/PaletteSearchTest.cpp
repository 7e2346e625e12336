// The palette's ranking: which sources are listed for which query and mode,
// their scores and texts, the order of ties and the 60-hit cut; the kept
// index gives the same list as the plain ranking.
#include "operator/PaletteTestConsole.h"

#include "operator/PaletteSearch.h"
#include "support/PhoneSearchCases.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace palette_fixture;

namespace {

// Flattens every hit to "id=score", so one comparison with a list of strings checks which hits are
// there, their order and their scores together.
QStringList ids(const QList<PaletteResult> &results)
{
    QStringList out;
    for (const PaletteResult &r : results)
        out << r.id + QLatin1Char('=') + QString::number(r.score);
    return out;
}

// Returns the first hit with the id, or nullptr when it is not listed. The pointer goes into the
// list passed in, so it is good only as long as that list: either keep the list in a variable or
// use the pointer within the same statement.
const PaletteResult *find(const QList<PaletteResult> &results, const QString &id)
{
    for (const PaletteResult &r : results) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// The tenant most tests here share. The scores and texts they expect rest on its details: 203 is
// both the favourite and the line with a note, 500 is listed as an extension and as a queue, and
// contact 2 has no phone. A change here moves expectations in several tests.
PaletteSearchData officeData()
{
    PaletteSearchData d;
    OperatorExtensionDTO ringing = extension("201", "Ana Ruiz", PresenceState::ringing, ExtensionType::user, "Ventas");
    ringing.calls = {call("c1", "600111222", LiveCallState::ringing, "Cliente Uno")};
    OperatorExtensionDTO talking = extension("202", "Bruno Díaz", PresenceState::talking, ExtensionType::user, "Ventas");
    talking.calls = {call("c2", "+34 612 345 678", LiveCallState::talking, "Óscar Pérez")};
    d.extensions = {
        ringing,
        talking,
        extension("203", "Carla Gómez", PresenceState::available, ExtensionType::user, "Soporte"),
        extension("204", "David Sanz", PresenceState::offline, ExtensionType::user, "Soporte"),
        extension("205", "Elena Martín", PresenceState::dnd, ExtensionType::user, "Soporte"),
        extension("500", "Cola Ventas", PresenceState::available, ExtensionType::queue),
        extension("600", "Menú principal", PresenceState::available, ExtensionType::ivr),
    };
    // Index 4 is Elena, 205, so this line rests on the order of the list above. The flag is a
    // field of its own, set beside the dnd presence.
    d.extensions[4].dnd = true;
    d.queues = {queue("500", "Cola Ventas", 3, 90), queue("501", "Cola Soporte", 0, 0)};
    d.queues[0].statsAvailable = true;
    ParkedCall parked;
    parked.id = QStringLiteral("p1");
    parked.lot = QStringLiteral("701");
    parked.peerNumber = QStringLiteral("911222333");
    parked.peerName = QStringLiteral("Proveedor Norte");
    parked.parkedByName = QStringLiteral("Ana Ruiz");
    d.parked = {parked};
    // Derived from the extensions, so it has to come after the list is complete. Ventas ends up
    // with two lines, 201 ringing and 202 talking, which is why its subtitle is later expected to
    // say 2 extensions, 0 free and 1 talking.
    d.departments = departmentsOf(d.extensions);
    // Three shapes of contact: accents, a company and a spaced phone; a company but no phone; a
    // first name and a punctuated phone with neither last name nor company.
    d.contacts = {contact(1, "José", "Álvarez", "+34 699 112 233", "Transportes Sur"),
                  contact(2, "Sin", "Teléfono", nullptr, "Nadie"),
                  contact(3, "Lucía", nullptr, "(91) 555-0123")};
    d.favorites = {QStringLiteral("203")};
    d.notes = {{QStringLiteral("203"), QStringLiteral("Llamar antes de las 3")}};
    return d;
}

} // namespace

// The palette finds a contact by its phone as the inbox finds a conversation.
TEST(PaletteSearchTest, ContactsAreFoundByThePhoneAsTheInboxFindsThem)
{
    PaletteSearchData d;
    // Ids start at 1, so the person at index 0 becomes "contact-1"; the lookup below adds the same
    // 1.
    for (qsizetype i = 0; i < phonesearch::people.size(); ++i)
        d.contacts.append(contact(i + 1, phonesearch::people[i].name, nullptr, phonesearch::people[i].phone));
    PaletteSearchIndex index;
    for (const phonesearch::Case &c : phonesearch::cases) {
        const QList<PaletteResult> results = rankPalette(QString::fromUtf8(c.query), d, index);
        QStringList found; // in the table's order, whatever the ranking
        for (qsizetype i = 0; i < phonesearch::people.size(); ++i) {
            // Looks only for contact ids, so a hit of another kind for the same query, such as the
            // typed number itself, does not disturb the comparison.
            if (find(results, QStringLiteral("contact-%1").arg(i + 1)))
                found << QString::fromUtf8(phonesearch::people[i].phone);
        }
        EXPECT_EQ(found, c.found) << c.query;
    }
}

TEST(PaletteSearchTest, EmptyQueryListsWhatNeedsTheOperator)
{
    PaletteSearchData d = officeData();
    PaletteSearchIndex index;
    // General: the favourite, the ringing line, the queue in alert and two commands.
    EXPECT_EQ(ids(rankPalette(QString(), d, index)),
              strs({"ext-203=300", "ext-201=250", "queue-500=197", "cmd-answerOldest=5", "cmd-shortcuts=5"}));

    // Transfer from 202: every user line but the source, favourites, then free, then the rest (ties by title).
    d.transferMode = true;
    // The line the call comes from is no target for it. Queue 500 and menu 600 stay out too, as
    // the expected list shows: only user lines are offered.
    d.sourceNumber = QStringLiteral("202");
    // A query of blanks alone still lists lines, so it is treated as empty and not as text to look
    // for. The three lines at 10 come as Ana, David, Elena.
    EXPECT_EQ(ids(rankPalette(QStringLiteral("  "), d, index)),
              strs({"ext-203=300", "ext-201=10", "ext-204=10", "ext-205=10"}));
}

TEST(PaletteSearchTest, SourcesScoresAndTexts)
{
    const PaletteSearchData d = officeData();
    PaletteSearchIndex index;

    // The queue the panel also lists as an extension is one queue hit.
    const QList<PaletteResult> ventas = rankPalette(QStringLiteral("ventas"), d, index);
    // Extension 500 carries the same name as queue 500 and would match as well; only the queue's
    // hit may remain.
    EXPECT_EQ(find(ventas, QStringLiteral("ext-500")), nullptr);
    ASSERT_NE(find(ventas, QStringLiteral("queue-500")), nullptr);
    EXPECT_EQ(find(ventas, QStringLiteral("queue-500"))->score, 225 - 3);
    EXPECT_EQ(find(ventas, QStringLiteral("queue-500"))->subtitle,
              QStringLiteral("Cola 500 · 3 en espera · 1 agente libre"));
    const PaletteResult *department = find(ventas, QStringLiteral("dept-Ventas"));
    ASSERT_NE(department, nullptr);
    EXPECT_EQ(department->score, 285);
    EXPECT_EQ(department->subtitle, QStringLiteral("2 extensiones · 0 libres · 1 hablando"));

    // The extension's subtitle carries its call and the note; tint and status follow presence.
    const QList<PaletteResult> bruno = rankPalette(QStringLiteral("bruno"), d, index);
    // first() must not be called on an empty list, so the test stops here if nothing was found.
    ASSERT_FALSE(bruno.isEmpty());
    // The call's peer is named, not its number, and the word before the name depends on the call's
    // state: "con" for this talking line, "suena" for the ringing 201 below.
    EXPECT_EQ(bruno.first().subtitle, QStringLiteral("Ext. 202 · Ventas · con Óscar Pérez"));
    EXPECT_EQ(bruno.first().statusText, QStringLiteral("En llamada"));
    EXPECT_EQ(bruno.first().icon, QStringLiteral("phone.fill"));
    const QList<PaletteResult> carla = rankPalette(QStringLiteral("carla"), d, index);
    EXPECT_EQ(carla.first().tag, QStringLiteral("Favorito"));
    // The favourite comes to 318. The menu line further down starts from the same 290 and 20 but
    // loses 15, so it comes to 295.
    EXPECT_EQ(carla.first().score, 290 + 20 + 8);
    EXPECT_TRUE(carla.first().subtitle.endsWith(QStringLiteral(" · ✎ Llamar antes de las 3")));
    const QList<PaletteResult> ana = rankPalette(QStringLiteral("ana"), d, index);
    EXPECT_EQ(find(ana, QStringLiteral("ext-201"))->statusText, QStringLiteral("Sonando"));
    EXPECT_EQ(find(ana, QStringLiteral("ext-201"))->subtitle, QStringLiteral("Ext. 201 · Ventas · suena Cliente Uno"));

    // Non-user lines lose 15; the parked call, by name or lot.
    EXPECT_EQ(find(rankPalette(QStringLiteral("menu"), d, index), QStringLiteral("ext-600"))->score, 290 + 20 - 15);
    // Two digits are enough for a parked call: "70" is the start of lot 701.
    const QList<PaletteResult> lot = rankPalette(QStringLiteral("70"), d, index);
    ASSERT_NE(find(lot, QStringLiteral("park-p1")), nullptr);
    EXPECT_EQ(find(lot, QStringLiteral("park-p1"))->score, 140);
    EXPECT_EQ(find(lot, QStringLiteral("park-p1"))->subtitle, QStringLiteral("Aparcada en 701 por Ana Ruiz"));

    // Contacts: folded names, phone digits from three characters on, never without a phone.
    const QList<PaletteResult> jose = rankPalette(QStringLiteral("JOSE alv"), d, index);
    ASSERT_FALSE(jose.isEmpty());
    // The query crosses the two name fields: "JOSE" matches "José" and "alv" the start of
    // "Álvarez", with case and accents ignored in both.
    EXPECT_EQ(jose.first().id, QStringLiteral("contact-1"));
    EXPECT_EQ(jose.first().subtitle, QStringLiteral("Transportes Sur · +34 699 112 233"));
    EXPECT_EQ(find(rankPalette(QStringLiteral("nadie"), d, index), QStringLiteral("contact-2")), nullptr);
    // The digits are matched across punctuation: "(91) 555-0123" reads as 915550123, which
    // contains 5550 although the text has a hyphen in the middle of it.
    const QList<PaletteResult> digits = rankPalette(QStringLiteral("5550"), d, index);
    ASSERT_NE(find(digits, QStringLiteral("contact-3")), nullptr);
    EXPECT_EQ(find(digits, QStringLiteral("contact-3"))->score, 80);
    // Without a company the phone stands alone, with no separator in front.
    EXPECT_EQ(find(digits, QStringLiteral("contact-3"))->subtitle, QStringLiteral("(91) 555-0123"));

    // Commands only in the general mode.
    const QList<PaletteResult> tv = rankPalette(QStringLiteral("tv"), d, index);
    ASSERT_NE(find(tv, QStringLiteral("cmd-tvMode")), nullptr);
    EXPECT_EQ(find(tv, QStringLiteral("cmd-tvMode"))->score, 225 - 20);
    // A copy in which only the mode differs. The same index serves both, so the command's absence
    // below comes from the mode and not from other data.
    PaletteSearchData transfer = d;
    transfer.transferMode = true;
    EXPECT_EQ(find(rankPalette(QStringLiteral("tv"), transfer, index), QStringLiteral("cmd-tvMode")), nullptr);
}

TEST(PaletteSearchTest, TypedNumbers)
{
    PaletteSearchData d = officeData();
    PaletteSearchIndex index;
    struct Case {
        const char *query;
        const char *id; // nullptr: no number hit
        int score;
        const char *title;
    };
    // The id keeps the plus sign and the digits while the title keeps the text as typed: "+34 (91)
    // 555-01" gives num-+349155501. At least three digits are needed, counted as characters and
    // not bytes, so two Arabic-Indic digits (four bytes) are refused. Blanks, brackets and hyphens
    // are accepted, a letter or a tab is not. 203 is an extension's number and gets 50 instead of
    // 400.
    const Case cases[] = {
        {"612", "num-612", 400, "Llamar a 612"},
        {"+34 (91) 555-01", "num-+349155501", 400, "Llamar a +34 (91) 555-01"},
        {"203", "num-203", 50, "Llamar a 203"},
        {"\u0666\u0661\u0662", "num-\u0666\u0661\u0662", 400, "Llamar a \u0666\u0661\u0662"},
        {"61", nullptr, 0, nullptr},
        {"\u0666\u0661", nullptr, 0, nullptr},
        {"612a", nullptr, 0, nullptr},
        {"61\t2", nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        const QList<PaletteResult> results = rankPalette(QString::fromUtf8(c.query), d, index);
        const PaletteResult *hit = nullptr;
        // Searches by prefix and not by the expected id, so a refused query fails on a number hit
        // of whatever id.
        for (const PaletteResult &r : results) {
            if (r.id.startsWith(QStringLiteral("num-")))
                hit = &r;
        }
        // A refused row has no id, score or title to compare, so it ends here.
        if (!c.id) {
            EXPECT_EQ(hit, nullptr) << c.query;
            continue;
        }
        ASSERT_NE(hit, nullptr) << c.query;
        EXPECT_EQ(hit->id, QString::fromUtf8(c.id));
        EXPECT_EQ(hit->score, c.score) << c.query;
        EXPECT_EQ(hit->title, QString::fromUtf8(c.title));
    }
    // With a call of one's own the number is a transfer target.
    d.ownCall = true;
    // Only the title changes; the hit is still found under the same id.
    EXPECT_EQ(find(rankPalette(QStringLiteral("612"), d, index), QStringLiteral("num-612"))->title,
              QStringLiteral("Transferir a 612"));
}

// "Ana" two characters into a name that opens with an emoji family ranks
// above "Ana" three characters in, however many code points the family holds.
TEST(PaletteSearchTest, OffsetsCountTheCharactersAReaderSees)
{
    PaletteSearchData d;
    // As a reader counts, "Ana" starts after 3 characters in 301, after 2 in 302 and after 5 in
    // 303. The family in 302 is five code points joined into one character, and the combining
    // accent in 303 belongs to the "e" before it.
    d.extensions = {
        extension("301", "Bo Ana", PresenceState::available, ExtensionType::user, "Ventas"),
        extension("302", "\U0001F468\u200D\U0001F469\u200D\U0001F467 Ana", PresenceState::available,
                  ExtensionType::user, "Ventas"),
        extension("303", "Jose\u0301 Ana", PresenceState::available, ExtensionType::user, "Ventas"),
    };
    PaletteSearchIndex index;
    const QList<PaletteResult> results = rankPalette(QStringLiteral("ana"), d, index);
    QList<PaletteResult> lines;
    // Only the lines' own hits are compared, so a hit from another source cannot upset the
    // expected list.
    for (const PaletteResult &r : results) {
        if (r.id.startsWith(QStringLiteral("ext-")))
            lines << r;
    }
    // Each character before the match costs one point: 250 less 2, 3 and 5.
    EXPECT_EQ(ids(lines), strs({"ext-302=248", "ext-301=247", "ext-303=245"}));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().title, QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 Ana"));
    EXPECT_EQ(results, rankPaletteReference(QStringLiteral("ana"), d));
}

TEST(PaletteSearchTest, TiesGoByTitleAndTheListStopsAtSixty)
{
    PaletteSearchData d;
    // Equal scores: Spanish collation order, not code-point order ("Ángel" before "Bea", "ñ" after "n").
    d.contacts = {contact(1, "Pons", "Zoe", "600000001"), contact(2, "Pons", "Ñandú", "600000002"),
                  contact(3, "Pons", "Ángel", "600000003"), contact(4, "Pons", "Nuria", "600000004"),
                  contact(5, "Pons", "Bea", "600000005")};
    PaletteSearchIndex index;
    QStringList titles;
    // The loop keeps the returned list alive until it ends, so no variable is needed.
    for (const PaletteResult &r : rankPalette(QStringLiteral("pons"), d, index))
        titles << r.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Pons Ángel"), QStringLiteral("Pons Bea"),
                                   QStringLiteral("Pons Nuria"), QStringLiteral("Pons Ñandú"),
                                   QStringLiteral("Pons Zoe")}));

    // Grows the data the index has already seen, so the index must notice the longer list. The new
    // ids run from 100 to 199 and cannot meet the five above.
    for (int i = 0; i < 100; ++i)
        d.contacts.append(contact(100 + i, "Persona", QByteArray::number(i).constData(), "611000000"));
    const QList<PaletteResult> many = rankPalette(QStringLiteral("persona"), d, index);
    EXPECT_EQ(many.size(), 60);
    // The size alone would not show which 60 of the 100 equal matches were kept; comparing with
    // the plain ranking does.
    EXPECT_EQ(many, rankPaletteReference(QStringLiteral("persona"), d));
}

TEST(PaletteSearchTest, KeptIndexRanksLikeThePlainRanking)
{
    // A tenant of mixed data, searched with a spread of queries, keeps giving
    // the plain ranking's list, also after the lists change.
    QRandomGenerator random(28);
    // The three arrays hold 10, 8 and 4 texts, the bounds passed to bounded() below, whose upper
    // end is excluded. Change an array and its bound together.
    const char *first[] = {"Ana", "José", "Lucía", "Óscar", "Ñuria", "Bea", "Carlos", "Íñigo", "María", "Pau"};
    const char *last[] = {"García", "Pérez", "Núñez", "Sanz", "Ortiz", "López", "Güell", "Ruiz"};
    const char *departments[] = {"Ventas", "Soporte técnico", "Atención al cliente", "Administración"};
    PaletteSearchData d;
    for (int i = 0; i < 200; ++i) {
        const QByteArray name = QByteArray(first[random.bounded(10)]) + ' ' + last[random.bounded(8)];
        // Several draws in one call may happen in an order the compiler chooses. That does no
        // harm: the test compares two rankings of the same data and expects no particular names.
        OperatorExtensionDTO ext = extension(QByteArray::number(2000 + i).constData(), name.constData(),
                                             PresenceState(random.bounded(6)), ExtensionType(random.bounded(5) == 0 ? 2 : 0),
                                             departments[random.bounded(4)]);
        if (random.bounded(4) == 0)
            ext.calls = {call("c", "+34 600 123 456", LiveCallState(random.bounded(3)), "Cliente")};
        d.extensions.append(ext);
        if (i % 7 == 0)
            d.favorites.insert(ext.number);
    }
    for (int i = 0; i < 500; ++i) {
        // The drawn part has eight digits at its lowest, 10000000, and at its highest, 99999998,
        // so each phone has nine.
        const QByteArray phone = "6" + QByteArray::number(10000000 + random.bounded(89999999));
        d.contacts.append(contact(i, first[random.bounded(10)], last[random.bounded(8)], phone.constData(),
                                  random.bounded(2) ? "Transportes Sur" : nullptr));
    }
    d.departments = departmentsOf(d.extensions);
    // 2000 is also the number of the first extension, which brings in the case of one number
    // listed both as a line and as a queue.
    d.queues = {queue("2000", "Cola Ventas", 2, 100)};
    PaletteSearchIndex index;
    // The spread covers no text, one and two letters, two words, an accented capital, parts of
    // extension numbers and phones, departments, a company and a command.
    const char *queries[] = {"", "a", "an", "ana", "jose g", "gar", "2", "20", "201", "2015", "600", "6123",
                             "sop", "st", "venta", "tv", "Ñ", "ruiz", "cl", "trans"};
    for (const char *q : queries) {
        EXPECT_EQ(rankPalette(QString::fromUtf8(q), d, index), rankPaletteReference(QString::fromUtf8(q), d)) << q;
    }
    // Unchanged lists keep their folded texts: nothing is folded again per keystroke.
    const FoldedExtensionTexts *kept = index.extensionTexts().data();
    // Addresses are compared, not contents: texts folded again would be equal, and only the
    // buffer's address tells kept ones from new ones.
    const PaletteSearchIndex::ContactTexts *keptContacts = index.contactTexts().data();
    // Updating from a copy checks that the texts are kept because the lists are unchanged, not
    // because the same data object is passed again.
    PaletteSearchData copy = d;
    index.update(copy);
    EXPECT_EQ(index.extensionTexts().data(), kept);
    EXPECT_EQ(index.contactTexts().data(), keptContacts);

    // A poll: lines go, change name, department or caller; the texts follow.
    d.extensions.removeFirst();
    d.contacts.removeLast();
    // The first line has just gone, so index 3 is now extension 2004, and the two edits below
    // touch 2005 and 2006.
    d.extensions[3].name = QStringLiteral("Zacarías Úbeda");
    d.extensions[4].department = QStringLiteral("Zona franca");
    d.extensions[5].calls = {call("c9", "+34 600 999 888", LiveCallState::talking, "Zoila Vaca")};
    // Each of the last four queries aims at one edit: "zac" at the name, "zona" at the department,
    // "zoila" at the caller's name and "999" at the caller's number. "an" is the broad one that
    // also feels the removals.
    for (const char *q : {"an", "zac", "zona", "zoila", "999"})
        EXPECT_EQ(rankPalette(QString::fromUtf8(q), d, index), rankPaletteReference(QString::fromUtf8(q), d)) << q;
}
