#pragma once

#include "operator/PaletteRecords.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class Clock;
class OperatorConsole;
class PaletteConsole;
class PaletteContacts;
class PaletteModel;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace palette_view {
class HitList;
class ActionPane;
class Footer;
} // namespace palette_view

// The command palette over the main window: a dimmed backdrop and, near the
// top, a card with the search field, the ranked hits, the highlighted hit's
// actions and a footer of key hints. Owns one PaletteModel for its whole
// life. The arrows, Tab, Return (Ctrl+Return: the alternative action) and
// Escape work from the search field; a click on the backdrop closes it.
class CommandPaletteOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 720;
    static constexpr int cardTop = 70;
    static constexpr int bandHeight = 380;

    // `activeHolder` gets the model as the console's open palette (may be null).
    CommandPaletteOverlay(std::optional<PaletteTransferSource> source, PaletteConsole &console,
                          PaletteContacts &contacts, Clock &clock, OperatorConsole *activeHolder,
                          QWidget *parent = nullptr);
    ~CommandPaletteOverlay() override;

    PaletteModel &model() const { return *m_model; }
    // Closed: on screen a moment longer while it fades, taking no keys.
    void leave();
    QLineEdit *searchField() const { return m_field; }
    QWidget *card() const { return m_card; }
    QWidget *hitList() const;
    QWidget *actionPane() const;
    // The hit row's rectangle in the hit list's coordinates.
    QRect hitRect(int index) const;
    // The action row's rectangle in the action pane's coordinates.
    QRect actionRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCard();
    void followHighlight();
    bool handleKey(QKeyEvent *event);

    PaletteConsole &m_console;
    PaletteModel *m_model;
    QWidget *m_card;
    QLineEdit *m_field;
    QScrollArea *m_scroll;
    palette_view::HitList *m_hits;
    palette_view::ActionPane *m_actions;
    palette_view::Footer *m_footer;
    QWidget *m_actionsDivider;
    bool m_leaving = false;
};
