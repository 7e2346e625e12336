#pragma once

#include "operator/OperatorLayout.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class OperatorChipButton;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class PanelSearchField;
class PanelSegmentPicker;
class QMenu;
struct PanelData;

// The top row of the operator panel: search, "Modo", "Vista", options,
// hidden extensions and help. Every control reads and writes the layout
// store or the console; the row keeps no state of its own.
class PanelToolbarRow final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    // One entry of the hidden-extensions menu.
    struct HiddenItem {
        QString number;
        QString name;
        bool operator==(const HiddenItem &) const = default;
    };

    explicit PanelToolbarRow(Services services, QWidget *parent = nullptr);

    // The entries for the layout's hidden numbers, by name in file-name order
    // (case ignored, digit runs by value): "Name (short)" for a named
    // extension, "Ext. short" for a numbered one, the bare number for one the
    // PBX no longer has.
    static QList<HiddenItem> hiddenItems(const QSet<QString> &hidden, const OperatorService &service);
    // The layout with every section of the panel folded (or unfolded); other
    // sections keep their state.
    static OperatorLayout withAllSectionsFolded(OperatorLayout layout, const PanelData &panel, bool folded);

    PanelSearchField *searchField() const { return m_search; }
    PanelSegmentPicker *modePicker() const { return m_mode; }
    PanelSegmentPicker *viewPicker() const { return m_view; }
    OperatorChipButton *optionsButton() const { return m_options; }
    OperatorChipButton *hiddenButton() const { return m_hidden; }
    OperatorChipButton *helpButton() const { return m_help; }
    // The menus are filled from the current state each time they open.
    QMenu *optionsMenu() const { return m_optionsMenu; }
    QMenu *hiddenMenu() const { return m_hiddenMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    void fillOptionsMenu();
    void fillHiddenMenu();
    void fillHelpMenu();
    // Narrower than the controls' natural width: "Modo" shows symbols only
    // and "Opciones" its symbol only, so nothing gets clipped.
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    const PanelData &panel() const;
    void assign(const std::function<void(OperatorLayout &)> &edit);
    void popup(OperatorChipButton *button, QMenu *menu);
    void updateCompact();
    int naturalWidth() const;

    Services m_s;
    PanelSearchField *m_search = nullptr;
    PanelSegmentPicker *m_mode;
    PanelSegmentPicker *m_view;
    OperatorChipButton *m_options;
    OperatorChipButton *m_hidden;
    OperatorChipButton *m_help;
    QMenu *m_optionsMenu;
    QMenu *m_hiddenMenu;
    QMenu *m_helpMenu;
    bool m_compact = false;
};
