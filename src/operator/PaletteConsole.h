#pragma once

#include "model/OperatorEnums.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorLayout.h"
#include "operator/PaletteRecords.h"
#include "ui/SidebarItem.h"

#include <QList>
#include <QString>

#include <optional>

// What the command palette reads of the operator console and asks of it.
// The palette acts only through this: the composition root hands in the
// console's own (PaletteConsoleBridge); tests give a recording fake.
class PaletteConsole {
public:
    virtual ~PaletteConsole() = default;

    // ---- read at every rebuild ----
    virtual QList<OperatorExtensionDTO> extensions() const = 0;
    virtual QList<QueueStatus> queues() const = 0;
    virtual QList<ParkedCall> parked() const = 0;
    virtual QList<DepartmentInfo> departments() const = 0;
    virtual ConsoleExperience experience() const = 0;
    virtual OperatorLayout layout() const = 0;
    // The own line as the panel may list it (OperatorService::ownLine()).
    virtual QString ownExtensionNumber() const = 0;
    // Present while the operator is in a call of their own: its peer's name, if known.
    virtual std::optional<std::optional<QString>> ownCall() const = 0;

    // ---- the palette itself ----
    virtual void closePalette() = 0;
    virtual void openTransferPalette(const PaletteTransferSource &source) = 0;

    // ---- console state ----
    virtual void setShowShortcuts(bool show) = 0;
    virtual void setShowTips(bool show) = 0;
    virtual void requestSection(SidebarItem item) = 0;
    virtual void requestScroll(const QString &number) = 0;
    virtual void setSelectedNumber(const QString &number) = 0;
    virtual void setNoteTarget(const QString &number) = 0;
    virtual void setQueueDetail(const QString &number) = 0;
    virtual void setDepartmentFilter(const QString &name) = 0;
    virtual void setViewMode(PanelViewMode mode) = 0;
    virtual void toggleFavorite(const QString &number) = 0;
    virtual void setExperience(ConsoleExperience experience) = 0;
    virtual void setTVMode(bool on, bool fullScreen) = 0;
    virtual void clearFilters() = 0;

    // ---- calls (each reports its own outcome with a notice) ----
    virtual void dial(const QString &number) = 0;
    virtual void answerOldestRinging() = 0;
    virtual void pickup(const QString &number) = 0;
    virtual void park(const QString &callId, const QString &label) = 0;
    virtual void monitor(const QString &number, SupervisorMode mode) = 0;
    virtual void retrieve(const ParkedCall &call, const std::optional<QString> &target) = 0;
    virtual void setDND(const QString &number, bool enabled) = 0;
    virtual void transfer(const QString &callId, const QString &to, bool attended) = 0;
    virtual void transferOwnCall(const QString &to, bool attended) = 0;
    // An error notice for the operator.
    virtual void postError(const QString &text) = 0;
};
