/*
 * Checks the sheet for entering a SIP account by hand: it fills its fields from the keychain,
 * offers saving only once user, password and domain have content, and hands the result to a
 * callback. The tests run without a server; the keychain sits on an in-memory store and the
 * callback appends to m_saved, so a save shows as one more entry there. Saving and cancelling both
 * close the sheet, and Return alone does neither.
 */
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/views/SIPConfigSheet.h"
#include "support/Pictures.h"
#include "ui/views/PillButton.h"
#include "ui/views/SegmentedPills.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Key = KeychainManager::Key;

class ManualSipSheetTest : public ::testing::Test {
protected:
    // Declared before the keychain that is built on it, so it is also destroyed after it.
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/sip-sheet.conf")};
    QList<SIPAccountConfig> m_saved;

    std::unique_ptr<SIPConfigSheet> open()
    {
        // The callback writes into the fixture through this, so a sheet must not outlive the test.
        auto sheet = std::make_unique<SIPConfigSheet>(m_keychain, [this](const SIPAccountConfig &c) { m_saved.append(c); });
        sheet->show();
        QCoreApplication::processEvents();
        return sheet;
    }
};

TEST(SipSheetPort, ReadsOnlyDecimalIntegers)
{
    // A number is taken when the whole text is an optional sign and digits; the other entries give
    // 5060, among them those with spaces, the hex one and the twenty-digit one, which does not fit
    // in 64 bits. The range is not judged here: -1 comes back as -1.
    const QPair<const char *, qint64> cases[] = {
        {"5080", 5080}, {"+5070", 5070}, {"-1", -1}, {"", 5060}, {"abc", 5060}, {" 5080", 5060},
        {"50 80", 5060}, {"0x50", 5060}, {"+", 5060}, {"99999999999999999999", 5060},
    };
    for (const auto &[text, port] : cases)
        EXPECT_EQ(SIPConfigSheet::portNumber(QString::fromLatin1(text)), port) << text;
}

