#include "chat/views/inbox/WAIntegration.h"

#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/views/sheets/WAInAppBanner.h"
#include "ui/ShellNavigation.h"

#include <QEvent>
#include <QWidget>

#include <utility>

WAIntegration::WAIntegration(WAInboxStore &store, ShellNavigation &navigation, std::function<bool()> operatorEnabled,
                             QWidget *host, Clock &clock)
    : QObject(host)
    , m_store(store)
    , m_navigation(navigation)
    , m_operatorEnabled(std::move(operatorEnabled))
    , m_clock(clock)
    , m_host(host)
{
    connect(&store.screen(), &WAChatScreenState::openRequestChanged, this, &WAIntegration::followOpenRequest);
    connect(&store, &WAInboxStore::bannerChanged, this, &WAIntegration::refreshBanner);
    connect(&navigation, &ShellNavigation::currentSectionChanged, this, &WAIntegration::refreshBanner);
    if (host)
        host->installEventFilter(this);
    refreshBanner();
}

WAIntegration::~WAIntegration()
{
    delete m_card;
}

WAInAppBanner *WAIntegration::bannerCard() const
{
    return m_card;
}

void WAIntegration::followOpenRequest()
{
    if (!(m_operatorEnabled && m_operatorEnabled())) {
        m_store.screen().setOpenRequest(std::nullopt);
        return;
    }
    if (m_store.openRequest() && m_navigation.currentSection() != SidebarItem::whatsapp)
        m_navigation.requestSection(SidebarItem::whatsapp);
}

void WAIntegration::tapBanner()
{
    const auto banner = m_store.banner();
    if (!banner)
        return;
    m_store.clearBanner();
    m_store.screen().setOpenRequest(banner->conversationId);
}

void WAIntegration::dismissBanner(const QUuid &id)
{
    // A late dismissal of an older card never removes a newer banner.
    if (m_store.banner() && m_store.banner()->id == id)
        m_store.clearBanner();
}

void WAIntegration::refreshBanner()
{
    const auto &banner = m_store.banner();
    const bool show = banner && m_navigation.currentSection() != SidebarItem::whatsapp && m_host;
    if (show && m_card && m_cardId == banner->id)
        return;
    if (m_card) {
        // Hiding a card before its time dismisses its banner, which comes
        // back here: the card is let go of first, so that nested call finds
        // none, and deleted only if it is still there afterwards.
        const QPointer<WAInAppBanner> old = std::exchange(m_card, nullptr);
        m_cardId = QUuid();
        old->hide();
        if (old)
            old->deleteLater();
    }
    // The nested call may have taken the banner away or shown another card.
    if (!show || !banner || m_card)
        return;
    const QUuid id = banner->id;
    m_card = new WAInAppBanner(*banner, [this] { tapBanner(); }, [this, id] { dismissBanner(id); }, m_host);
    m_card->setObjectName(QStringLiteral("in-app-banner"));
    m_card->setClock(&m_clock);
    m_cardId = id;
    placeBanner();
    m_card->show();
    m_card->raise();
}

void WAIntegration::placeBanner()
{
    if (!m_card || !m_host)
        return;
    m_card->adjustSize();
    m_card->move(m_host->width() - bannerTrailing - m_card->width(), bannerTop);
}

bool WAIntegration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        placeBanner();
    return QObject::eventFilter(watched, event);
}
