/*
 * Drives the contacts screen with synthetic keys and clicks against a simulated backend and a fake
 * address book, then checks what is shown, selected and called. The fixture owns both data sources
 * and gives the view recording actions, so calls, copies and mail links land in lists that the
 * tests compare. makeScreen shows the view and waits for the first load, so the screen tests call
 * it before anything else. The detail pane, the mail links, the clipboard and the list pictures
 * are also tested on their own, without the whole screen.
 */
#include "api/APIClient.h"
#include "contacts/ContactSections.h"
#include "contacts/ContactsViewModel.h"
#include "contacts/views/ContactDetailView.h"
#include "contacts/views/ContactListView.h"
#include "contacts/views/ContactsView.h"
#include "support/BackendServer.h"
#include "support/TestCertificates.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/views/CardSection.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/SegmentedPills.h"
#include "ui/views/SettingsRow.h"

#include "../ui/ScreenTest.h"
#include "FakeAddressBook.h"

#include <QBuffer>
#include <QClipboard>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

namespace {

constexpr char kToken[] = "contacts-screen-token";
const QString kRoute = QStringLiteral("/api/contacts.php?action=list");

// Stands in for the real contact actions and keeps what the view asked for, in order. The lambdas
// capture this object, so it must not move and has to outlive the views that hold its actions.
struct Recorded {
    QList<QPair<QString, QString>> calls;
    QStringList copies;
    QList<QUrl> urls;
    QStringList told;
    // Read when openURL runs, not when actions() is called, so a test can flip it after the view
    // has its actions and make the next mail attempt fail.
    bool mailOpens = true;

    ContactActions actions()
    {
        ContactActions a;
        a.call = [this](const QString &n, const QString &name) { calls.append({n, name}); };
        a.copy = [this](const QString &n) { copies.append(n); };
        a.openURL = [this](const QUrl &u) {
            urls.append(u);
            return mailOpens;
        };
        // The outcome is folded into the text: a failed "x" is kept as "✗ x", a successful one as
        // "✓ x". One list comparison then covers wording, order and result.
        a.tell = [this](const QString &text, bool failed) {
            told.append((failed ? QStringLiteral("✗ ") : QStringLiteral("✓ ")) + text);
        };
        return a;
    }
};

class ContactsScreenTest : public ScreenTest {
protected:
    ContactsScreenTest()
        : api([this] {
              // This runs while the fixture is being constructed. The base URL is asked for later
              // through its lambda, but the TLS configuration is read right here, so the server
              // must already exist.
              APIClient::Config c;
              c.token = [] { return std::optional<QString>(QString::fromLatin1(kToken)); };
              c.baseURL = [this] { return server.baseURL(); };
              c.demoActive = [] { return false; };
              c.tls = server.sslConfiguration();
              return c;
          }())
    {
        // The simulated backend has to know the same token that the client configuration returns.
        server.sim().setTokens(QString::fromLatin1(kToken), QStringLiteral("refresh"));
        // Each card covers a different edge: a full one with two numbers, one with a company and a
        // number but no name, and one with a name and no number.
        book.reading.cards = {
            card(QStringLiteral("Inés"), QStringLiteral("Núñez"),
                 {{QStringLiteral("móvil"), QStringLiteral("+34 600 111 222")}, {QStringLiteral("casa"), QStringLiteral("93 444")}},
                 QStringLiteral("Óptica Núñez")),
            card({}, {}, {{QStringLiteral("trabajo"), QStringLiteral("912 000 111")}}, QStringLiteral("Fontanería Ruiz")),
            card(QStringLiteral("Begoña"), QStringLiteral("Sáez"), {}),
        };
    }

    // Builds the view over the fixture's server and address book, shows it and returns it once
    // loaded. The caller's pointer is a local of the test body, so the view is gone before the
    // fixture members it refers to are destroyed.
    std::unique_ptr<ContactsView> makeScreen()
    {
        ContactsView::Services s;
        s.model = new ContactsViewModel(api, book);
        s.actions = recorded.actions();
        s.images = &images;
        s.navigation = &navigation;
        s.phonebookOnly = [] { return false; };
        auto view = std::make_unique<ContactsView>(std::move(s));
        show(*view, {1100, 720});
        // Not loading is also true before a load has begun, so the wait also needs a read of the
        // address book to have been counted. EXPECT is used because ASSERT cannot return from a
        // function with a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->model()->isLoading() && book.reads > 0; }, 10'000));
        return view;
    }

