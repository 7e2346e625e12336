#pragma once

#include <QString>

// Chat preferences of one tenant, kept in the settings under one key each.
class WAChatPrefs final {
public:
    // Every tenant's key starts with this; unlinking removes them all.
    static QString keyPrefix() { return QStringLiteral("wa_chat_prefs_v1_"); }
    static QString defaultsKey(const QString &tenant) { return keyPrefix() + tenant; }
};
