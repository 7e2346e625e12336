#pragma once

#include "api/DemoBackends.h"
#include "chat/data/DemoAttachmentStore.h"
#include "demo/OperatorDemoData.h"
#include "demo/WADemoData.h"

namespace demo {

// The two simulated backends the demo router asks: the conversation inbox,
// from the router's worker thread, and the PBX of the operator panel, whose
// small answers the asking thread makes itself. Owns their state; each part
// takes its own lock. The inbox's attachment store also answers the
// attachment service.
class SimulatedBackends final : public DemoBackends, public DemoAttachmentStore {
public:
    // `clock` is not owned and must outlive the backends.
    explicit SimulatedBackends(const Clock &clock) : m_inbox(clock), m_operatorPanel(clock) {}

    std::optional<QByteArray> conversations(const APIEndpoint &endpoint,
                                            const std::optional<QJsonObject> &body) override;
    std::optional<QByteArray> pbx(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body) override;
    bool answersAtOnce(const APIEndpoint &endpoint) const override { return !WADemoData::serves(endpoint); }
    void reseedConversations() override;

    QList<ChatAttachment> listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId) override;
    std::optional<QByteArray> storedAttachmentData(qint64 id) override;
    QByteArray uploadAttachment(qint64 conversationId, const QByteArray &data, const QString &fileName,
                                const QString &mime, const std::optional<QString> &caption,
                                const QString &clientRef) override;

    WADemoData &inbox() { return m_inbox; }
    OperatorDemoData::Simulation &operatorPanel() { return m_operatorPanel; }

private:
    WADemoData m_inbox;
    OperatorDemoData::Simulation m_operatorPanel;
};

// Makes the simulated backends and hands them to DemoMode; a later call
// hands back the same ones. They stay until the process ends: the router's
// worker may still be answering while the application goes. Like a server
// they keep their own time, the system's: they outlive every service the
// application makes, its clock among them.
SimulatedBackends &installSimulatedBackends();

} // namespace demo
