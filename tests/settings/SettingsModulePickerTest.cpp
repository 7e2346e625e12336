/*
 * Exercises the business module picker over a KeychainManager whose secrets sit in an in-memory
 * store. The first test builds a fresh picker for each stored text and compares its check marks.
 * The second keeps one picker through four clicks, with the store refusing or accepting by turns,
 * then compares store, keychain, picker and notices. A write may finish after the click has
 * returned, so each turn waits for its outcome before the final state is compared.
 */
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/ModuleOption.h"
#include "settings/views/BusinessModulePicker.h"
#include "ui/Notices.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

// Which row carries the check mark for what app_module holds: only an exact
// stored key selects, and none is the empty text.
TEST(SettingsModulePicker, CheckMarkFollowsTheStoredKeyExactly)
{
    MemorySecretStore store;
    KeychainManager keychain(store, QDir::tempPath() + QStringLiteral("/module-picker.conf"));
    ManualClock clock;
    Notices notices(clock);
    const std::pair<QString, std::optional<ModuleOption>> cases[] = {
        {QString(), ModuleOption::none},
        {QStringLiteral("dental"), ModuleOption::dental},
        {QStringLiteral("faq"), ModuleOption::faq},
        {QStringLiteral("none"), std::nullopt},
        {QStringLiteral("Restaurant"), std::nullopt},
    };
    for (const auto &[stored, checked] : cases) {
        SCOPED_TRACE(stored.toStdString());
        BusinessModulePicker picker(keychain, notices, stored, {});
        for (const ModuleOption option : allModuleOptions) {
            // For std::nullopt the comparison is false for each option, so a text such as
            // "Restaurant" must leave the whole list without a mark.
            EXPECT_EQ(picker.isChecked(option), checked == option) << rawText(option).toStdString();
            EXPECT_EQ(picker.row(option)->isChecked(), checked == option);
        }
    }
    EXPECT_EQ(moduleOptionFromRaw(QStringLiteral("veterinary")), ModuleOption::veterinary);
    EXPECT_EQ(moduleOptionFromRaw(QStringLiteral("Veterinary")), std::nullopt);
    EXPECT_EQ(storedKey(ModuleOption::none), QString());
    EXPECT_EQ(label(ModuleOption::salon), QStringLiteral("Salón / Peluquería"));
}

// A choice lands in the keychain and is announced once stored; a keyring that
// refuses the write (or the removal, for "none") leaves the stored module
// checked, announces nothing and tells the user.
TEST(SettingsModulePicker, AChoiceThatCannotBeStoredIsUndoneAndTold)
{
    MemorySecretStore store;
    KeychainManager keychain(store, QDir::tempPath() + QStringLiteral("/module-picker.conf"));
    ASSERT_TRUE(keychain.set(QStringLiteral("dental"), Key::appModule).has_value());
    ManualClock clock;
    Notices notices(clock);
    int announced = 0;
    BusinessModulePicker picker(keychain, notices, QStringLiteral("dental"), [&] { ++announced; });
    // Reads the store beneath the keychain, so the result does not rest on the keychain's own
    // answer.
    const auto inStore = [&] { return store.peek(KeychainManager::service(), KeychainManager::rawValue(Key::appModule)); };

    // The turns share one picker and depend on their order: both refusals must leave "dental",
    // "faq" then replaces it, and the last turn removes "faq".
    const struct {
        const char *name;
        ModuleOption option;
        bool refused;
        std::optional<QString> stored;  // afterwards
        ModuleOption checked;           // afterwards
    } turns[] = {
        {"refused write", ModuleOption::salon, true, QStringLiteral("dental"), ModuleOption::dental},
        {"refused removal", ModuleOption::none, true, QStringLiteral("dental"), ModuleOption::dental},
        {"stored", ModuleOption::faq, false, QStringLiteral("faq"), ModuleOption::faq},
        {"removed", ModuleOption::none, false, std::nullopt, ModuleOption::none},
    };
    int stored = 0;
    for (const auto &t : turns) {
        SCOPED_TRACE(t.name);
        // Set before the click, because the click is what starts the write or removal.
        store.setFailing(t.refused ? std::optional(SecretStoreError::Kind::locked) : std::nullopt);
        picker.row(t.option)->click();
        // The keyring's queue may refuse before the click returns; then the
        // check is already back and the refusal told.
        EXPECT_TRUE(picker.isChecked(t.option) || (t.refused && notices.items().size() == 1))
            << "the check moves at once";
        stored += t.refused ? 0 : 1;
        // Notices are dismissed at the end of a turn, so this count is per turn, while stored
        // keeps adding up: 0, 0, 1, 2.
        const qsizetype told = t.refused ? 1 : 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return notices.items().size() == told && announced == stored && picker.isChecked(t.checked); },
            5000));
        // Lifted before the reads below, so that a refusing store has no part in what they return.
        store.setFailing(std::nullopt);
        EXPECT_EQ(inStore(), t.stored);
        EXPECT_EQ(keychain.get(Key::appModule), t.stored);
        // A removed entry is nullopt in the store but empty text in the picker.
        EXPECT_EQ(picker.selectedModule(), t.stored.value_or(QString()));
        for (const ModuleOption option : allModuleOptions)
            EXPECT_EQ(picker.row(option)->isChecked(), option == t.checked) << rawText(option).toStdString();
        for (const Notice &notice : notices.items()) {
            EXPECT_EQ(notice.kind, Notice::Kind::error);
            EXPECT_EQ(notice.text, QStringLiteral("No se pudo guardar el módulo de negocio en el llavero del sistema: "
                                                  "desbloquéalo y vuelve a intentarlo"));
            notices.dismiss(notice.id);
        }
    }
}
