#pragma once

#include "chat/WAInboxRecords.h"
#include "chat/data/WATemplate.h"
#include "chat/data/WAWindowStatus.h"
#include "model/Conversation.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class Clock;
class WAInboxStore;

// WhatsApp's 24-hour reply window of the open chat and its templates, main
// thread only: what the backend last said about the window, its running out
// on this computer, and the approved templates, loaded once (outside the
// window only a template may go). Each check tells the store whether the
// backend has these tools at all.
class WAChatReplyWindow final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        Clock *clock = nullptr;
        // The chat's conversation as it is now; must be set.
        std::function<const Conversation &()> conversation{};
        // A failed action: the toast and the log line.
        std::function<void(const std::optional<QString> &, const QString &)> reportFailure{};
    };

    explicit WAChatReplyWindow(Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatReplyWindow() override;

    const std::optional<WAWindowStatus> &window() const { return m_window; }
    bool windowExpired() const { return m_windowExpired; }
    const QList<WATemplate> &templates() const { return m_templates; }
    bool templatesLoading() const { return m_templatesLoading; }

    // Only a template may be sent.
    bool isWindowClosed() const;
    QCoro::Task<WAWindowCheck> checkWindow();
    void updateWindowExpiry();
    QCoro::Task<> loadTemplates();
    // Placeholders filled in one pass: a value is never read as a placeholder.
    static QString renderTemplate(const QString &body, const QMap<QString, QString> &values);

Q_SIGNALS:
    void windowChanged();
    void windowExpiredChanged();
    void templatesChanged();
    void templatesLoadingChanged();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    Clock &clock() const;
    const Conversation &conversation() const;
    void setWindow(std::optional<WAWindowStatus> value);
    void setWindowExpired(bool value);
    void setTemplates(QList<WATemplate> value);
    void setTemplatesLoading(bool value);
    void reportFailure(const std::optional<QString> &toast, const QString &logLine);

    Collaborators m_with;
    std::optional<WAWindowStatus> m_window;
    bool m_windowExpired = false;
    QDateTime m_windowFetchedAt;
    QList<WATemplate> m_templates;
    bool m_templatesLoading = false;
};
