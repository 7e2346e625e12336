#pragma once

#include "settings/ModuleOption.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class CardSection;
class KeychainManager;

// The "Módulo de negocio" card: six rows, a check mark on the chosen one.
// A choice is stored under app_module (none deletes it) and announced.
class BusinessModulePicker final : public QWidget {
    Q_OBJECT
public:
    // `selected` is the stored key read once by the settings screen.
    BusinessModulePicker(KeychainManager &keychain, QString selected, std::function<void()> announce,
                         QWidget *parent = nullptr);

    QString selectedModule() const { return m_selected; }
    // The row of an option (a button: click it to choose).
    QAbstractButton *row(ModuleOption option) const;
    bool isChecked(ModuleOption option) const;
    CardSection *section() const { return m_section; }

    void choose(ModuleOption option);

private:
    void refresh();

    KeychainManager &m_keychain;
    QString m_selected;
    std::function<void()> m_announce;
    CardSection *m_section;
    QList<QAbstractButton *> m_rows;
};
