/*
 * Checks the logic under the contacts screen without widgets: loading, sorting, searching, refusal
 * of access, and the split into letter sections. The fixture connects the model to a simulated
 * backend and a fake address book; a test sets the reply or the reading first, then runs the load
 * to its end and inspects the model. The two sources sort differently, the phonebook by code point
 * and the address book by the user's locale, and the expected orders depend on that. Searching and
 * sectioning are tested as plain functions on hand-made contacts.
 */
#include "api/APIClient.h"
#include "contacts/ContactSections.h"
#include "contacts/ContactsViewModel.h"
#include "support/BackendServer.h"
#include "support/ScopedLocale.h"

#include "FakeAddressBook.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSignalSpy>

namespace {

constexpr char kToken[] = "contacts-token";
// The query string is part of the key under which replies and forced errors are registered.
const QString kRoute = QStringLiteral("/api/contacts.php?action=list");

// Leaving out the last name is not the same as passing an empty one: an absent name adds nothing
// to the full name, while an empty one still adds the separating space.
Contact named(qint64 id, const QString &first, std::optional<QString> last = std::nullopt)
{
    Contact c;
    c.id = id;
    c.firstName = first;
    c.lastName = std::move(last);
    return c;
}

QStringList fullNames(const QList<Contact> &list)
{
    QStringList out;
    for (const Contact &c : list)
        out.append(c.fullName());
    return out;
}

class ContactsViewModelTest : public ::testing::Test {
protected:
    ContactsViewModelTest()
        : api([this] {
              // Runs during construction and reads the server's TLS configuration at once, so the
              // server must be declared before the client, and the client and address book before
              // the model that takes them.
              APIClient::Config c;
              c.token = [] { return std::optional<QString>(QString::fromLatin1(kToken)); };
              c.baseURL = [this] { return server.baseURL(); };
              c.demoActive = [] { return false; };
              c.tls = server.sslConfiguration();
              return c;
          }()),
          model(api, book)
    {
        server.sim().setTokens(QString::fromLatin1(kToken), QStringLiteral("refresh"));
    }

    // Pastes the text unchecked into the success envelope, so it must be valid JSON by itself:
    // "[]" becomes {"success":true,"data":[]}. Call it before the load that should see it.
    void serve(const QByteArray &data)
    {
        server.sim().setReply(kRoute, {200, QByteArrayLiteral("{\"success\":true,\"data\":") + data + '}'});
    }

    BackendServer server;
    FakeAddressBook book;
    APIClient api;
    ContactsViewModel model;
};

} // namespace

TEST_F(ContactsViewModelTest, PhonebookIsSortedByCodePointAndAFailedReloadKeepsIt)
{
    serve(QByteArrayLiteral(R"([
        {"id":1,"tenant_id":1,"first_name":"ángel","last_name":"Sanz"},
        {"id":2,"tenant_id":1,"first_name":"Álvaro"},
        {"id":3,"tenant_id":1,"first_name":"beatriz"},
        {"id":4,"tenant_id":1,"first_name":"Zoe"},
        {"id":5,"tenant_id":1,"first_name":"","last_name":"Anónimo"},
        {"id":6,"tenant_id":1,"first_name":"Zoe"},
        {"id":7,"tenant_id":1,"first_name":"Ana","last_name":""}
    ])"));
    QSignalSpy loading(&model, &ContactsViewModel::isLoadingChanged);
    QCoro::waitFor(model.loadContacts());
    // Plain code-point order of the full name: the space before "Anónimo", left by the empty first
    // name, sorts ahead of letters, capitals come before "beatriz", and "Á" (U+00C1) and "á"
    // (U+00E1) come after the unaccented ones.
    EXPECT_EQ(fullNames(model.contacts()),
              (QStringList{QStringLiteral(" Anónimo"), QStringLiteral("Ana "), QStringLiteral("Zoe"), QStringLiteral("Zoe"),
                           QStringLiteral("beatriz"), QStringLiteral("Álvaro"), QStringLiteral("ángel Sanz")}));
    ASSERT_EQ(model.contacts().size(), 7);
    // Equal names keep the server's order.
    EXPECT_EQ(model.contacts().at(2).id, 4);
    EXPECT_EQ(model.contacts().at(3).id, 6);
    // One change when the load starts and one when it ends.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.error(), std::nullopt);

    server.sim().forceStatus(kRoute, 500, QByteArrayLiteral("{\"message\":\"caído\"}"), 1);
    testing::internal::CaptureStdout();
    QCoro::waitFor(model.loadContacts());
    const std::string out = testing::internal::GetCapturedStdout();
    // The user sees a fixed text, not the server's own "caído"; the failure itself goes to
    // standard output, hence the capture around the load.
    EXPECT_EQ(model.error(), QStringLiteral("No se pudieron cargar los contactos"));
    EXPECT_NE(out.find("[CONTACTS] Fetch ERROR: "), std::string::npos) << out;
    EXPECT_EQ(model.contacts().size(), 7);
    EXPECT_FALSE(model.isLoading());

    // A reply without a list leaves the list; the next success clears the error.
    server.sim().setReply(kRoute, {200, QByteArrayLiteral("{\"success\":true,\"data\":null}")});
    QCoro::waitFor(model.loadContacts());
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.contacts().size(), 7);
}

