#pragma once

#include "settings/ModuleOption.h"

#include <QAbstractButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class CardSection;
class KeychainManager;
class Notices;

// The "Módulo de negocio" card: six rows, a check mark on the chosen one.
// A choice is stored under app_module (none deletes it) on the keychain's
// queue and announced once stored; a refusal puts the check back on what the
// keychain holds and is told as an error notice.
class BusinessModulePicker final : public QWidget {
    Q_OBJECT
public:
    // `selected` is the stored key read once by the settings screen.
    BusinessModulePicker(KeychainManager &keychain, Notices &notices, QString selected, std::function<void()> announce,
                         QWidget *parent = nullptr);

    QString selectedModule() const { return m_selected; }
    // The row of an option (a button: click it to choose).
    QAbstractButton *row(ModuleOption option) const;
    bool isChecked(ModuleOption option) const;
    CardSection *section() const { return m_section; }

    void choose(ModuleOption option);

private:
    void refresh();
    QCoro::Task<> store(QString module);

    KeychainManager &m_keychain;
    Notices &m_notices;
    // Rises with every choice: only the latest one's answer counts.
    quint64 m_choice = 0;
    QString m_selected;
    std::function<void()> m_announce;
    CardSection *m_section;
    QList<QAbstractButton *> m_rows;
};
