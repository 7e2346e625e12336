#pragma once

#include <QDialog>

class Spinner;
class ExtensionSettingsViewModel;
class FilterPill;
class PillButton;
class QLabel;
class QStackedWidget;
class SymbolView;

// The extension settings sheet: header, the tab bar ("General", "Buzón",
// "Grabación", "SIP"), the chosen tab (a spinner while the PBX is read) and
// the outcome banner. It reads the PBX when shown; each tab writes its own
// group when its "Guardar cambios" is pressed. A failed read leaves the
// saves off and the banner offers to read again.
class ExtensionSettingsView final : public QDialog {
    Q_OBJECT

public:
    // Takes the model over.
    ExtensionSettingsView(ExtensionSettingsViewModel *vm, QWidget *parent);

    // The settings screen's way in: a new sheet on `vm` (taken over),
    // window-modal over `parent`, deleted when closed. Shown.
    static ExtensionSettingsView *open(ExtensionSettingsViewModel *vm, QWidget *parent);

    ExtensionSettingsViewModel &model() const { return *m_vm; }
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int index);
    // Shows the loading indicator instead of a tab.
    bool showsLoading() const;
    FilterPill *tabPill(int index) const { return m_pills.value(index); }
    QString bannerText() const;
    bool bannerIsError() const { return m_bannerIsError; }
    PillButton *retryButton() const { return m_retry; }
    Spinner *savingSpinner() const { return m_savingSpinner; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateContent();
    void updateBanner();
    void load();

    ExtensionSettingsViewModel *m_vm;
    int m_selectedTab = 0;
    bool m_loadStarted = false;
    QList<FilterPill *> m_pills;
    Spinner *m_savingSpinner = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_banner = nullptr;
    SymbolView *m_bannerIcon = nullptr;
    QLabel *m_bannerText = nullptr;
    PillButton *m_retry = nullptr;
    bool m_bannerIsError = false;
};