// Matching is a plain substring test that ignores case but not accents or spaces. "4471" is found
// inside the work number 912447100, while "611204" misses "611 204 318". The home number and the
// notes are not searched. The query is not trimmed: one space matches, two do not.
TEST(ContactsSearch, FieldsSearchedAndHowTheyCompare)
{
    Contact c = named(1, QStringLiteral("Marta"), QStringLiteral("Iglesias"));
    c.company = QStringLiteral("Clínica Dental");
    c.phoneMobile = QStringLiteral("611 204 318");
    c.phoneWork = QStringLiteral("912447100");
    c.phoneHome = QStringLiteral("933000000");
    c.email = QStringLiteral("Marta@Clinica.example");
    c.notes = QStringLiteral("prefiere correo");
    const struct {
        const char *query;
        bool found;
    } cases[] = {
        {"", true},           {"marta", true},   {"IGLESIAS", true}, {"clínica", true}, {"clinica dental", false},
        {"611 204", true},    {"611204", false}, {"4471", true},     {"933", false},   {"@clinica", true},
        {"correo", false},    {" ", true},       {"  ", false},
    };
    for (const auto &t : cases)
        EXPECT_EQ(ContactsViewModel::matches(c, QString::fromUtf8(t.query)), t.found) << t.query;

    // Address-book cards are searched in all their numbers, so "93 4" is found in the second one.
    // The label "móvil" is not searched.
    DeviceContact d;
    d.firstName = QStringLiteral("Inés");
    d.company = QStringLiteral("Óptica");
    d.phones = {{QStringLiteral("móvil"), QStringLiteral("600111222")}, {QStringLiteral("casa"), QStringLiteral("93 444")}};
    d.email = QStringLiteral("contacto@example.org");
    const struct {
        const char *query;
        bool found;
    } device[] = {{"inés", true}, {"ines", false}, {"ÓPTICA", true}, {"93 4", true}, {"móvil", false}, {"example", true}};
    for (const auto &t : device)
        EXPECT_EQ(ContactsViewModel::matches(d, QString::fromUtf8(t.query)), t.found) << t.query;
}

TEST_F(ContactsViewModelTest, AddressBookCardsAndTheDeniedStateThatStays)
{
    book.reading = {AddressBookReading::Access::unavailable, {}, QStringLiteral("sin servicio")};
    testing::internal::CaptureStdout();
    QCoro::waitFor(model.loadDeviceContacts());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[CONTACTS] Permission error: sin servicio"), std::string::npos) << out;
    EXPECT_TRUE(model.contactsPermissionDenied());
    EXPECT_FALSE(model.isLoading());

    book.reading = {AddressBookReading::Access::granted,
                    {card(QStringLiteral("zoe"), {}, {}),
                     card({}, {}, {}),
                     card(QStringLiteral("Álex"), QStringLiteral("Ruiz"),
                          {{QStringLiteral("móvil"), QStringLiteral("600")}, {QStringLiteral("casa"), QStringLiteral("93")}},
                          QStringLiteral("Óptica"), {QStringLiteral("a@x.example"), QStringLiteral("b@x.example")}),
                     card(QStringLiteral("Berta"), QStringLiteral("Vidal"), {}, QString()),
                     card(QStringLiteral("berta"), QStringLiteral("Álvarez"), {})},
                    std::nullopt};
    // A desktop in Spanish: its collation puts accented letters with their base.
    {
        // The locale has to be in place while the load runs, because that is when the cards are
        // sorted.
        const ScopedLocale spanish(QLocale(QLocale::Spanish, QLocale::Spain));
        QCoro::waitFor(model.loadDeviceContacts());
    }
    // Once refused, it stays so for the life of the model.
    EXPECT_TRUE(model.contactsPermissionDenied());
    ASSERT_EQ(model.deviceContacts().size(), 5);
    // Looked up by a field, since loading puts the cards in a new order.
    const DeviceContact &alex = *std::ranges::find_if(model.deviceContacts(),
                                                      [](const DeviceContact &d) { return d.firstName == QStringLiteral("Álex"); });
    EXPECT_EQ(alex.fullName(), QStringLiteral("Álex Ruiz"));
    EXPECT_EQ(alex.company, QStringLiteral("Óptica"));
    // The card has two mail addresses and the contact keeps the first.
    EXPECT_EQ(alex.email, QStringLiteral("a@x.example"));
    EXPECT_EQ(alex.phones.size(), 2);
    const DeviceContact &berta = *std::ranges::find_if(model.deviceContacts(),
                                                       [](const DeviceContact &d) { return d.lastName == QStringLiteral("Vidal"); });
    // An empty company on the card becomes no company at all.
    EXPECT_EQ(berta.company, std::nullopt);
    // A card without name or number is listed, with an empty name.
    EXPECT_EQ(std::ranges::count_if(model.deviceContacts(), [](const DeviceContact &d) { return d.fullName().isEmpty(); }), 1);
    // Given-name order in the user's locale, as the desktop sorts: accents
    // and case aside, the family name between equal given names.
    QStringList order;
    for (const DeviceContact &d : model.deviceContacts())
        order.append(d.fullName());
    // By code point "Berta Vidal" would precede "berta Álvarez", and "Álex" would come last. Here
    // the two given names count as equal, so the family names decide, with "Á" sorting as an A,
    // before "V".
    EXPECT_EQ(order, (QStringList{QString(), QStringLiteral("Álex Ruiz"), QStringLiteral("berta Álvarez"),
                                  QStringLiteral("Berta Vidal"), QStringLiteral("zoe")}));
}

