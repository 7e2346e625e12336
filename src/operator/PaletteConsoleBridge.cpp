/*
 * Carries the command palette's reads and actions over to the running operator console. The reads
 * ask the service, the layout store or the own-call tracker afresh on each call, so nothing is
 * cached here and the palette sees the state of that moment. The actions go to the console or to
 * the part of it that owns the matter: navigation, layout store, own calls or notices. Names that
 * select, filter or open something pass through present() first, which is how an empty string
 * turns into "nothing chosen".
 */
#include "operator/PaletteConsoleBridge.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

namespace {

// An empty number from the palette clears what it names.
std::optional<QString> present(const QString &text)
{
    // Also serves ownCall(), where an empty peer name becomes an absent one.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

PaletteConsoleBridge::PaletteConsoleBridge(OperatorConsole &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
}

QList<OperatorExtensionDTO> PaletteConsoleBridge::extensions() const
{
    return m_console.service().extensions();
}

QList<QueueStatus> PaletteConsoleBridge::queues() const
{
    return m_console.service().queues();
}

QList<ParkedCall> PaletteConsoleBridge::parked() const
{
    return m_console.service().parked();
}

// Departments are not stored anywhere on this path: they are derived from the current extension
// list at each call, so they change along with it.
QList<DepartmentInfo> PaletteConsoleBridge::departments() const
{
    return departmentsOf(m_console.service().extensions());
}

// A layout with no experience chosen yet reads as the switchboard.
ConsoleExperience PaletteConsoleBridge::experience() const
{
    return m_console.layoutStore().layout().experience.value_or(ConsoleExperience::switchboard);
}

OperatorLayout PaletteConsoleBridge::layout() const
{
    return m_console.layoutStore().layout();
}

QString PaletteConsoleBridge::ownExtensionNumber() const
{
    return m_console.service().ownLine();
}

// Two levels of absence: the outer optional says whether there is a call, the inner one whether
// its peer has a name. No call gives an empty outer value, a call with an empty name gives a
// filled outer value holding nothing, and a call with "Ana" gives both filled.
std::optional<std::optional<QString>> PaletteConsoleBridge::ownCall() const
{
    // The softphone's call or the desk phone's, as the call bar shows it.
    const std::optional<OwnCall> own = m_console.ownCalls().ownCall();
    if (!own)
        return std::nullopt;
    // The result is wrapped once more on return, so a nameless call still counts as a call.
    return present(own->peerName);
}

void PaletteConsoleBridge::closePalette()
{
    m_console.setPalette(std::nullopt);
}

void PaletteConsoleBridge::openTransferPalette(const PaletteTransferSource &source)
{
    m_console.openTransferPalette(source);
}

void PaletteConsoleBridge::setShowShortcuts(bool show)
{
    m_console.navigation().setShowShortcuts(show);
}

void PaletteConsoleBridge::setShowTips(bool show)
{
    m_console.navigation().setShowTips(show);
}

void PaletteConsoleBridge::requestSection(SidebarItem item)
{
    m_console.navigation().requestSection(item);
}

void PaletteConsoleBridge::requestScroll(const QString &number)
{
    m_console.requestScroll(number);
}

void PaletteConsoleBridge::setSelectedNumber(const QString &number)
{
    m_console.setSelectedNumber(present(number));
}

void PaletteConsoleBridge::setNoteTarget(const QString &number)
{
    m_console.setNoteTarget(present(number));
}

void PaletteConsoleBridge::setQueueDetail(const QString &number)
{
    m_console.setQueueDetail(present(number));
}

void PaletteConsoleBridge::setDepartmentFilter(const QString &name)
{
    m_console.setDepartmentFilter(present(name));
}

// Changes one field of a copy of the whole layout and stores it back, so that favorites, notes and
// the rest survive the change.
void PaletteConsoleBridge::setViewMode(PanelViewMode mode)
{
    OperatorLayout layout = m_console.layoutStore().layout();
    layout.viewMode = mode;
    m_console.layoutStore().setLayout(layout);
}

void PaletteConsoleBridge::toggleFavorite(const QString &number)
{
    m_console.layoutStore().toggleFavorite(number);
}

// Goes through the console and not straight to the layout store, although experience() reads the
// store.
void PaletteConsoleBridge::setExperience(ConsoleExperience experience)
{
    m_console.setExperience(experience);
}

void PaletteConsoleBridge::setTVMode(bool on, bool fullScreen)
{
    m_console.setTVMode(on, fullScreen);
}

void PaletteConsoleBridge::clearFilters()
{
    m_console.clearFilters();
}

void PaletteConsoleBridge::dial(const QString &number)
{
    m_console.dial(number);
}

void PaletteConsoleBridge::answerOldestRinging()
{
    m_console.answerOldestRinging();
}

void PaletteConsoleBridge::pickup(const QString &number)
{
    m_console.pickup(number);
}

void PaletteConsoleBridge::park(const QString &callId, const QString &label)
{
    m_console.park(callId, label);
}

void PaletteConsoleBridge::monitor(const QString &number, SupervisorMode mode)
{
    m_console.monitor(number, mode);
}

// An absent target is handed on as it is; the palette passes none when the call is to come to the
// user's own extension.
void PaletteConsoleBridge::retrieve(const ParkedCall &call, const std::optional<QString> &target)
{
    m_console.retrieve(call, target);
}

void PaletteConsoleBridge::setDND(const QString &number, bool enabled)
{
    m_console.setDND(number, enabled);
}

void PaletteConsoleBridge::transfer(const QString &callId, const QString &to, bool attended)
{
    m_console.transfer(callId, to, attended);
}

// Takes no call id, unlike transfer(): the own-call tracker knows which call is meant.
void PaletteConsoleBridge::transferOwnCall(const QString &to, bool attended)
{
    m_console.ownCalls().transferOwnCall(to, attended);
}

void PaletteConsoleBridge::postError(const QString &text)
{
    Notice notice;
    notice.text = text;
    notice.kind = Notice::Kind::error;
    notice.icon = QStringLiteral("exclamationmark.triangle.fill");
    m_console.notices().post(notice);
}
