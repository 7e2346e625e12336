// The contacts screen dials through the SIP facade: a registered line over
// the scripted engine, which keeps the INVITE it sent.
#include "api/APIClient.h"
#include "contacts/ContactsViewModel.h"
#include "contacts/views/ContactListView.h"
#include "contacts/views/ContactsView.h"
#include "sip/SipTestEngine.h"
#include "support/BackendServer.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/views/KitSupport.h"

#include "FakeAddressBook.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTest>

namespace {

// Given to the server and to the client alike, so the contacts request carries a token the server
// knows.
constexpr char kToken[] = "contacts-call-token";

} // namespace

TEST(ContactsCall, ReturnAndDoubleClickPlaceTheCall)
{
    // Applies to the whole program, so the last line of the test turns it back on.
    ui::setAnimationsEnabled(false);
    FakeSipTestEngine engine;
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001")));

    // The phonebook holds the far end's extension as a mobile number, with spaces.
    BackendServer server;
    server.sim().setTokens(QString::fromLatin1(kToken), QStringLiteral("refresh"));
    server.sim().setReply(QStringLiteral("/api/contacts.php?action=list"),
                          {200, QByteArrayLiteral(R"({"success":true,"data":[
                              {"id":7,"tenant_id":1,"first_name":"Recepción","last_name":"Norte","phone_mobile":" 20 02 "}]})")});
    APIClient::Config config;
    config.token = [] { return std::optional<QString>(QString::fromLatin1(kToken)); };
    config.baseURL = [&server] { return server.baseURL(); };
    config.demoActive = [] { return false; };
    config.tls = server.sslConfiguration();
    APIClient api(config);
    FakeAddressBook book;
    QNetworkAccessManager network;
    RemoteImages images(network);
    ShellNavigation navigation;

    ContactsView::Services services;
    services.model = new ContactsViewModel(api, book);
    services.images = &images;
    // The one link between the contacts screen and the SIP facade: whatever the list dials arrives
    // here as a number and a name.
    services.actions = ContactActions::defaults(
        [&engine](const QString &number, const QString &name) { engine.sip->makeCall(number, name); });
    services.navigation = &navigation;
    services.phonebookOnly = [] { return false; };
    // Declared after everything it refers to, so it is destroyed first.
    ContactsView view(std::move(services));
    view.resize(1000, 700);
    view.show();
    // The list draws on two sources; waiting for both keeps a late address-book read from arriving
    // amid the key presses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.listModel()->contactCount() == 1 && book.reads > 0; }, 10'000));

    view.list()->setFocus();
    // Down moves onto the contact's row, which Return then dials.
    QTest::keyClick(view.list(), Qt::Key_Down);
    QTest::keyClick(view.list(), Qt::Key_Return);
    ASSERT_TRUE(engine.sip->activeCall());
    // The outer spaces of " 20 02 " are gone but the inner one stays for display; the address
    // dialled below has none.
    EXPECT_EQ(engine.sip->activeCall()->remoteNumber, QStringLiteral("20 02"));
    EXPECT_EQ(engine.sip->activeCall()->remoteName, QStringLiteral("Recepción Norte"));
    EXPECT_EQ(engine.fake->invited(), QStringList{QStringLiteral("sip:2002@127.0.0.1")});
    EXPECT_EQ(engine.fake->invitedName(), QStringLiteral("Recepción Norte"));
    engine.sip->hangupCall();
    // The first call must be gone completely, or the check after the double click could be met by
    // the old one.
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("BYE enviado")));

    // A double click on the row dials the same way.
    const int row = view.listModel()->rowOfContact(7);
    // Sent to the viewport, which is where a scrolling view receives its mouse events.
    QTest::mouseDClick(view.list()->viewport(), Qt::LeftButton, {}, view.list()->rowRect(row).center());
    ASSERT_TRUE(engine.sip->activeCall());
    // Two entries prove that a second INVITE went out, since both calls have the same address.
    EXPECT_EQ(engine.fake->invited().size(), 2);
    EXPECT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2002@127.0.0.1"));
    engine.sip->hangupCall();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ui::setAnimationsEnabled(true);
}
