/*
 * Declares the adapter that puts the PaletteConsole interface on top of OperatorConsole, so that
 * palette code such as PaletteModel can work against the interface alone. The overrides fall into
 * reads that return values, changes to what the console shows, and actions on calls. The only
 * state is a reference to the console, through which each override does its work.
 */
#pragma once

#include "operator/PaletteConsole.h"

#include <QObject>

// A forward declaration is enough because only a reference is held, which keeps the console's
// header out of the files that include this one.
class OperatorConsole;

// The palette's console in the running application: what it reads comes from
// the operator console and its service, and every action is the console's
// own, the one its buttons, keys and menus run, with the same checks and
// notices.
class PaletteConsoleBridge final : public QObject, public PaletteConsole {
    Q_OBJECT

public:
    // The parent owns the bridge in the usual QObject way; it has no bearing on how long the
    // console lives.
    explicit PaletteConsoleBridge(OperatorConsole &console, QObject *parent = nullptr);

    QList<OperatorExtensionDTO> extensions() const override;
    QList<QueueStatus> queues() const override;
    QList<ParkedCall> parked() const override;
    QList<DepartmentInfo> departments() const override;
    ConsoleExperience experience() const override;
    OperatorLayout layout() const override;
    QString ownExtensionNumber() const override;
    // Outer value absent: no call. Inner value absent: a call whose peer has no name.
    std::optional<std::optional<QString>> ownCall() const override;

    void closePalette() override;
    void openTransferPalette(const PaletteTransferSource &source) override;

    void setShowShortcuts(bool show) override;
    void setShowTips(bool show) override;
    void requestSection(SidebarItem item) override;
    void requestScroll(const QString &number) override;
    // Here and in the next three setters an empty string clears the choice.
    void setSelectedNumber(const QString &number) override;
    void setNoteTarget(const QString &number) override;
    void setQueueDetail(const QString &number) override;
    void setDepartmentFilter(const QString &name) override;
    void setViewMode(PanelViewMode mode) override;
    void toggleFavorite(const QString &number) override;
    void setExperience(ConsoleExperience experience) override;
    void setTVMode(bool on, bool fullScreen) override;
    void clearFilters() override;

    void dial(const QString &number) override;
    void answerOldestRinging() override;
    void pickup(const QString &number) override;
    void park(const QString &callId, const QString &label) override;
    void monitor(const QString &number, SupervisorMode mode) override;
    void retrieve(const ParkedCall &call, const std::optional<QString> &target) override;
    void setDND(const QString &number, bool enabled) override;
    void transfer(const QString &callId, const QString &to, bool attended) override;
    void transferOwnCall(const QString &to, bool attended) override;
    void postError(const QString &text) override;

private:
    // Not owned; the console must outlive the bridge.
    OperatorConsole &m_console;
};