TEST_F(ManualSipSheetTest, EmptyKeychainGivesDefaultsAndNoSave)
{
    auto sheet = open();
    EXPECT_EQ(sheet->usernameField()->text(), QString());
    EXPECT_EQ(sheet->portField()->text(), QStringLiteral("5060"));
    EXPECT_EQ(sheet->transport(), SIPTransport::udp);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Ctrl+Return reaches saving without the button, so it has to obey the same condition that
    // disables it.
    QTest::keyClick(sheet.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(m_saved.isEmpty());

    // A single space counts as content.
    sheet->usernameField()->setText(QStringLiteral(" "));
    sheet->passwordField()->setText(QStringLiteral("x"));
    // User and password are set but the domain is still blank; filling it in is what opens saving.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->domainField()->setText(QStringLiteral("pbx.example"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
}

TEST_F(ManualSipSheetTest, LoadsTheStoredAccountAndSavesTheEditedOne)
{
    EXPECT_TRUE(m_keychain.set(QStringLiteral("3*201"), Key::sipUsername).has_value());
    EXPECT_TRUE(m_keychain.set(QStringLiteral("s3cret"), Key::sipPassword).has_value());
    EXPECT_TRUE(m_keychain.set(QStringLiteral("pbx.example"), Key::sipDomain).has_value());
    EXPECT_TRUE(m_keychain.set(QStringLiteral("5070"), Key::sipPort).has_value());
    EXPECT_TRUE(m_keychain.set(QStringLiteral("TLS"), Key::sipTransport).has_value());
    auto sheet = open();
    EXPECT_EQ(sheet->usernameField()->text(), QStringLiteral("3*201"));
    EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->transport(), SIPTransport::tls);

    // The stored port was 5070, yet unreadable text gives the default 5060 and not the earlier
    // value.
    sheet->portField()->setText(QStringLiteral("abc"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(m_saved.size(), 1);
    const SIPAccountConfig &c = m_saved.constFirst();
    EXPECT_EQ(c.username, QStringLiteral("3*201"));
    EXPECT_EQ(c.password, QStringLiteral("s3cret"));
    EXPECT_EQ(c.domain, QStringLiteral("pbx.example"));
    EXPECT_EQ(c.port, 5060);
    EXPECT_EQ(c.transport, SIPTransport::tls);
    EXPECT_EQ(c.stunServer, std::nullopt);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ManualSipSheetTest, UnknownTransportKeepsThePickerAndCancelTouchesNothing)
{
    EXPECT_TRUE(m_keychain.set(QStringLiteral("udp"), Key::sipTransport).has_value());
    EXPECT_TRUE(m_keychain.set(QStringLiteral("200"), Key::sipUsername).has_value());
    auto sheet = open();
    EXPECT_EQ(sheet->transport(), SIPTransport::udp);
    sheet->usernameField()->setText(QStringLiteral("999"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(m_saved.isEmpty());
    // Edits live in the fields alone until saved, so the stored user is still 200.
    EXPECT_EQ(m_keychain.get(Key::sipUsername), QStringLiteral("200"));
    EXPECT_FALSE(sheet->isVisible());

    // Return alone in a field does not save.
    auto again = open();
    // The user 200 comes from the keychain, so with these two fields filled the form is complete
    // and a Return that saved would be noticed.
    again->passwordField()->setText(QStringLiteral("p"));
    again->domainField()->setText(QStringLiteral("d"));
    QTest::keyClick(again->domainField(), Qt::Key_Return);
    EXPECT_TRUE(m_saved.isEmpty());
}

// Return alone, in any field or on the picker, neither saves nor closes the
// sheet, and what was typed stays; Ctrl+Return saves. The sheet is shown as
// the user meets it (active window, a field focused), at scale 1 and 2.
TEST_F(ManualSipSheetTest, ReturnInAFieldKeepsTheSheetAndTheInput)
{
    auto sheet = open();
    sheet->activateWindow();
    // Keyboard focus needs an active window, and what Return does in a dialog can depend on which
    // widget has the focus.
    QApplication::setActiveWindow(sheet.get());
    QTest::keyClicks(sheet->usernameField(), QStringLiteral("201"));
    QTest::keyClicks(sheet->passwordField(), QStringLiteral("secreto"));
    QTest::keyClicks(sheet->domainField(), QStringLiteral("pbx.example"));
    // Without this the loop would prove little: Return could fail to save merely because saving
    // was disabled.
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QWidget *targets[] = {sheet->usernameField(), sheet->passwordField(), sheet->domainField(), sheet->portField(),
                          sheet->transportPicker(), sheet->cancelButton()};
    for (QWidget *target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        target->setFocus(Qt::TabFocusReason);
        // Return and the keypad's Enter are different keys in Qt, so both are tried.
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        EXPECT_TRUE(sheet->isVisible());
        // Zero is QDialog's result before it is accepted, so together with the visible sheet it
        // shows that no key finished it.
        EXPECT_EQ(sheet->result(), 0);
        EXPECT_TRUE(m_saved.isEmpty());
        EXPECT_EQ(sheet->usernameField()->text(), QStringLiteral("201"));
        EXPECT_EQ(sheet->domainField()->text(), QStringLiteral("pbx.example"));
    }
    // Not a push button, so the dialog can never make it its default.
    EXPECT_EQ(qobject_cast<QPushButton *>(sheet->cancelButton()), nullptr);

    // The picture: the typed values and every label and button whole.
    sheet->usernameField()->setFocus(Qt::TabFocusReason);
    pictures::keep(*sheet, QStringLiteral("settings"), QStringLiteral("sip-sheet"));
    EXPECT_TRUE(pictures::readable(*sheet));
    for (const QString &text : {QStringLiteral("201"), QStringLiteral("pbx.example"), sheet->saveButton()->text(),
                                sheet->cancelButton()->text()})
        EXPECT_TRUE(pictures::showsText(*sheet, text)) << text.toStdString();
    // The field holds the text, but the picture must not show it.
    EXPECT_TRUE(pictures::showsNoText(*sheet, QStringLiteral("secreto"))) << "the password is masked";

    // Ctrl+Return from a field saves, once.
    QTest::keyClick(sheet->domainField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_saved.size(), 1);
    EXPECT_EQ(m_saved.constFirst().username, QStringLiteral("201"));
    EXPECT_FALSE(sheet->isVisible());
}

// A disabled "Guardar" reads as disabled: the kit's pill drawn faded.
TEST_F(ManualSipSheetTest, DisabledSaveLooksDisabled)
{
    auto sheet = open();
    PillButton *save = sheet->saveButton();
    ASSERT_FALSE(save->isEnabled());
    EXPECT_LT(save->paintOpacity(), 1.0);
    // Being disabled changes the opacity, not the style: the pill stays filled.
    EXPECT_TRUE(save->filled());
    // Taken before the fields are filled, as the comparison at the end needs the faded picture.
    const QImage disabled = save->grab().toImage();
    sheet->usernameField()->setText(QStringLiteral("u"));
    sheet->passwordField()->setText(QStringLiteral("p"));
    sheet->domainField()->setText(QStringLiteral("d"));
    ASSERT_TRUE(save->isEnabled());
    EXPECT_DOUBLE_EQ(save->paintOpacity(), 1.0);
    EXPECT_NE(save->grab().toImage(), disabled);
}
