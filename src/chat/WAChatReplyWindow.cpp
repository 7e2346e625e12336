// WhatsApp's 24-hour reply window of the open chat and its templates.
#include "chat/WAChatReplyWindow.h"

#include "api/APIClient.h"
#include "api/APIEndpoint.h"
#include "chat/WAInboxStore.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <QPointer>

// The distant past only fills m_windowFetchedAt until the first usable answer;
// updateWindowExpiry() returns early while m_window is empty.
WAChatReplyWindow::WAChatReplyWindow(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_windowFetchedAt(WACloseConfirm::distantPast())
{
}

WAChatReplyWindow::~WAChatReplyWindow() = default;

WAInboxStore &WAChatReplyWindow::store() const
{
    return required(m_with.store, "WAChatViewModel: the inbox store");
}

APIClient &WAChatReplyWindow::api() const
{
    return required(m_with.api, "WAChatViewModel: the API client");
}

Clock &WAChatReplyWindow::clock() const
{
    return required(m_with.clock, "WAChatViewModel: clock");
}

// Aborts when the hook is empty, unlike reportFailure(), because a reference must be returned and
// there is no conversation to stand in.
const Conversation &WAChatReplyWindow::conversation() const
{
    if (!m_with.conversation)
        qFatal("WAChatReplyWindow: the conversation was not given");
    return m_with.conversation();
}

void WAChatReplyWindow::reportFailure(const std::optional<QString> &toast, const QString &logLine)
{
    if (m_with.reportFailure)
        m_with.reportFailure(toast, logLine);
}

void WAChatReplyWindow::setWindow(std::optional<WAWindowStatus> value)
{
    if (m_window == value)
        return;
    m_window = std::move(value);
    Q_EMIT windowChanged();
}

void WAChatReplyWindow::setWindowExpired(bool value)
{
    if (m_windowExpired == value)
        return;
    m_windowExpired = value;
    Q_EMIT windowExpiredChanged();
}

void WAChatReplyWindow::setTemplates(QList<WATemplate> value)
{
    if (m_templates == value)
        return;
    m_templates = std::move(value);
    Q_EMIT templatesChanged();
}

void WAChatReplyWindow::setTemplatesLoading(bool value)
{
    if (m_templatesLoading == value)
        return;
    m_templatesLoading = value;
    Q_EMIT templatesLoadingChanged();
}

// Either source can close the window: the backend's last answer or the local countdown. With no
// answer yet the result is false, so unknown does not count as closed. Other channels and closed
// conversations give false whatever was fetched before.
bool WAChatReplyWindow::isWindowClosed() const
{
    const Conversation &c = conversation();
    if (c.channel != ConversationChannel::whatsapp)
        return false;
    if (c.status == ConversationStatus::closed)
        return false;
    if (m_window && !m_window->open)
        return true;
    return m_windowExpired;
}

QCoro::Task<WAWindowCheck> WAChatReplyWindow::checkWindow()
{
    QPointer<WAChatReplyWindow> self(this);
    // This reference is read only before the co_await; the chat's conversation may be another by
    // the time the reply arrives.
    const Conversation &c = conversation();
    if (c.channel != ConversationChannel::whatsapp || c.status == ConversationStatus::closed)
        co_return WAWindowCheck::maySend;
    auto pending = api().requestData(APIEndpoint::conversationWindowStatus(c.id));
    APIResult<RawReply> reply = co_await pending;
    // The object may have been destroyed during the wait, so self is tested before any member is
    // touched. A failed request says nothing about the backend's tools and leaves the store's flag
    // alone.
    if (!self || !reply)
        co_return WAWindowCheck::undetermined;
    if (!isSuccessStatus(reply->status)) {
        // Only a 400 is taken as a backend without these tools; a 500, for instance, leaves the
        // flag as it was. The last known window stays in both cases.
        if (reply->status == 400)
            store().setSupportsWhatsAppTools(false);
        co_return WAWindowCheck::undetermined;
    }
    const Decoded<WAWindowResponse> decoded = APIClient::decodeBody<WAWindowResponse>(reply->body);
    if (!decoded || !decoded->success || !decoded->window) {
        store().setSupportsWhatsAppTools(false);
        co_return WAWindowCheck::undetermined;
    }
    const WAWindowStatus status = *decoded->window;
    setWindow(status);
    // The remaining seconds count from this moment, so each usable answer restarts the countdown
    // and lifts an earlier local expiry. If the answer is closed, isWindowClosed() still says so
    // through m_window.
    m_windowFetchedAt = clock().now();
    setWindowExpired(false);
    store().setSupportsWhatsAppTools(true);
    co_return status.open ? WAWindowCheck::maySend : WAWindowCheck::closed;
}

// Runs no timer of its own: expiry is noticed only when this is called, and only a later
// checkWindow() undoes it. Fetched at 10:00:00 with 90 seconds left, the window still counts as
// open at 10:01:30 and expires just after. Missing seconds or a value below 1 never expire here.
void WAChatReplyWindow::updateWindowExpiry()
{
    if (!m_window || m_windowExpired)
        return;
    if (m_window->open && m_window->secondsRemaining && *m_window->secondsRemaining >= 1
        && clock().now() > m_windowFetchedAt.addSecs(*m_window->secondsRemaining))
        setWindowExpired(true);
}

QCoro::Task<> WAChatReplyWindow::loadTemplates()
{
    QPointer<WAChatReplyWindow> self(this);
    // Only a non-empty list counts as loaded; after a failure or an empty result the next call
    // asks again.
    if (!m_templates.isEmpty())
        co_return;
    setTemplatesLoading(true);
    auto pending = api().requestData(APIEndpoint::whatsappTemplates());
    APIResult<RawReply> reply = co_await pending;
    if (!self)
        co_return;
    // A failed request, a bad status and an unreadable body all end as one empty result. The log
    // line below tells them apart by reply, so an unreadable body is logged with its success
    // status.
    const Decoded<WATemplatesResponse> decoded = reply && isSuccessStatus(reply->status)
        ? APIClient::decodeBody<WATemplatesResponse>(reply->body)
        : Decoded<WATemplatesResponse>(std::unexpect, DecodingError{});
    if (!decoded) {
        reportFailure(QStringLiteral("No se pudieron cargar las plantillas"),
                      reply ? QStringLiteral("no se pudieron cargar las plantillas (HTTP %1)").arg(reply->status)
                            : QStringLiteral("no se pudieron cargar las plantillas: ")
                                  + reply.error().errorDescription());
        setTemplatesLoading(false);
        co_return;
    }
    QList<WATemplate> usable;
    for (const WATemplate &t : decoded->contents.value_or(QList<WATemplate>{})) {
        if (t.approved && !t.body.isEmpty())
            usable.append(t);
    }
    // Set before the loading flag drops, so a handler of templatesLoadingChanged finds the list in
    // place.
    setTemplates(std::move(usable));
    setTemplatesLoading(false);
}

// Scans left to right and appends to a separate string. With 1 = "{{2}}" and 2 empty, "Hola {{1}},
// {{2}}" becomes "Hola {{2}}, {{2}}": the first pair is inserted text, the second an unfilled
// placeholder left visible. Keys are not trimmed, so "{{ 1 }}" looks up " 1 ".
QString WAChatReplyWindow::renderTemplate(const QString &body, const QMap<QString, QString> &values)
{
    static const QString open = QStringLiteral("{{");
    static const QString close = QStringLiteral("}}");
    QString out;
    out.reserve(body.size());
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype start = body.indexOf(open, at);
        if (start < 0)
            break;
        const qsizetype end = body.indexOf(close, start + open.size());
        if (end < 0)
            break;
        out += QStringView(body).mid(at, start - at);
        const QString key = body.mid(start + open.size(), end - start - open.size());
        const auto value = values.constFind(key);
        if (value != values.cend() && !value->isEmpty()) {
            // The value goes in as it is: it is never searched for placeholders.
            out += *value;
            at = end + close.size();
        } else {
            // Step past the opening braces only, so a placeholder inside the failed stretch is
            // still found: "{{a {{1}}" with 1 = "x" gives "{{a x".
            out += open;
            at = start + open.size();
        }
    }
    out += QStringView(body).mid(at);
    return out;
}
