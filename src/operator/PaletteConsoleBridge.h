#pragma once

#include "operator/PaletteConsole.h"

#include <QObject>

class KeychainManager;
class Notices;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class SIPManager;

// The palette's console in the running application: reads the operator
// service, the layout and the softphone, and sends the actions to the SIP
// engine (dialling while the line is registered) or to the PBX through the
// operator service. The panel's selection, note, queue and filter requests
// are published as signals for the screens that show them.
class PaletteConsoleBridge final : public QObject, public PaletteConsole {
    Q_OBJECT

public:
    struct Collaborators {
        OperatorConsole *console = nullptr;
        OperatorService *service = nullptr;
        OperatorLayoutStore *layout = nullptr;
        Notices *notices = nullptr;
        SIPManager *sip = nullptr; // null: every call goes through the PBX
    };

    explicit PaletteConsoleBridge(Collaborators collaborators, QObject *parent = nullptr);

    // The operator's label of a number: "Name (short)", "Ext. short" or the number.
    QString label(const QString &number) const;

    QList<OperatorExtensionDTO> extensions() const override;
    QList<QueueStatus> queues() const override;
    QList<ParkedCall> parked() const override;
    QList<DepartmentInfo> departments() const override;
    ConsoleExperience experience() const override;
    OperatorLayout layout() const override;
    QString ownExtensionNumber() const override;
    std::optional<std::optional<QString>> ownCall() const override;

    void closePalette() override;
    void openTransferPalette(const PaletteTransferSource &source) override;

    void setShowShortcuts(bool show) override;
    void setShowTips(bool show) override;
    void requestSection(SidebarItem item) override;
    void requestScroll(const QString &number) override;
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

Q_SIGNALS:
    // Hooks for the panel screen: what the palette asked it to show.
    void scrollRequested(const QString &number);
    void selectedNumberRequested(const QString &number);
    void noteTargetRequested(const QString &number);
    void queueDetailRequested(const QString &number);
    void departmentFilterRequested(const QString &name);
    void showTipsRequested(bool show);
    void clearFiltersRequested();

private:
    bool isOwnNumber(const QString &number) const;
    void runAction(QString text, QString icon, std::function<QCoro::Task<bool>()> action);

    Collaborators m_c;
};
