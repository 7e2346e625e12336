/*
 * Shows desktop notifications for conversations, at most one key per conversation. post() builds
 * the text and records the id in m_posted; the id leaves the set when the notification is refused,
 * closed or withdrawn. The notification center is shared, so its signals also bring other parts'
 * keys, and conversationOf() filters those out. A click on one of ours ends in openRequested().
 */
#include "chat/platform/WANotifications.h"

#include "chat/data/WAChatDisplay.h"
#include "model/Console.h"
#include "platform/DesktopNotifications.h"

#include <QPointer>

namespace {

const QString keyPrefix = QStringLiteral("wa-");

// Notification bodies are plain text: the preview's symbol becomes an emoji.
struct SymbolEmoji {
    const char16_t *symbol;
    const char16_t *emoji;
};
constexpr SymbolEmoji symbolEmojis[] = {
    {u"camera.fill", u"\U0001F4F7"},
    {u"mic.fill", u"\U0001F3A4"},
    {u"video.fill", u"\U0001F3A5"},
    {u"doc.fill", u"\U0001F4C4"},
    {u"mappin.and.ellipse", u"\U0001F4CD"},
    {u"face.smiling", u"\U0001F642"},
};

} // namespace

WANotifications::WANotifications(DesktopNotifications &center, QObject *parent)
    : QObject(parent), m_center(center)
{
    connect(&m_center, &DesktopNotifications::actionInvoked, this, &WANotifications::onAction);
    connect(&m_center, &DesktopNotifications::closed, this, [this](const QString &key) {
        if (const auto id = conversationOf(key))
            m_posted.remove(*id);
    });
}

// Must stay the exact inverse of conversationOf(), which uses it to verify keys.
QString WANotifications::keyFor(qint64 conversationId)
{
    return keyPrefix + QString::number(conversationId);
}

std::optional<qint64> WANotifications::conversationOf(const QString &key)
{
    if (!key.startsWith(keyPrefix))
        return std::nullopt;
    bool ok = false;
    const qint64 id = QStringView(key).mid(keyPrefix.size()).toLongLong(&ok);
    // Accepts only the spelling keyFor() produces: "wa-007" parses as 7, but keyFor(7) is "wa-7",
    // so it is rejected.
    if (!ok || keyFor(id) != key)
        return std::nullopt;
    return id;
}

QString WANotifications::summaryFor(const Conversation &conversation, const QString &title)
{
    switch (conversation.channel) {
    case ConversationChannel::whatsapp:
        return title;
    case ConversationChannel::sms:
        return title + QStringLiteral(" · SMS");
    case ConversationChannel::webchat:
    case ConversationChannel::voice:
        break;
    }
    return title + QStringLiteral(" · Chat web");
}

QString WANotifications::bodyFor(const Conversation &conversation, const std::optional<QString> &text)
{
    const wa::MessagePreview preview = wa::messagePreview(text, conversation.channel);
    // A symbol missing from the table is dropped and the label goes out alone.
    if (preview.symbol) {
        for (const SymbolEmoji &row : symbolEmojis) {
            if (*preview.symbol == QStringView(row.symbol))
                return QString::fromUtf16(row.emoji) + QLatin1Char(' ') + preview.label;
        }
    }
    return preview.label;
}

void WANotifications::post(const Conversation &conversation, const QString &title, const std::optional<QString> &text)
{
    DesktopNotifications::Content content;
    content.title = summaryFor(conversation, title);
    content.body = bodyFor(conversation, text);
    content.actions = {{QStringLiteral("default"), QStringLiteral("Abrir")}};
    content.category = QLatin1String(category);
    content.soundName = QLatin1String(soundName);
    // A message waits its turn: it neither stays on screen nor breaks "do not disturb".
    content.urgency = 1;
    const qint64 id = conversation.id;
    // Recorded before posting, so that a refusal finds the id to remove however early it is
    // reported.
    m_posted.insert(id);
    // The answer may come after this object is gone; the guarded pointer is then null and only the
    // console line remains.
    QPointer<WANotifications> self(this);
    m_center.post(keyFor(id), content, [self, id](bool accepted) {
        if (accepted)
            return;
        consolePrint(QStringLiteral("[WA] Notificación no enviada: el servidor de notificaciones no la aceptó"));
        if (self)
            self->m_posted.remove(id);
    });
}

void WANotifications::remove(qint64 conversationId)
{
    m_posted.remove(conversationId);
    m_center.withdraw(keyFor(conversationId));
}

void WANotifications::removeAll()
{
    // The set is emptied first and a separate copy is walked. If a withdrawal emits closed(), the
    // handler changes m_posted and not the set in this loop.
    const QSet<qint64> posted = std::exchange(m_posted, {});
    for (const qint64 id : posted)
        m_center.withdraw(keyFor(id));
}

// Tells what this object has posted and not seen refused, closed or withdrawn; the desktop itself
// is not asked.
bool WANotifications::isShown(qint64 conversationId) const
{
    return m_posted.contains(conversationId);
}

void WANotifications::onAction(const QString &key, const QString &action)
{
    const auto id = conversationOf(key);
    // Only the click on the bubble opens; every other key is somebody else's.
    if (!id || action != QStringLiteral("default"))
        return;
    Q_EMIT openRequested(*id);
}
