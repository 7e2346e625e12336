#pragma once

#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

// QSettings opens its files with a blocking open: a named pipe (or any
// other thing that is not a file) in place of the user's settings would
// hold the start before the window. While one of this guard lives and the
// user's settings file (or the organisation's beside it) is such a thing,
// every QSettings made from then on is kept in a private folder of the run's
// own, removed with the guard: the run starts from the defaults and leaves
// that thing alone. Made before the first settings are read, on the main
// thread, after the application's organisation and name are set.
class SettingsFileGuard final {
public:
    SettingsFileGuard();
    ~SettingsFileGuard();
    SettingsFileGuard(const SettingsFileGuard &) = delete;
    SettingsFileGuard &operator=(const SettingsFileGuard &) = delete;

    // The user's settings file, as QSettings would open it.
    static QString userSettingsPath();
    // The log line when this run's settings went elsewhere.
    const std::optional<QString> &note() const { return m_note; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_userPath;
    std::optional<QString> m_note;
};
