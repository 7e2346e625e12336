#pragma once

#include "operator/OperatorConsole.h"
#include "operator/PaletteRecords.h"
#include "operator/PaletteSearch.h"
#include "platform/Clock.h"
#include "ui/TwoStepConfirm.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PaletteConsole;
class PaletteContacts;

// One open command palette: the query, the ranked hits, the highlight, the
// action focus and the two-press confirmation. Keys reach it through move(),
// toggleActionFocus() and activate(); every action it runs closes the
// palette first. Main thread only; one per opening.
class PaletteModel final : public QObject, public PaletteKeys {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds armWindow{4000};

    // Absent source: the general palette. Builds the first list at once and
    // asks the shared contacts to refresh; their arrival rebuilds the list.
    PaletteModel(std::optional<PaletteTransferSource> source, PaletteConsole &console, PaletteContacts &contacts,
                 Clock &clock, QObject *parent = nullptr);
    ~PaletteModel() override;

    bool isTransferMode() const { return m_source.has_value(); }
    const std::optional<PaletteTransferSource> &transferSource() const { return m_source; }
    // The source call's label for the header ("tu llamada" without an own call).
    QString transferLabel() const;

    const QString &query() const { return m_query; }
    // The search field's binding: stores the text, drops an armed
    // confirmation and rebuilds the list.
    void setQuery(const QString &text);

    const QList<PaletteResult> &results() const { return m_results; }
    int highlighted() const { return m_highlighted; }
    bool focusOnActions() const { return m_focusOnActions; }
    int actionIndex() const { return m_actionIndex; }
    const TwoStepConfirm &confirmState() const { return m_confirm; }

    // Rebuilds `results` from the console's current data; highlight back to
    // the first hit, action focus off.
    void refreshResults();
    // A new poll: every hit shows its line's, queue's or parked call's state
    // as the rest of the console does, keeping its place, the highlight and
    // the action focus (the list under the keys does not jump); hits whose
    // subject is gone leave.
    void followPoll();
    // The number whose line is being transferred; absent in the general mode.
    std::optional<QString> sourceExtensionNumber() const;

    std::optional<PaletteResult> highlightedResult() const;
    QList<PaletteAction> actions(const PaletteResult &result) const;
    QList<PaletteAction> transferChoices(const QString &number) const;

    void setHighlighted(int index);
    void move(int step) override;
    void toggleActionFocus() override;
    void activate(bool alternate) override;
    void run(const PaletteAction &action);
    void disarm();
    bool isArmed(const PaletteAction &action) const;
    // Dials paletteDialString() of the text; with nothing left to dial it
    // posts an error notice instead.
    void dial(const QString &text) const;

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();
    void highlightedChanged();
    void focusOnActionsChanged();
    void actionIndexChanged();
    void confirmStateChanged();

private:
    PaletteSearchData searchData() const;
    void setFocusOnActions(bool on);
    void setActionIndex(int index);
    void setConfirm(const TwoStepConfirm &state);
    QCoro::Task<> refreshContacts();

    std::optional<PaletteTransferSource> m_source;
    PaletteConsole &m_console;
    PaletteContacts &m_contacts;
    Clock &m_clock;
    QString m_query;
    QList<PaletteResult> m_results;
    int m_highlighted = 0;
    TwoStepConfirm m_confirm;
    TimerHandle m_disarmTask;
    bool m_focusOnActions = false;
    int m_actionIndex = 0;
    PaletteSearchIndex m_index;
};

// Performs a command's effect on the console.
void runPaletteCommand(PaletteCommand command, PaletteConsole &console);

// The dial string a palette action sends: PhoneNumber::dialString().
QString paletteDialString(const QString &text);
