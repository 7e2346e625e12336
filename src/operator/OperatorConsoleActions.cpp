// The console's call actions: preconditions, the operator's notices and the
// PBX action run as a main-thread task.
#include "operator/OperatorConsole.h"

#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OwnCallController.h"
#include "operator/TrayItem.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// Plain integers because postNotice() takes the kind as an int and casts it back.
constexpr int info = int(Notice::Kind::info);
constexpr int error = int(Notice::Kind::error);

QString nameOf(const LiveCall &call)
{
    return call.peerName ? *call.peerName : call.peerNumber;
}

QString nameOf(const ParkedCall &call)
{
    return call.peerName ? *call.peerName : call.peerNumber;
}

QJsonObject callBody(const QString &id)
{
    return {{QStringLiteral("call_id"), id}};
}

} // namespace

QString OperatorConsole::label(const QString &forNumber) const
{
    // An unknown number is returned unchanged, so notices always have something to show. Callers
    // build their text before the action starts, so it keeps the name known at that moment.
    const auto ext = service().extension(forNumber);
    return ext ? noticeLabel(ext->name, ext->shortNumber()) : forNumber;
}

bool OperatorConsole::isOwnNumber(const QString &number) const
{
    // Two sources are asked in turn: the service's own extensions, then its own line. An empty own
    // line means there is nothing left to compare with, so the number counts as foreign.
    if (service().isOwnExtension(number))
        return true;
    const QString own = service().ownLine();
    if (own.isEmpty())
        return false;
    // A shorter number that merely ends the own one ("101" against "2101")
    // is another line.
    return PhoneNumber::matches(number, own);
}

void OperatorConsole::runAction(const QString &text, const QString &icon, std::function<void()> undo,
                                std::function<QCoro::Task<bool>()> action)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running after
    // its handle is gone. The caller therefore continues before the PBX has answered and learns
    // the outcome through the notice.
    runActionTask(text, icon, std::move(undo), std::move(action));
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension. Keeping the action in the frame also keeps
// its captures alive while it runs.
QCoro::Task<> OperatorConsole::runActionTask(QString text, QString icon, std::function<void()> undo,
                                             std::function<QCoro::Task<bool>()> action)
{
    QPointer<OperatorConsole> self(this);
    ++m_actionsInFlight;
    const bool ok = co_await action();
    // The console may have been destroyed during the wait. From then on no member may be touched,
    // not even the counter.
    if (!self)
        co_return;
    // Lowered on success and failure alike, so actionsInFlight() returns to 0 once the started
    // actions have finished.
    --m_actionsInFlight;
    if (ok)
        notices().success(text, icon, std::move(undo));
}