// The address book refused while the phonebook is still on its way: the
// screen keeps saying it loads, and a refusal without a reason says nothing.
TEST_F(ContactsViewModelTest, ARefusalLeavesThePhonebooksLoadAndIsSilentWithoutAReason)
{
    serve("[]");
    // The task starts at once and is kept without being awaited, so the phonebook load is pending
    // while the address book is read.
    QCoro::Task<> phonebook = model.loadContacts();
    ASSERT_TRUE(model.isLoading());
    book.reading = {AddressBookReading::Access::unavailable, {}, std::nullopt};
    testing::internal::CaptureStdout();
    QCoro::waitFor(model.loadDeviceContacts());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Permission error"), std::string::npos) << out;
    EXPECT_TRUE(model.contactsPermissionDenied());
    EXPECT_TRUE(model.isLoading()) << "the phonebook still loads";
    // Waiting for the pending task lets the load end before the fixture it uses is destroyed, and
    // shows that the loading state does clear.
    QCoro::waitFor(std::move(phonebook));
    EXPECT_FALSE(model.isLoading());
}

TEST(ContactsSections, KeysOrderAndTheCountLine)
{
    const QList<Contact> list{named(1, QStringLiteral("ángela")), named(2, QStringLiteral("Zoe")), named(3, QString()),
                              named(4, QStringLiteral("1º Recepción")), named(5, QStringLiteral("ana")),
                              named(6, QStringLiteral("Ana")), named(7, QStringLiteral("ßeta")),
                              named(8, QStringLiteral("A\u0301ngel"))};
    // The key is the first character, upper-cased and composed, so "ángela" and the decomposed
    // "Ángel" share "Á" while "ana" and "Ana" share "A". An empty name goes under "#".
    const auto sections = contactlist::sections(list);
    QStringList keys;
    for (const auto &s : sections)
        keys.append(s.key);
    // "#" and digits before A; Á (composed or not) after Z; full upper-casing (ß → SS).
    EXPECT_EQ(keys, (QStringList{QStringLiteral("#"), QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("SS"),
                                 QStringLiteral("Z"), QStringLiteral("Á")}));
    EXPECT_EQ(sections.at(2).items.size(), 2);
    EXPECT_EQ(sections.at(2).items.at(0).id, 5); // the filtered order inside a section
    EXPECT_EQ(sections.at(5).items.size(), 2);

    // Only 1 takes the singular; 0 is plural. The source decides how the line ends.
    EXPECT_EQ(contactlist::countText(1, ContactSource::app), QStringLiteral("1 contacto en la centralita"));
    EXPECT_EQ(contactlist::countText(0, ContactSource::device), QStringLiteral("0 contactos en este equipo"));
    EXPECT_EQ(contactlist::countText(12, ContactSource::app), QStringLiteral("12 contactos en la centralita"));

    Contact c = named(9, QStringLiteral("X"));
    EXPECT_EQ(contactlist::primaryNumber(c), std::nullopt);
    c.phoneHome = QStringLiteral("93");
    EXPECT_EQ(contactlist::primaryNumber(c), QStringLiteral("93"));
    // The order is mobile, then work, then home, and the first one that is set wins even if it is
    // empty: the empty work number hides "93" until a mobile number is added.
    c.phoneWork = QString();
    EXPECT_EQ(contactlist::primaryNumber(c), QString()); // present though empty
    c.phoneMobile = QStringLiteral("6");
    EXPECT_EQ(contactlist::primaryNumber(c), QStringLiteral("6"));

    // Raw values are matched exactly, so a different case gives no source instead of a default.
    EXPECT_EQ(contactsource::fromRawValue(QStringLiteral("Centralita")), ContactSource::app);
    EXPECT_EQ(contactsource::fromRawValue(QStringLiteral("centralita")), std::nullopt);
    EXPECT_EQ(contactsource::rawValue(ContactSource::device), QStringLiteral("Este equipo")) << "not the panel's team";
}