    // Finds the row index by the displayed name. Section headers take up rows too, so they are
    // skipped but still counted; the result is -1 when no row matches, for example while a search
    // hides the contact.
    static int rowNamed(ContactsView &v, const QString &name)
    {
        for (int i = 0; i < v.listModel()->rowCount(); ++i) {
            if (!v.listModel()->entryAt(i).header && v.listModel()->entryAt(i).row.name == name)
                return i;
        }
        return -1;
    }

    // Sends the key straight to the list, whichever widget has the focus.
    static void key(ContactsView &v, Qt::Key k) { QTest::keyClick(v.list(), k); }

    // Members are built in this order and destroyed in reverse: the server comes before the client
    // that reads its configuration, and the network manager before the images that use it.
    BackendServer server;
    FakeAddressBook book;
    APIClient api;
    QNetworkAccessManager network;
    RemoteImages images{network};
    ShellNavigation navigation;
    Recorded recorded;
};

} // namespace

// The phonebook in letter sections, the keyboard moves and calls, the detail pane.
TEST_F(ContactsScreenTest, PhonebookKeyboardAndDetail)
{
    auto view = makeScreen();
    ContactsView &v = *view;
    // The eight contacts are the simulated backend's own, since the fixture sets no reply. The
    // names, numbers and ids expected further down depend on that data.
    ASSERT_EQ(v.listModel()->contactCount(), 8);
    EXPECT_EQ(v.subtitle(), QStringLiteral("8 contactos en la centralita"));
    EXPECT_EQ(v.listPaneContent(), v.list());
    // Row 0 is a section header, so contacts start at row 1 and a row index is not a contact
    // index.
    EXPECT_EQ(v.listModel()->entryAt(0).key, QStringLiteral("A"));
    // A row shortens a long company to keep the number whole.
    const QStringList companies{QStringLiteral("Clínica Veterinaria Huellas")};
    snapshot(v, QStringLiteral("contacts-phonebook"), {}, companies);
    // The subtitle is the shell's top bar's to show.
    for (const char *text : {"A", "Andrés Molina", "Carmen Ruiz"})
        EXPECT_TRUE(pictures::showsText(v, QString::fromUtf8(text)));

    v.list()->setFocus();
    // No selection: Up takes the last contact of the last section.
    key(v, Qt::Key_Up);
    ASSERT_TRUE(v.selectedContact());
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Rosa Delgado"));
    key(v, Qt::Key_Down); // already the last: stays
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Rosa Delgado"));
    // Left and Right must leave the selection alone; only the vertical arrows move it here.
    key(v, Qt::Key_Left);
    key(v, Qt::Key_Right);
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Rosa Delgado"));

    // A click selects and focuses the list; the detail follows.
    const int andres = rowNamed(v, QStringLiteral("Andrés Molina"));
    QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->rowRect(andres).center());
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Andrés Molina"));
    EXPECT_TRUE(v.list()->hasFocus());
    ASSERT_TRUE(v.detail());
    EXPECT_EQ(v.detail()->contact().id, 4);
    key(v, Qt::Key_Up); // first: stays
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Andrés Molina"));
    key(v, Qt::Key_Down);
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Carmen Ruiz"));
    QPointer<ContactDetailView> carmen = v.detail();
    // Return calls the selected contact. Exactly one recorded call also proves that the earlier
    // clicks and arrow keys selected without dialling.
    key(v, Qt::Key_Return);
    ASSERT_EQ(recorded.calls.size(), 1);
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("+34 633 702 145"), QStringLiteral("Carmen Ruiz")));
    snapshot(v, QStringLiteral("contacts-detail"), {}, companies);
    EXPECT_TRUE(pictures::showsText(*v.detail(), QStringLiteral("Carmen Ruiz")));
    EXPECT_TRUE(pictures::showsText(*v.detail(), QStringLiteral("+34 633 702 145")));

    // The search hides the selection: Down takes the first shown, Return
    // still calls the hidden one.
    key(v, Qt::Key_Up);
    v.searchField()->setText(QStringLiteral("olivo")); // a company, in any case
    EXPECT_EQ(v.listModel()->contactCount(), 1);
    v.searchField()->setText(QStringLiteral("Talleres"));
    ASSERT_EQ(v.listModel()->contactCount(), 1);
    // The subtitle counts the whole source, not the matches: one row is left in the list, yet it
    // still says 8.
    EXPECT_EQ(v.subtitle(), QStringLiteral("8 contactos en la centralita"));
    v.list()->setFocus();
    key(v, Qt::Key_Return);
    EXPECT_EQ(recorded.calls.last().second, QStringLiteral("Andrés Molina"));
    key(v, Qt::Key_Down);
    EXPECT_EQ(v.selectedContact()->fullName(), QStringLiteral("Rosa Delgado"));

    // With no match the pane swaps the list for the empty state. The search is cleared afterwards
    // because rowNamed finds only rows that pass the filter.
    v.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(v.listPaneContent(), v.emptyState());
    EXPECT_EQ(v.emptyState()->title(), QStringLiteral("Sin resultados"));
    v.searchField()->setText(QString());

    // Double click and the row's button call the primary number.
    const int pablo = rowNamed(v, QStringLiteral("Pablo Serrano"));
    QTest::mouseDClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->rowRect(pablo).center());
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("+34 677 934 610"), QStringLiteral("Pablo Serrano")));
    // Taken after the double click, so the check below shows that one click on the row's button
    // adds exactly one call.
    const int count = int(recorded.calls.size());
    QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->callButtonRect(rowNamed(v, QStringLiteral("Lucas Navarro"))).center());
    ASSERT_EQ(recorded.calls.size(), count + 1);
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("+34 655 871 032"), QStringLiteral("Lucas Navarro")));
}

