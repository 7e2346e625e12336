/*
 * Passes demo requests on to the simulated inbox and the simulated PBX, and the attachment calls
 * to the inbox. Requests and uploads go straight through because the receiving side locks for
 * itself; reseeding and the two attachment reads run under the inbox lock taken here.
 * installSimulatedBackends builds the one shared instance and registers it.
 */
#include "demo/SimulatedBackends.h"

#include "api/DemoMode.h"

#include <mutex>

namespace demo {

std::optional<QByteArray> SimulatedBackends::conversations(const APIEndpoint &endpoint,
                                                           const std::optional<QJsonObject> &body)
{
    return m_inbox.handleDemoRequest(endpoint, body);
}

std::optional<QByteArray> SimulatedBackends::pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body)
{
    return m_operatorPanel.handle(endpoint, body);
}

void SimulatedBackends::reseedConversations()
{
    std::lock_guard guard(m_inbox.lock());
    m_inbox.seed();
}

QList<ChatAttachment> SimulatedBackends::listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId)
{
    // Listing can also turn a pending attachment into a stored one, so the lock covers a change as
    // well as a read.
    std::lock_guard guard(m_inbox.lock());
    return m_inbox.listAttachments(conversationId, beforeMessageId);
}

std::optional<QByteArray> SimulatedBackends::storedAttachmentData(qint64 id)
{
    std::lock_guard guard(m_inbox.lock());
    return m_inbox.storedAttachmentData(id);
}

QByteArray SimulatedBackends::uploadAttachment(qint64 conversationId, const QByteArray &data, const QString &fileName,
                                               const QString &mime, const std::optional<QString> &caption,
                                               const QString &clientRef)
{
    // The inbox takes its lock itself for an upload.
    return m_inbox.uploadAttachment(conversationId, data, fileName, mime, caption, clientRef);
}

SimulatedBackends &installSimulatedBackends()
{
    // Built on the first call; C++ makes that initialisation happen once even when threads race.
    static SimulatedBackends backends(Clock::system());
    DemoMode::setBackends(&backends);
    return backends;
}

} // namespace demo
