#include "operator/PaletteConsoleBridge.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

#include <QJsonObject>
#include <QPointer>

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

QCoro::Task<> awaitAction(QPointer<Notices> notices, QString text, QString icon,
                          std::function<QCoro::Task<bool>()> action)
{
    const bool ok = co_await action();
    if (ok && notices)
        notices->success(text, icon);
}

} // namespace

PaletteConsoleBridge::PaletteConsoleBridge(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(collaborators)
{
}

QString PaletteConsoleBridge::label(const QString &number) const
{
    const std::optional<OperatorExtensionDTO> ext = m_c.service->extension(number);
    if (!ext)
        return number;
    if (looksLikeName(ext->name))
        return ext->name + QStringLiteral(" (") + ext->shortNumber() + QLatin1Char(')');
    return QStringLiteral("Ext. ") + ext->shortNumber();
}

QList<OperatorExtensionDTO> PaletteConsoleBridge::extensions() const
{
    return m_c.service->extensions();
}

QList<QueueStatus> PaletteConsoleBridge::queues() const
{
    return m_c.service->queues();
}

QList<ParkedCall> PaletteConsoleBridge::parked() const
{
    return m_c.service->parked();
}

QList<DepartmentInfo> PaletteConsoleBridge::departments() const
{
    return departmentsOf(m_c.service->extensions());
}

ConsoleExperience PaletteConsoleBridge::experience() const
{
    return m_c.layout->layout().experience.value_or(ConsoleExperience::switchboard);
}

OperatorLayout PaletteConsoleBridge::layout() const
{
    return m_c.layout->layout();
}

QString PaletteConsoleBridge::ownExtensionNumber() const
{
    return m_c.service->ownNumber();
}

std::optional<std::optional<QString>> PaletteConsoleBridge::ownCall() const
{
    if (!m_c.sip)
        return std::nullopt;
    const std::optional<ActiveCall> &call = m_c.sip->activeCall();
    if (!call || call->state == ActiveCallState::ended)
        return std::nullopt;
    return std::optional<QString>(call->remoteName);
}

void PaletteConsoleBridge::closePalette()
{
    m_c.console->setPalette(std::nullopt);
}

void PaletteConsoleBridge::openTransferPalette(const PaletteTransferSource &source)
{
    m_c.console->openTransferPalette(source);
}

void PaletteConsoleBridge::setShowShortcuts(bool show)
{
    m_c.console->navigation().setShowShortcuts(show);
}

void PaletteConsoleBridge::setShowTips(bool show)
{
    Q_EMIT showTipsRequested(show);
}

void PaletteConsoleBridge::requestSection(SidebarItem item)
{
    m_c.console->navigation().requestSection(item);
}

void PaletteConsoleBridge::requestScroll(const QString &number)
{
    Q_EMIT scrollRequested(number);
}

void PaletteConsoleBridge::setSelectedNumber(const QString &number)
{
    Q_EMIT selectedNumberRequested(number);
}

void PaletteConsoleBridge::setNoteTarget(const QString &number)
{
    Q_EMIT noteTargetRequested(number);
}

void PaletteConsoleBridge::setQueueDetail(const QString &number)
{
    Q_EMIT queueDetailRequested(number);
}

void PaletteConsoleBridge::setDepartmentFilter(const QString &name)
{
    Q_EMIT departmentFilterRequested(name);
}

void PaletteConsoleBridge::setViewMode(PanelViewMode mode)
{
    OperatorLayout layout = m_c.layout->layout();
    layout.viewMode = mode;
    m_c.layout->setLayout(layout);
}

void PaletteConsoleBridge::toggleFavorite(const QString &number)
{
    m_c.layout->toggleFavorite(number);
}

void PaletteConsoleBridge::setExperience(ConsoleExperience experience)
{
    OperatorLayout layout = m_c.layout->layout();
    layout.experience = experience;
    m_c.layout->setLayout(layout);
    Q_EMIT departmentFilterRequested(QString());
}

void PaletteConsoleBridge::setTVMode(bool on, bool fullScreen)
{
    m_c.console->setTVMode(on, fullScreen);
}

void PaletteConsoleBridge::clearFilters()
{
    Q_EMIT clearFiltersRequested();
}

bool PaletteConsoleBridge::isOwnNumber(const QString &number) const
{
    if (m_c.service->isOwnExtension(number))
        return true;
    const QString own = ownExtensionNumber();
    if (own.isEmpty())
        return false;
    return PhoneNumber::matches(number, own);
}

void PaletteConsoleBridge::runAction(QString text, QString icon, std::function<QCoro::Task<bool>()> action)
{
    awaitAction(QPointer<Notices>(m_c.notices), std::move(text), std::move(icon), std::move(action));
}

void PaletteConsoleBridge::dial(const QString &number)
{
    if (number.isEmpty()) {
        // The engine would call nobody, and the PBX originate nothing.
        postError(QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"));
        return;
    }
    if (isOwnNumber(number)) {
        Notice notice;
        notice.text = QStringLiteral("Es tu propia extensión");
        notice.kind = Notice::Kind::info;
        notice.icon = QStringLiteral("person.crop.circle");
        m_c.notices->post(notice);
        return;
    }
    if (m_c.sip && m_c.sip->activeCall() && m_c.sip->activeCall()->state != ActiveCallState::ended) {
        postError(QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra"));
        return;
    }
    const QString text = QStringLiteral("Llamando a ") + label(number) + QStringLiteral("…");
    const QString icon = QStringLiteral("phone.arrow.up.right.fill");
    if (m_c.sip && m_c.sip->registrationState().is(SIPRegistrationState::Kind::registered)) {
        if (const std::optional<OperatorExtensionDTO> ext = m_c.service->extension(number))
            m_c.sip->makeCall(ext->shortNumber(), ext->name);
        else
            m_c.sip->makeCall(number);
        m_c.notices->success(text, icon);
        return;
    }
    // The PBX dials what it is sent: the number in its dial form.
    const QString to = OperatorService::dialableTarget(number);
    if (to.isEmpty()) {
        postError(QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"));
        return;
    }
    OperatorService *service = m_c.service;
    QJsonObject body{{QStringLiteral("to"), to}, {QStringLiteral("from"), ownExtensionNumber()}};
    runAction(text, icon, [service, body] {
        return service->sendAction(APIEndpoint::operatorOriginate(), body, QStringLiteral("llamar"));
    });
}

void PaletteConsoleBridge::answerOldestRinging()
{
    if (m_c.sip && m_c.sip->activeCall() && m_c.sip->activeCall()->state == ActiveCallState::ringing
        && m_c.sip->activeCall()->direction == CallDirection::inbound) {
        m_c.sip->answerCall();
        return;
    }
    // Ringing calls come first, the longest-known one leading.
    for (const OperatorService::LiveCallEntry &entry : m_c.service->liveCalls()) {
        if (entry.call.state == LiveCallState::ringing && !m_c.service->isOwnExtension(entry.extNumber)) {
            pickup(entry.extNumber);
            return;
        }
    }
}

void PaletteConsoleBridge::pickup(const QString &number)
{
    OperatorService *service = m_c.service;
    QJsonObject body{{QStringLiteral("target"), number}};
    runAction(QStringLiteral("Capturando la llamada de ") + label(number), QStringLiteral("phone.arrow.down.left.fill"),
              [service, body] {
                  return service->sendAction(APIEndpoint::operatorPickup(), body,
                                             QStringLiteral("capturar la llamada"));
              });
}

void PaletteConsoleBridge::park(const QString &callId, const QString &callLabel)
{
    OperatorService *service = m_c.service;
    QJsonObject body{{QStringLiteral("call_id"), callId}};
    runAction(callLabel + QStringLiteral(" aparcada"), QStringLiteral("parkingsign.circle.fill"), [service, body] {
        return service->sendAction(APIEndpoint::operatorPark(), body, QStringLiteral("aparcar la llamada"));
    });
}

void PaletteConsoleBridge::monitor(const QString &number, SupervisorMode mode)
{
    OperatorService *service = m_c.service;
    const QString word = mode == SupervisorMode::listen    ? QStringLiteral("Escuchar")
                         : mode == SupervisorMode::whisper ? QStringLiteral("Susurrar")
                                                           : QStringLiteral("Intervenir");
    const QString icon = mode == SupervisorMode::listen    ? QStringLiteral("ear.fill")
                         : mode == SupervisorMode::whisper ? QStringLiteral("mouth.fill")
                                                           : QStringLiteral("person.3.fill");
    runAction(word + QStringLiteral(": ") + label(number), icon,
              [service, number, mode] { return service->monitorCall(number, mode); });
}

void PaletteConsoleBridge::retrieve(const ParkedCall &call, const std::optional<QString> &target)
{
    OperatorService *service = m_c.service;
    const QString text = call.peerName.value_or(call.peerNumber) + QStringLiteral(" recuperada en ")
        + (target ? label(*target) : QStringLiteral("tu extensión"));
    runAction(text, QStringLiteral("arrow.down.left.circle.fill"),
              [service, call, target] { return service->retrieveParked(call, target); });
}

void PaletteConsoleBridge::setDND(const QString &number, bool enabled)
{
    OperatorService *service = m_c.service;
    const QString text = (enabled ? QStringLiteral("«No molestar» activado en ")
                                  : QStringLiteral("«No molestar» desactivado en "))
        + label(number);
    runAction(text, enabled ? QStringLiteral("minus.circle.fill") : QStringLiteral("bell.fill"),
              [service, number, enabled] { return service->setDND(number, enabled); });
}

void PaletteConsoleBridge::transfer(const QString &callId, const QString &to, bool attended)
{
    OperatorService *service = m_c.service;
    const QString text = (attended ? QStringLiteral("Transferencia atendida") : QStringLiteral("Transferida"))
        + QStringLiteral(" a ") + label(to);
    runAction(text, QStringLiteral("arrow.uturn.right.circle.fill"),
              [service, callId, to, attended] { return service->transferCall(callId, to, attended); });
}

void PaletteConsoleBridge::transferOwnCall(const QString &to, bool attended)
{
    if (!m_c.sip || !m_c.sip->activeCall()) {
        postError(QStringLiteral("No hay ninguna llamada tuya que transferir"));
        return;
    }
    const QString target = OperatorService::dialableTarget(to);
    if (attended)
        m_c.sip->startAttendedTransfer(target);
    else
        m_c.sip->blindTransfer(target);
}

void PaletteConsoleBridge::postError(const QString &text)
{
    Notice notice;
    notice.text = text;
    notice.kind = Notice::Kind::error;
    notice.icon = kWarning;
    m_c.notices->post(notice);
}
