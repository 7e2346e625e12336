#include "operator/views/callbar/TransferCallSheet.h"

#include "operator/OperatorService.h"
#include "operator/views/OperatorViewKit.h"
#include "platform/Clock.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/TransferCallView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString transferredIcon = QStringLiteral("arrow.uturn.right.circle.fill");
const QString failedIcon = QStringLiteral("exclamationmark.triangle.fill");

// Follows one blind transfer to its end and says how it went: the call
// leaving the line (the far end took the REFER) is the success; an error of
// the engine, or nothing within the time-out, the failure. It outlives the
// sheet, which closes as soon as the transfer is asked for.
void watchBlindTransfer(SIPManager &sip, Notices &notices, Clock &clock, QString label)
{
    const QUuid callId = sip.activeCall() ? sip.activeCall()->id : QUuid();
    auto *watch = new QObject(&sip);
    QPointer<Notices> board(&notices);
    auto finish = [watch, board](bool ok, const QString &reason) {
        if (watch->property("done").toBool())
            return;
        watch->setProperty("done", true);
        watch->deleteLater();
        if (!board)
            return;
        if (ok) {
            board->success(QStringLiteral("Transferida a ") + watch->property("label").toString(), transferredIcon);
            return;
        }
        Notice n;
        n.text = QStringLiteral("No se pudo transferir la llamada a ") + watch->property("label").toString()
                 + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        n.kind = Notice::Kind::error;
        n.icon = failedIcon;
        board->post(n);
    };
    watch->setProperty("label", label);
    SIPManager *engine = &sip;
    QObject::connect(engine, &SIPManager::lastCallErrorChanged, watch, [engine, finish] {
        if (engine->lastCallError())
            finish(false, *engine->lastCallError());
    });
    QObject::connect(engine, &SIPManager::activeCallChanged, watch, [engine, callId, finish] {
        const auto &c = engine->activeCall();
        if (c && c->id == callId && c->state != ActiveCallState::ended)
            return;
        finish(true, QString());
    });
    clock.after(std::chrono::milliseconds(TransferCallSheet::kOutcomeTimeoutMs), watch,
                [finish] { finish(false, QStringLiteral("el destino no la aceptó")); });
}

} // namespace

TransferCallSheet::TransferCallSheet(Services services, std::function<void()> onClose, QWidget *parent)
    : QDialog(parent), m_s(std::move(services)), m_onClose(std::move(onClose))
{
    Q_ASSERT(m_s.sip && m_s.service);
    setObjectName(QStringLiteral("callBarTransferSheet"));
    setWindowTitle(QStringLiteral("Transferir llamada"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(20);
    auto *title = opview::makeLabel(QStringLiteral("Transferir llamada"), ui::poppinsFont(QFont::DemiBold, 16),
                                    ui::colorFromHex(u"2D3436"), this);
    title->setObjectName(QStringLiteral("transferSheetTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    QPointer<TransferCallSheet> self(this);
    m_view = new TransferCallView(
        *m_s.sip, [service = m_s.service] { return pickableExtensions(service->extensions()); },
        [self](const QString &number) {
            if (self)
                self->blind(number);
        },
        [self] {
            if (self && self->m_onClose)
                self->m_onClose();
        },
        // The own line is no transfer target.
        [service = m_s.service] { return service->ownNumber(); }, this);
    connect(m_s.service, &OperatorService::extensionsChanged, m_view, &TransferCallView::refreshExtensions);
    col->addWidget(m_view);
    // Closing the window counts as leaving the sheet.
    connect(this, &QDialog::rejected, this, [self] {
        if (self && self->m_onClose)
            self->m_onClose();
    });
}

QString TransferCallSheet::targetLabel(const QString &number,
                                       const std::function<std::optional<QString>(const QString &)> &contact,
                                       const OperatorService *service)
{
    // Looked up as typed, then as dialled ("20-03" is extension 2003).
    QStringList forms{number};
    if (const auto clean = SIPManager::sanitizeDialString(number); clean && *clean != number)
        forms.append(*clean);
    if (contact) {
        for (const QString &n : forms) {
            if (const auto name = contact(n); name && !name->isEmpty())
                return *name;
        }
    }
    if (service) {
        for (const QString &n : forms) {
            if (const auto ext = service->extension(n); ext && !ext->name.isEmpty())
                return ext->name;
        }
    }
    return number;
}

void TransferCallSheet::blind(const QString &number)
{
    Notices &notices = *m_s.notices;
    if (!SIPManager::sanitizeDialString(number)) {
        Notice n;
        n.text = QStringLiteral("No se pudo transferir: el número no es válido");
        n.kind = Notice::Kind::error;
        n.icon = failedIcon;
        notices.post(n);
        return;
    }
    const QString label = targetLabel(number, m_s.contactName, m_s.service);
    if (m_s.demoActive && m_s.demoActive()) {
        // The demo has no far end to take a REFER: the call simply ends.
        m_s.sip->hangupCall();
        notices.success(QStringLiteral("Transferida a ") + label, transferredIcon);
    } else {
        m_s.sip->clearLastCallError();
        watchBlindTransfer(*m_s.sip, notices, m_s.clock ? *m_s.clock : Clock::system(), label);
        m_s.sip->blindTransfer(number);
    }
    if (m_onClose)
        m_onClose();
}
