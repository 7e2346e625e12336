/*
 * Shows a warning strip with an error detail and a retry button while the operator service is
 * failing or stale. Signals from the service lead to recheck, which derives a fresh status and
 * calls apply only when it differs from the stored one; apply then writes the detail text and sets
 * the visibility. Retry runs the other way: it starts a refresh, and whatever that changes in the
 * service returns through the same signals.
 */
#include "operator/views/panel/ConnectionBanner.h"

#include "api/APIError.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>
#include <QEvent>

namespace {

// A panel gone stale with no failure yet is waiting on an answer.
std::optional<APIError> staleWait(const OperatorService &service)
{
    if (!service.isStale())
        return std::nullopt;
    // No request has to have failed here: a timeout is built by hand so that staleness goes
    // through the same wording as a real failure.
    return APIError::transport(TransportError{QNetworkReply::TimeoutError, {}});
}

} // namespace

ConnectionBannerStatus ConnectionBannerStatus::of(const OperatorService &service)
{
    // One failed poll is tolerated while there are extensions to show: offline with 1 failure and
    // 5 extensions is not failing, with 2 failures it is. With no extensions, being offline is
    // enough.
    const bool failing = !service.isOnline() && (service.consecutiveFailures() >= 2 || service.extensions().isEmpty());
    // Before the first load nothing shows, however many polls fail.
    const bool show = service.hasLoadedOnce() && (failing || service.isStale());
    std::optional<QString> error = service.lastError();
    // A recorded error wins; the timeout text only fills the gap when the service is stale without
    // one.
    if (const std::optional<APIError> waiting = staleWait(service); !error && waiting)
        error = waiting->errorDescription();
    return {show, error};
}

// The result borrows plain pointers into the console and keeps nothing alive.
ConnectionBanner::Services ConnectionBanner::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    return s;
}

namespace {

// The coroutine holds its own QPointer, so a service already destroyed turns the poll into a
// no-op.
QCoro::Task<> pollNow(QPointer<OperatorService> service)
{
    if (service)
        co_await service->refresh();
}

} // namespace

ConnectionBanner::ConnectionBanner(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_title(opview::makeElidedLabel(QStringLiteral("Sin conexión con la centralita · los estados pueden no estar al día"),
                                ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11), ui::Color::textPrimary(), this))
    , m_detail(new ElidingLabel(ui::poppinsFont(QFont::Normal, ui::FontSize::f10), ui::Color::textSecondary(), this))
    , m_retry(new PillButton(QStringLiteral("Reintentar"), ui::Color::warning(), false, true, this))
{
    setObjectName(QStringLiteral("connectionBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s8));
    row->setSpacing(ui::Space::s10);
    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::warning(),
                                  ui::Size::icon15, this);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s1);
    texts->addStretch(1);
    texts->addWidget(m_title);
    // The label may elide the title in a narrow panel, so the tooltip carries it whole.
    m_title->setToolTip(ui::plainToolTip(m_title->text()));
    // At most two lines of detail: the error text comes from the server.
    m_detail->setMaximumLines(2);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_retry->setToolTip(QStringLiteral("Consultar la centralita ahora"));
    setAccessibleName(m_title->text());

    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (m_s.service)
            pollNow(m_s.service);
    });
    if (m_s.service) {
        // The list compiles only while these signals share one signature. Several may fire for one
        // change in the service; recheck drops those that leave the status equal.
        for (auto signal : {&OperatorService::hasLoadedOnceChanged, &OperatorService::isOnlineChanged,
                            &OperatorService::lastErrorChanged, &OperatorService::consecutiveFailuresChanged,
                            &OperatorService::extensionsChanged, &OperatorService::isStaleChanged})
            connect(m_s.service, signal, this, &ConnectionBanner::recheck);
        // Read directly, because the signals report only later changes. Without a service the
        // default status stays and the banner is hidden.
        m_status = ConnectionBannerStatus::of(*m_s.service);
    }
    apply();
}

QString ConnectionBanner::title() const
{
    return m_title->text();
}

QString ConnectionBanner::detail() const
{
    return m_detail->text();
}

void ConnectionBanner::recheck()
{
    // Reached only through the connections made for a non-null service, hence no check here.
    const ConnectionBannerStatus now = ConnectionBannerStatus::of(*m_s.service);
    if (now == m_status)
        return;
    // Must be stored before apply, which reads the visibility from it.
    m_status = now;
    ++m_changes;
    apply();
}

void ConnectionBanner::apply()
{
    std::optional<APIError> failure = m_s.service ? m_s.service->lastFailure() : std::nullopt;
    if (!failure && m_s.service)
        failure = staleWait(*m_s.service);
    m_detail->setText(opview::connectionBannerDetail(failure));
    setAccessibleDescription(m_detail->text());
    // A banner not yet placed in a window must not open one of its own.
    if (parentWidget() || !m_status.show)
        setVisible(m_status.show);
}

bool ConnectionBanner::event(QEvent *event)
{
    // Catches up on the show that apply held back while there was no parent.
    if (event->type() == QEvent::ParentChange && parentWidget())
        setVisible(m_status.show);
    return QWidget::event(event);
}

void ConnectionBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A 12% tint, so the parent's background still shows through.
    p.fillRect(rect(), ui::withOpacity(ui::Color::warning(), 0.12));
}
