/*
 * Wraps the transfer view in a window-modal dialog and ties it to the services handed in. A number
 * for a blind transfer goes through blind() to the caller's function, whose result decides whether
 * the sheet is left. Leaving is reported through onClose, which runs after a transfer that went
 * out, on the view's own closing callback and when the dialog is rejected.
 */
#include "operator/views/callbar/TransferCallSheet.h"

#include "operator/OperatorService.h"
#include "operator/views/OperatorViewKit.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/TransferCallView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

TransferCallSheet::TransferCallSheet(Services services, std::function<void()> onClose, QWidget *parent)
    : QDialog(parent), m_s(std::move(services)), m_onClose(std::move(onClose))
{
    // Tests m_s because `services` has been moved from by now.
    Q_ASSERT(m_s.sip && m_s.service && m_s.transfer);
    setObjectName(QStringLiteral("callBarTransferSheet"));
    setWindowTitle(QStringLiteral("Transferir llamada"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(ui::Size::sheetWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(ui::margins(ui::Space::s24));
    col->setSpacing(ui::Space::s20);
    auto *title = opview::makeLabel(QStringLiteral("Transferir llamada"),
                                    ui::poppinsFont(QFont::DemiBold, ui::FontSize::f16),
                                    ui::Color::textPrimary(), this);
    title->setObjectName(QStringLiteral("transferSheetTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    QPointer<TransferCallSheet> self(this);
    // The extensions and the own number are handed over as functions, so each call reads the
    // service's current values. The captured service pointer is not guarded and has to outlive the
    // view.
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

void TransferCallSheet::blind(const QString &number)
{
    // A refused number keeps the sheet open to be corrected.
    if (m_s.transfer && m_s.transfer(number) && m_onClose)
        m_onClose();
}