// The address book: "(Sin nombre)", calls from rows, no keyboard, the detail stays.
TEST_F(ContactsScreenTest, AddressBookListAndItsStates)
{
    auto view = makeScreen();
    ContactsView &v = *view;
    v.list()->setFocus();
    // Selects a phonebook contact before the source changes, so the end of this part can check
    // that the selection and the detail pane survived the switch.
    key(v, Qt::Key_Down);
    ASSERT_TRUE(v.selectedContact());
    const qint64 selected = v.selectedContact()->id;

    // The picker works by position: 1 is the address book, 0 the phonebook.
    v.sourcePicker()->pick(1);
    ASSERT_EQ(v.model()->selectedSource(), ContactSource::device);
    EXPECT_EQ(v.subtitle(), QStringLiteral("3 contactos en este equipo"));
    ASSERT_EQ(v.listModel()->contactCount(), 3);
    // The card without a name falls under "#", which sorts ahead of the letters. Its company does
    // not replace the name: the row reads "(Sin nombre)".
    EXPECT_EQ(v.listModel()->entryAt(0).key, QStringLiteral("#"));
    const int nameless = rowNamed(v, QStringLiteral("(Sin nombre)"));
    ASSERT_GE(nameless, 0);
    EXPECT_EQ(rowNamed(v, QStringLiteral("Begoña Sáez")) >= 0, true);
    snapshot(v, QStringLiteral("contacts-device"));
    for (const char *text : {"(Sin nombre)", "Begoña Sáez"})
        EXPECT_TRUE(pictures::showsText(v, QString::fromUtf8(text)));

    // The two ways of calling pass different names for the same card. The button hands over the
    // text shown in the row, while the double click hands over the contact's own name, which is
    // empty here.
    QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->callButtonRect(nameless).center());
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("912 000 111"), QStringLiteral("(Sin nombre)")));
    QTest::mouseDClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->rowRect(nameless).center());
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("912 000 111"), QString()));
    // A card without numbers: no button, and a double click calls nothing.
    const int begona = rowNamed(v, QStringLiteral("Begoña Sáez"));
    EXPECT_TRUE(v.list()->callButtonRect(begona).isNull());
    const auto calls = recorded.calls.size();
    QTest::mouseDClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->rowRect(begona).center());
    EXPECT_EQ(recorded.calls.size(), calls);
    // Address-book rows are never selected; keys do nothing; the detail stays.
    QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, v.list()->rowRect(begona).center());
    key(v, Qt::Key_Down);
    // This key goes to the view itself rather than the list, so a handler at screen level that
    // dialled would be noticed as well.
    QTest::keyClick(&v, Qt::Key_Return);
    EXPECT_EQ(recorded.calls.size(), calls);
    EXPECT_EQ(v.selectedContact()->id, selected);
    EXPECT_EQ(v.detail()->contact().id, selected);

    // Refresh reloads only the source shown, and shows the loading state meanwhile.
    const int phonebookRequests = server.sim().requestCount(kRoute);
    // Holding the read keeps the load pending until releaseOne, so the loading state can be
    // checked and pictured without racing the reply.
    book.hold = true;
    QTest::keyClick(&v, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(book.heldCount(), 1);
    EXPECT_EQ(v.listPaneContent(), v.loadingView());
    snapshot(v, QStringLiteral("contacts-loading"));
    // The outcome is swapped while the read is still held. The denied state expected below comes
    // from this reading, so it must be set before the release.
    book.reading = {AddressBookReading::Access::unavailable, {}, QStringLiteral("no está")};
    book.releaseOne();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.model()->isLoading(); }, 5000));
    EXPECT_EQ(server.sim().requestCount(kRoute), phonebookRequests);
    EXPECT_EQ(v.listPaneContent(), v.emptyState());
    EXPECT_EQ(v.emptyState()->title(), QStringLiteral("Acceso denegado"));
    EXPECT_EQ(v.emptyState()->iconName(), QStringLiteral("lock.shield"));
    snapshot(v, QStringLiteral("contacts-denied"));
    EXPECT_TRUE(pictures::showsText(v, QStringLiteral("Acceso denegado")));

    // The phonebook is not affected; its refresh asks the backend only.
    v.sourcePicker()->pick(0);
    EXPECT_EQ(v.listPaneContent(), v.list());
    book.hold = false;
    const int reads = book.reads;
    v.refreshButton()->click();
    // Both conditions are needed: not loading could be true before the request leaves, and the
    // count alone could be reached before the reply has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.sim().requestCount(kRoute) == phonebookRequests + 1 && !v.model()->isLoading(); }, 5000));
    EXPECT_EQ(book.reads, reads);

    // The shell's search request puts the focus in the search field.
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::calls);
    EXPECT_FALSE(v.searchField()->lineEdit()->hasFocus());
    Q_EMIT navigation.sectionSearchRequest(SidebarItem::contacts);
    EXPECT_TRUE(v.searchField()->lineEdit()->hasFocus());
}

