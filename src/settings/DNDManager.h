#pragma once

#include <QObject>

// Do-not-disturb state of the settings window. Only what unlinking needs
// exists so far.
class DNDManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    static DNDManager &shared();
    explicit DNDManager(QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // True once the state was read from the backend during this link.
    bool loaded() const { return m_loaded; }

    // Unlinking: off, and read again after the next link.
    void resetForUnlink();

Q_SIGNALS:
    void isEnabledChanged();

private:
    void setIsEnabled(bool value);

    bool m_isEnabled = false;
    bool m_loaded = false;
};