// Places the call from the softphone when it is registered, and otherwise asks the PBX to
// originate it from the operator's own number. The checks run from the cheapest to the most
// specific, and each refusal posts its own notice and returns before anything is dialled.
void OperatorConsole::dial(const QString &number)
{
    if (number.trimmed().isEmpty()) {
        postNotice(QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"), error,
                   QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    if (isOwnNumber(number)) {
        postNotice(QStringLiteral("Es tu propia extensión"), info, QStringLiteral("person.crop.circle"));
        return;
    }
    SIPManager *phone = sip();
    // A call that has ended can still be the active one, so its state is tested as well. Having no
    // softphone is not an obstacle: the PBX route remains.
    if (phone && phone->activeCall() && phone->activeCall()->state != ActiveCallState::ended) {
        postNotice(QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra"), error,
                   QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    const QString text = QStringLiteral("Llamando a ") + label(number) + QStringLiteral("…");
    const QString icon = QStringLiteral("phone.arrow.up.right.fill");
    if (phone && phone->registrationState().is(SIPRegistrationState::Kind::registered)) {
        // A known extension is dialled by its short number and passes its name along; another
        // number goes to the softphone as it was given.
        if (const auto ext = service().extension(number))
            phone->makeCall(ext->shortNumber(), ext->name);
        else
            phone->makeCall(number);
        // The engine places the call (or refuses it, with its own error) at
        // once: announce only a call that is under way.
        if (phone->activeCall() && phone->activeCall()->state != ActiveCallState::ended)
            notices().success(text, icon);
        return;
    }
    // The PBX dials what it is sent: the number in its dial form.
    const QString to = OperatorService::dialableTarget(number);
    // The first check catches blank text only. Text that is not blank can still yield nothing to
    // dial, and that shows only after the conversion.
    if (to.isEmpty()) {
        postNotice(QStringLiteral("No se pudo llamar: el número no tiene cifras que marcar"), error,
                   QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    // The actions capture the service, not the console, so the request itself does not depend on
    // the console. The pointer is raw, so the service must outlive the running task. The body is
    // built now and keeps the own number of this moment.
    OperatorService *s = &service();
    const QJsonObject body{{QStringLiteral("to"), to}, {QStringLiteral("from"), s->ownNumber()}};
    runAction(text, icon, {}, [s, body] { return s->sendAction(APIEndpoint::operatorOriginate(), body, QStringLiteral("llamar")); });
}

void OperatorConsole::pickup(const QString &number)
{
    OperatorService *s = &service();
    runAction(QStringLiteral("Capturando la llamada de ") + label(number), QStringLiteral("phone.arrow.down.left.fill"), {},
              [s, number] {
                  return s->sendAction(APIEndpoint::operatorPickup(), {{QStringLiteral("target"), number}},
                                       QStringLiteral("capturar la llamada"));
              });
}

void OperatorConsole::hold(const LiveCall &call)
{
    OperatorService *s = &service();
    // The undo sits in a notice that can outlive the console, hence the guarded pointer. The call
    // is copied into it, as the caller's reference may be gone by the time it is used.
    QPointer<OperatorConsole> self(this);
    runAction(QStringLiteral("Llamada de ") + nameOf(call) + QStringLiteral(" retenida"), QStringLiteral("pause.circle.fill"),
              [self, call] {
                  // Undoing a hold runs a normal resume, which on success offers a hold as its own
                  // undo, so the operator can go back and forth.
                  if (self)
                      self->resume(call);
              },
              [s, id = call.id] {
                  return s->sendAction(APIEndpoint::operatorHold(), callBody(id), QStringLiteral("retener la llamada"));
              });
}

void OperatorConsole::resume(const LiveCall &call)
{
    OperatorService *s = &service();
    QPointer<OperatorConsole> self(this);
    // Mirror image of hold(): the two must stay exact opposites, since each serves as the undo of
    // the other.
    runAction(QStringLiteral("Llamada de ") + nameOf(call) + QStringLiteral(" reanudada"), QStringLiteral("play.circle.fill"),
              [self, call] {
                  if (self)
                      self->hold(call);
              },
              [s, id = call.id] {
                  return s->sendAction(APIEndpoint::operatorResume(), callBody(id), QStringLiteral("reanudar la llamada"));
              });
}

void OperatorConsole::hangup(const LiveCall &call)
{
    OperatorService *s = &service();
    // No undo is passed, because a call that was hung up cannot be brought back.
    runAction(QStringLiteral("Llamada con ") + nameOf(call) + QStringLiteral(" colgada"), QStringLiteral("phone.down.fill"), {},
              [s, id = call.id] {
                  return s->sendAction(APIEndpoint::operatorHangup(), callBody(id), QStringLiteral("colgar la llamada"));
              });
}

void OperatorConsole::park(const QString &callId, const QString &label)
{
    OperatorService *s = &service();
    // Here label is the parameter, which hides the method of the same name. It is shown as given,
    // so the caller passes a name ready for display and not a number to look up.
    runAction(label + QStringLiteral(" aparcada"), QStringLiteral("parkingsign.circle.fill"), {}, [s, callId] {
        return s->sendAction(APIEndpoint::operatorPark(), callBody(callId), QStringLiteral("aparcar la llamada"));
    });
}

void OperatorConsole::reject(const QString &callId, const QString &label)
{
    OperatorService *s = &service();
    runAction(QStringLiteral("Llamada de ") + label + QStringLiteral(" rechazada"), QStringLiteral("phone.down.fill"), {},
              [s, callId] {
                  // Rejecting uses the same PBX request as hanging up; what differs is the wording
                  // of the notice and of the action name given to the service.
                  return s->sendAction(APIEndpoint::operatorHangup(), callBody(callId), QStringLiteral("rechazar la llamada"));
              });
}

void OperatorConsole::transfer(const QString &callId, const QString &to, bool attended)
{
    // This reserved id marks the operator's own softphone call. It must be caught before the PBX
    // request, and its handling, notices included, is left to the own-call controller.
    if (callId == ownSipCallId) {
        m_ownCalls->transferOwnCall(to, attended);
        return;
    }
    OperatorService *s = &service();
    const QString text = (attended ? QStringLiteral("Transferencia atendida") : QStringLiteral("Transferida"))
                         + QStringLiteral(" a ") + label(to);
    runAction(text, QStringLiteral("arrow.uturn.right.circle.fill"), {},
              [s, callId, to, attended] { return s->transferCall(callId, to, attended); });
}

void OperatorConsole::monitor(const QString &number, SupervisorMode mode)
{
    OperatorService *s = &service();
    // Listening is the starting choice, so a mode that is neither whisper nor barge gets its word
    // and icon. The mode sent to the service is unaffected by this.
    QString word = QStringLiteral("Escuchar");
    QString icon = QStringLiteral("ear.fill");
    if (mode == SupervisorMode::whisper) {
        word = QStringLiteral("Susurrar");
        icon = QStringLiteral("mouth.fill");
    } else if (mode == SupervisorMode::barge) {
        word = QStringLiteral("Intervenir");
        icon = QStringLiteral("person.3.fill");
    }
    runAction(word + QStringLiteral(": ") + label(number), icon, {},
              [s, number, mode] { return s->monitorCall(number, mode); });
}

void OperatorConsole::setDND(const QString &number, bool enabled)
{
    OperatorService *s = &service();
    QPointer<OperatorConsole> self(this);
    const QString text = (enabled ? QStringLiteral("«No molestar» activado en ") : QStringLiteral("«No molestar» desactivado en "))
                         + label(number);
    runAction(text, enabled ? QStringLiteral("minus.circle.fill") : QStringLiteral("bell.fill"),
              [self, number, enabled] {
                  // The undo sends the opposite of the requested value, not a remembered earlier
                  // state: after enabling on 101, it disables on 101.
                  if (self)
                      self->setDND(number, !enabled);
              },
              [s, number, enabled] { return s->setDND(number, enabled); });
}

void OperatorConsole::retrieve(const ParkedCall &parked, const std::optional<QString> &to)
{
    OperatorService *s = &service();
    // No target means the operator's own extension, and that is what the notice says.
    const QString text = nameOf(parked) + QStringLiteral(" recuperada en ") + (to ? label(*to) : QStringLiteral("tu extensión"));
    runAction(text, QStringLiteral("arrow.down.left.circle.fill"), {},
              [s, parked, to] { return s->retrieveParked(parked, to); });
}

bool OperatorConsole::retrieveParked(const QString &id, const std::optional<QString> &to)
{
    for (const ParkedCall &p : service().parked()) {
        if (p.id == id) {
            // Returns right after starting the retrieval, without going on through a list that the
            // action may alter. True means that the call was found and the request started, not
            // that the PBX accepted it.
            retrieve(p, to);
            return true;
        }
    }
    return false;
}

void OperatorConsole::hideFromPanel(const QString &number)
{
    OperatorLayoutStore &store = layoutStore();
    // The store offers a toggle, so hiding an already hidden number would show it again. That case
    // ends here without a notice.
    if (store.layout().hidden.contains(number))
        return;
    const QString text = label(number) + QStringLiteral(" oculta del panel");
    store.toggleHidden(number);
    // Keeps the selection from pointing at an extension that is no longer on the panel. The undo
    // shows the extension again but does not select it.
    if (m_selectedNumber == number)
        setSelectedNumber(std::nullopt);
    QPointer<OperatorConsole> self(this);
    // Hiding is a local layout change with no PBX request to wait for, so the notice is built and
    // posted directly instead of through runAction().
    Notice n;
    n.text = text;
    n.kind = Notice::Kind::success;
    n.icon = QStringLiteral("eye.slash");
    n.actionLabel = QStringLiteral("Deshacer");
    n.action = [self, number] {
        // Never hides a number that was shown again meanwhile.
        if (self && self->layoutStore().layout().hidden.contains(number))
            self->layoutStore().toggleHidden(number);
    };
    notices().post(n);
}

void OperatorConsole::answerOldestRinging()
{
    SIPManager *phone = sip();
    // The softphone comes first. The pending flag alone is not enough: the active call must also
    // be inbound, or the search moves on to the tray.
    if (phone && phone->incomingCallPending() && phone->activeCall()
        && phone->activeCall()->direction == CallDirection::inbound) {
        phone->answerCall();
        notices().success(QStringLiteral("Llamada atendida"), QStringLiteral("phone.fill"));
        return;
    }
    // Takes the first ringing item, so which call counts as the oldest depends on the order in
    // which the list is built. Items that are not ringing are passed over, and one pickup ends the
    // search.
    for (const TrayItem &item : TrayItem::list(service())) {
        if (item.isRinging()) {
            pickup(item.ext.number);
            return;
        }
    }
    postNotice(QStringLiteral("No hay llamadas sonando"), info, QStringLiteral("bell.slash"));
}