namespace {

// A contact with an id and a name and nothing else, so that each test adds just the fields it is
// about.
Contact detailContact()
{
    Contact c;
    c.id = 42;
    c.firstName = QStringLiteral("Marta");
    c.lastName = QStringLiteral("Iglesias");
    return c;
}

} // namespace

TEST_F(ContactsScreenTest, DetailCardsFollowWhatTheContactHas)
{
    // fill adds fields to the bare contact and the rest is what the pane should then contain.
    // callButtons covers both the call and the copy button, since both need a number.
    struct Case {
        const char *name;
        std::function<void(Contact &)> fill;
        bool callButtons;
        bool email;
        QStringList phoneLabels;
        bool data;
        bool notes;
    };
    // An unset field and an empty one differ. A company that is set but empty still brings up the
    // data card, whereas empty notes bring up no card; notes made of spaces count as content and
    // do.
    const Case cases[] = {
        {"home only", [](Contact &c) { c.phoneHome = QStringLiteral("933 000 111"); }, true, false, {QStringLiteral("Casa")}, false, false},
        {"mobile and work",
         [](Contact &c) {
             c.phoneMobile = QStringLiteral("611");
             c.phoneWork = QStringLiteral("912");
         },
         true, false, {QStringLiteral("Móvil"), QStringLiteral("Trabajo")}, false, false},
        {"mail only", [](Contact &c) { c.email = QStringLiteral("m@x.example"); }, false, true, {}, true, false},
        {"empty company, blank notes",
         [](Contact &c) {
             c.company = QString();
             c.notes = QStringLiteral("   ");
         },
         false, false, {}, true, true},
        {"empty notes", [](Contact &c) { c.notes = QString(); }, false, false, {}, false, false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        Contact c = detailContact();
        t.fill(c);
        ContactDetailView detail(c, recorded.actions(), images);
        EXPECT_EQ(detail.callButton() != nullptr, t.callButtons);
        EXPECT_EQ(detail.copyButton() != nullptr, t.callButtons);
        EXPECT_EQ(detail.emailButton() != nullptr, t.email);
        EXPECT_EQ(detail.dataCard() != nullptr, t.data);
        EXPECT_EQ(detail.notesCard() != nullptr, t.notes);
        // Without a phones card the list stays empty, which is what the cases without numbers
        // expect. The comparison also fixes the order of the rows, mobile before work.
        QStringList labels;
        if (detail.phonesCard()) {
            for (SettingsRow *row : detail.phonesCard()->findChildren<SettingsRow *>())
                labels.append(row->subtitleLabel()->text());
        }
        EXPECT_EQ(labels, t.phoneLabels);
    }

    // The header acts on the primary number and its tooltip names the number.
    Contact c = detailContact();
    // With no mobile set, the work number is the primary one and wins over the home number, so the
    // header must act on the 912 number and not on "933".
    c.phoneWork = QStringLiteral("+34 912 447 100");
    c.phoneHome = QStringLiteral("933");
    c.company = QStringLiteral("Clínica Dental Sonrisa");
    c.email = QStringLiteral("marta@clinicasonrisa.example");
    c.notes = QStringLiteral("Prefiere que la llamen por la tarde.\nPaciente desde 2019.");
    ContactDetailView detail(c, recorded.actions(), images);
    show(detail, {700, 760});
    EXPECT_EQ(detail.callButton()->toolTip(), QStringLiteral("Llamar a +34 912 447 100"));
    detail.callButton()->click();
    EXPECT_EQ(recorded.calls.last(), qMakePair(QStringLiteral("+34 912 447 100"), QStringLiteral("Marta Iglesias")));
    detail.copyButton()->click();
    EXPECT_EQ(recorded.copies.last(), QStringLiteral("+34 912 447 100"));
    detail.emailButton()->click();
    ASSERT_EQ(recorded.urls.size(), 1);
    EXPECT_EQ(recorded.urls.last().toString(), QStringLiteral("mailto:marta@clinicasonrisa.example"));
    // Each says what it did, or why it could not.
    recorded.mailOpens = false;
    detail.emailButton()->click();
    // Comparing the whole list also shows that placing the call reported nothing: there is one
    // message for the copy and one for each of the two mail attempts.
    EXPECT_EQ(recorded.told, (QStringList{QStringLiteral("✓ Número copiado: +34 912 447 100"),
                                          QStringLiteral("✓ Abriendo el correo para marta@clinicasonrisa.example"),
                                          QStringLiteral("✗ No hay ninguna aplicación de correo para escribir a "
                                                         "marta@clinicasonrisa.example")}));
    snapshot(detail, QStringLiteral("contact-detail"));
    for (const char *text : {"Marta Iglesias", "Clínica Dental Sonrisa", "+34 912 447 100",
                             "marta@clinicasonrisa.example", "Prefiere que la llamen por la tarde.",
                             "Paciente desde 2019."})
        EXPECT_TRUE(pictures::showsText(detail, QString::fromUtf8(text)));

    // As narrow as the window's minimum width leaves the pane: the quick
    // actions wrap instead of being cut off.
    detail.resize(320, 760);
    // Lets the resized layout settle before positions and pictures are taken.
    QCoreApplication::processEvents();
    // The address gives way with "…"; the number and the company stay whole.
    snapshot(detail, QStringLiteral("contact-detail-narrow"), {}, {QStringLiteral("marta@clinicasonrisa.example")});
    for (PillButton *button : {detail.callButton(), detail.copyButton(), detail.emailButton()})
        EXPECT_TRUE(pictures::showsText(detail, button->text()));
    for (const char *text : {"+34 912 447 100", "Clínica Dental Sonrisa"})
        EXPECT_TRUE(pictures::showsText(detail, QString::fromUtf8(text)));
    // A button can show its text and still reach past the edge, so its rectangle is mapped into
    // the viewport's coordinates and must lie wholly inside.
    const QRect viewport = detail.scrollArea()->viewport()->rect();
    for (PillButton *button : {detail.callButton(), detail.copyButton(), detail.emailButton()}) {
        const QRect r(button->mapTo(detail.scrollArea()->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport.contains(r)) << button->text().toStdString();
    }
}

TEST(ContactDetailMail, AddressIsOneEncodedRecipient)
{
    const struct {
        const char *address;
        const char *encoded;
    } cases[] = {
        {"ana@example.org", "mailto:ana@example.org"},
        {"ana?cc=jefe@example.org", "mailto:ana%3Fcc%3Djefe@example.org"},
        {"ana&body=hola@example.org", "mailto:ana%26body%3Dhola@example.org"},
        {"ana+ventas@example.org", "mailto:ana+ventas@example.org"},
        {"José Pérez <jose@example.org>", "mailto:Jos%C3%A9%20P%C3%A9rez%20%3Cjose@example.org%3E"},
        {"a#b@example.org", "mailto:a%23b@example.org"},
    };
    for (const auto &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const std::optional<QUrl> url = ContactDetailView::mailURL(address);
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(url->toEncoded(), QByteArray(c.encoded)) << c.address;
        EXPECT_FALSE(url->hasQuery()) << c.address;
        // Decoding the path must give back the exact input, so the encoding loses nothing, accents
        // and angle brackets included.
        EXPECT_EQ(url->path(QUrl::FullyDecoded), address) << c.address;
    }
}

// Copying leaves exactly the number, as plain text, on the clipboard.
TEST(ContactDetailCopy, ClipboardHoldsOnlyTheNumber)
{
    // Puts a different text on the clipboard first, so a copy that did nothing would fail the
    // test.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    // Uses the default actions instead of the recording ones, so the real clipboard is written.
    ContactActions::defaults({}).copy(QStringLiteral("+34 611 204 318"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("+34 611 204 318"));
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
}

// A PBX contact's picture replaces the initials in the list once it arrives.
TEST(ContactsListAvatar, RemotePictureIsPaintedInTheRow)
{
    ui::loadBundledFonts();
    QHttpServer http;
    // One flat colour, so reading a single pixel is enough to recognise the picture.
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(0xE1, 0x70, 0x55));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The bytes are captured by value, so the PNG must be fully written before the route is
    // registered.
    http.route(QStringLiteral("/marta.png"), [png] { return QHttpServerResponse(QByteArrayLiteral("image/png"), png); });
    // Pictures are only ever fetched over https.
    http.sslSetup(testCertificates().server, testCertificates().serverKey);
    // No port is given, so the system picks a free one; 0 means that listening failed. The
    // contact's URL contains this port and can only be built afterwards.
    const quint16 port = http.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);

    Contact c;
    c.id = 1;
    c.firstName = QStringLiteral("Marta");
    c.phoneMobile = QStringLiteral("611");
    c.avatarURL = QStringLiteral("https://127.0.0.1:%1/marta.png").arg(port);
    ContactListModel model;
    model.setContacts(contactlist::sections({c}));
    QNetworkAccessManager network;
    RemoteImages::Options trusting;
    // The server's certificate comes from the test authority, so the image loader has to be told
    // to accept that authority.
    trusting.tls = trustingOnly(testCertificates().authority);
    RemoteImages images(network, trusting);
    ContactListView list(&model, images);
    list.resize(360, 200);
    list.show();
    // Row 0 is the section header; the only contact is in row 1.
    const QRect row = list.rowRect(1);
    // The sample point is a fixed offset from the row's left edge, 31 pixels in, and has to follow
    // any change in how the row is laid out.
    const QPoint avatarCentre(row.left() + 12 + 19, row.center().y());
    // The grabbed image is in device pixels while the point is in logical ones. At a ratio of 2, x
    // = 31 has to be read at pixel 62.
    const auto colourAtAvatar = [&] { return list.viewport()->grab().toImage().pixelColor(avatarCentre * list.devicePixelRatioF()); };
    // No event loop has run since the list was shown, so the download cannot have finished. This
    // check makes the later match mean that the picture arrived.
    EXPECT_NE(colourAtAvatar(), QColor(0xE1, 0x70, 0x55));
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAtAvatar() == QColor(0xE1, 0x70, 0x55); }, 10'000));
}
