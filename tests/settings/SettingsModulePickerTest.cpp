#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/ModuleOption.h"
#include "settings/views/BusinessModulePicker.h"

#include <QAbstractButton>
#include <QDir>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

// Which row carries the check mark for what app_module holds: only an exact
// stored key selects, and none is the empty text.
TEST(SettingsModulePicker, CheckMarkFollowsTheStoredKeyExactly)
{
    MemorySecretStore store;
    KeychainManager keychain(store, QDir::tempPath() + QStringLiteral("/module-picker.conf"));
    const std::pair<QString, std::optional<ModuleOption>> cases[] = {
        {QString(), ModuleOption::none},
        {QStringLiteral("dental"), ModuleOption::dental},
        {QStringLiteral("faq"), ModuleOption::faq},
        {QStringLiteral("none"), std::nullopt},
        {QStringLiteral("Restaurant"), std::nullopt},
    };
    for (const auto &[stored, checked] : cases) {
        SCOPED_TRACE(stored.toStdString());
        BusinessModulePicker picker(keychain, stored, {});
        for (const ModuleOption option : allModuleOptions) {
            EXPECT_EQ(picker.isChecked(option), checked == option) << rawText(option).toStdString();
            EXPECT_EQ(picker.row(option)->isChecked(), checked == option);
        }
    }
    EXPECT_EQ(moduleOptionFromRaw(QStringLiteral("veterinary")), ModuleOption::veterinary);
    EXPECT_EQ(moduleOptionFromRaw(QStringLiteral("Veterinary")), std::nullopt);
    EXPECT_EQ(storedKey(ModuleOption::none), QString());
    EXPECT_EQ(label(ModuleOption::salon), QStringLiteral("Salón / Peluquería"));
}
