/*
 * Loads the own extension's forwarding rules and do-not-disturb state, holds the edited copy and
 * sends both back in one request. A load ends either with editable data tied to the number it was
 * read for, or with an error status and editing switched off. Edits publish their change at once
 * and restart a delay, after which saveAll sends the current state. Load and save are coroutines
 * that may resume after the object is gone, so they check a QPointer before touching members
 * again. DNDManager's changes arrive by signal, and loaded or saved states are handed back to it.
 */
#include "settings/ForwardingViewModel.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "model/BridgeStatusData.h"
#include "model/Console.h"
#include "session/KeychainManager.h"
#include "settings/BridgeNumber.h"
#include "settings/DNDManager.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// The text of a 200 reply that says it failed: its message, else its error.
template <typename T>
std::optional<QString> refusalText(const APIResponse<T> &reply)
{
    // Empty texts count as missing: an empty message with error "busy" gives "busy". When both are
    // missing or empty the result is nullopt, and the callers put "success false" on the console
    // instead.
    if (reply.message && !reply.message->isEmpty())
        return reply.message;
    if (reply.error && !reply.error->isEmpty())
        return reply.error;
    return std::nullopt;
}

QString withDetail(const QString &text, const std::optional<QString> &detail)
{
    // Detail "busy" makes "Error aplicando cambios: busy"; without a detail the text stays bare,
    // with no trailing colon.
    return detail ? text + QStringLiteral(": ") + *detail : text;
}

} // namespace

ForwardingViewModel::ForwardingViewModel(KeychainManager &keychain, APIClient &api, DNDManager &dnd, Clock &clock,
                                         std::function<bool()> demoActive, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_api(api)
    , m_dnd(dnd)
    , m_clock(clock)
    , m_dndEnabled(dnd.isEnabled())
{
    m_demoActive = std::move(demoActive);
    // Passing `this` as context drops the connection when the model is destroyed, so the lambda
    // cannot run on a dead object.
    connect(&m_dnd, &DNDManager::isEnabledChanged, this, [this] { setDndPublished(m_dnd.isEnabled()); });
}

QString ForwardingViewModel::ownNumber() const
{
    // Looked up afresh for each load and save, which lets saveAll notice that the number is no
    // longer the one the rules were read for.
    return bridgeNumber(m_keychain, m_demoActive());
}

QList<ForwardingRule> ForwardingViewModel::defaultRules()
{
    QList<ForwardingRule> rules;
    for (ForwardingType type : allForwardingTypes()) {
        ForwardingRule rule;
        rule.type = type;
        // saveBody writes a timeout only where one is set, so this rule goes out with "timeout":
        // 20 unless the user changes it.
        if (type == ForwardingType::noAnswer)
            rule.timeout = 20;
        rules.append(rule);
    }
    return rules;
}

QCoro::Task<> ForwardingViewModel::loadForwarding()
{
    setIsLoading(true);
    setStatusMessage(std::nullopt);
    const QString number = ownNumber();
    if (number.isEmpty()) {
        loadFailed(QStringLiteral("No hay extensión SIP provisionada"), {});
        setIsLoading(false);
        co_return;
    }
    // The model can be deleted while the request is under way; the pointer then turns null and the
    // coroutine ends without touching a member.
    QPointer<ForwardingViewModel> self(this);
    auto pending = m_api.request<APIResponse<BridgeStatusData>>(APIEndpoint::bridgeStatus(number));
    const auto reply = co_await pending;
    if (!self)
        co_return;
    if (!reply) {
        loadFailed(QStringLiteral("Error cargando configuración"), reply.error().errorDescription());
    } else if (!reply->success) {
        const auto detail = refusalText(*reply);
        loadFailed(withDetail(QStringLiteral("Error cargando configuración"), detail),
                   detail.value_or(QStringLiteral("success false")));
    } else {
        // A reply without data is no data: the defaults, and the number,
        // name and switch stay as they were.
        const std::optional<BridgeStatusData> &data = reply->data;
        if (data) {
            setExtension(data->extensionNumber, data->extensionName);
            setDndPublished(data->isDndOn());
        }
        // An empty rule list is replaced by the defaults as well. setRuleEnabled and updateRule
        // change only entries that exist, so an empty list would leave nothing to edit.
        setRules(data && !data->rules.isEmpty() ? data->rules : defaultRules());
        m_loadedNumber = number;
        setCanEdit(true);
        // The local switch already holds this value, so if the manager announces it back through
        // isEnabledChanged, setDndPublished finds it equal and emits nothing.
        if (data)
            m_dnd.adoptPbxState(data->isDndOn());
    }
    setIsLoading(false);
}

void ForwardingViewModel::loadFailed(const QString &text, const QString &consoleDetail)
{
    setStatusMessage(StatusMessage{text, true});
    // Blocks new edits and new delayed saves until a later load succeeds. The rules shown so far
    // are left in place.
    setCanEdit(false);
    if (!consoleDetail.isEmpty())
        consolePrint(QStringLiteral("[FWD] Load error: ") + consoleDetail);
}

void ForwardingViewModel::setDndEnabled(bool enabled)
{
    if (!m_canEdit)
        return;
    setDndPublished(enabled);
    scheduleSave();
}

void ForwardingViewModel::setRuleEnabled(ForwardingType type, bool enabled)
{
    if (!m_canEdit)
        return;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (m_rules.at(i).type != type)
            continue;
        // Edits a copy because setRules compares the new list with the stored one; changing
        // m_rules directly would make them equal and suppress rulesChanged.
        QList<ForwardingRule> changed = m_rules;
        changed[i].enabled = enabled;
        setRules(changed);
        scheduleSave();
        return;
    }
}

void ForwardingViewModel::updateRule(ForwardingType type, const QString &destination, std::optional<qint64> timeout)
{
    if (!m_canEdit)
        return;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (m_rules.at(i).type != type)
            continue;
        QList<ForwardingRule> changed = m_rules;
        changed[i].destination = destination;
        // No timeout means "keep the present one": passing nullopt to a rule with 20 leaves 20. It
        // cannot be used to remove a timeout.
        if (timeout)
            changed[i].timeout = timeout;
        setRules(changed);
        scheduleSave();
        return;
    }
}

void ForwardingViewModel::scheduleSave()
{
    if (!m_canEdit)
        return;
    // Each further change restarts the wait. Edits at 0, 200 and 500 ms lead to a single save at
    // 900 ms, carrying all three.
    m_saveTask.cancel();
    m_saveTask = m_clock.after(saveDelay, this, [this] {
        // Clears the handle first, since hasPendingSave treats a non-null one as a waiting save
        // and would hold back the deletion of a released model.
        m_saveTask = TimerHandle();
        saveAll();
    });
}

QJsonObject ForwardingViewModel::saveBody(bool dnd, const QList<ForwardingRule> &rules)
{
    QJsonArray list;
    for (const ForwardingRule &rule : rules) {
        QJsonObject o{{QStringLiteral("type"), rawValue(rule.type)},
                      {QStringLiteral("destination"), rule.destination},
                      {QStringLiteral("enabled"), rule.enabled}};
        if (rule.timeout)
            o.insert(QStringLiteral("timeout"), *rule.timeout);
        list.append(o);
    }
    return QJsonObject{{QStringLiteral("dnd"), dnd}, {QStringLiteral("rules"), list}};
}

QCoro::Task<> ForwardingViewModel::saveAll()
{
    const QString number = ownNumber();
    // Only what was read from this very extension goes back to it.
    if (number.isEmpty() || m_loadedNumber.isEmpty() || number != m_loadedNumber) {
        // This save ends without a request, so a model released while the timer was waiting has to
        // be deleted from here.
        deleteIfReleased();
        co_return;
    }
    // Fixed before the wait: the user may flip the switch during the request, and DNDManager must
    // be told the value that was sent, not the newer one.
    const bool dnd = m_dndEnabled;
    m_saving = true;
    QPointer<ForwardingViewModel> self(this);
    auto pending = m_api.request<APIResponse<bool>>(APIEndpoint::bridgeSaveAll(number), saveBody(dnd, m_rules));
    const auto reply = co_await pending;
    if (!self)
        co_return;
    m_saving = false;
    if (!reply) {
        showStatus(QStringLiteral("Error aplicando cambios"), true);
        consolePrint(QStringLiteral("[FWD] Save error: ") + reply.error().errorDescription());
    } else if (!reply->success) {
        const auto detail = refusalText(*reply);
        showStatus(withDetail(QStringLiteral("Error aplicando cambios"), detail), true);
        consolePrint(QStringLiteral("[FWD] Save error: ") + detail.value_or(QStringLiteral("success false")));
    } else {
        showStatus(QStringLiteral("Aplicado en VoIPNow"), false);
        m_dnd.adoptPbxState(dnd);
    }
    // If another edit was scheduled during the request, its timer still counts as pending and the
    // model lives on until that save has run.
    deleteIfReleased();
}

void ForwardingViewModel::showStatus(const QString &text, bool isError)
{
    setStatusMessage(StatusMessage{text, isError});
    m_clock.after(statusLifetime, this, [this, text] {
        // Clears only its own text, so a different message shown within the three seconds is not
        // wiped by this older timer.
        if (m_statusMessage && m_statusMessage->text == text)
            setStatusMessage(std::nullopt);
    });
}

void ForwardingViewModel::releaseWhenIdle()
{
    // Leaves the QObject parent, which would otherwise delete the model together with itself and
    // cut off a waiting save.
    setParent(nullptr);
    m_released = true;
    deleteIfReleased();
}

void ForwardingViewModel::deleteIfReleased()
{
    // deleteLater waits for the event loop, so the saveAll coroutine that calls this can still
    // finish on a live object.
    if (m_released && !hasPendingSave())
        deleteLater();
}

void ForwardingViewModel::setExtension(const std::optional<QString> &number, const std::optional<QString> &name)
{
    if (m_extensionNumber == number && m_extensionName == name)
        return;
    // Number and name are both stored before the one signal, so a listener never sees a new number
    // beside an old name.
    m_extensionNumber = number;
    m_extensionName = name;
    Q_EMIT extensionChanged();
}

void ForwardingViewModel::setRules(const QList<ForwardingRule> &rules)
{
    // Like the other setters, stays silent on an equal value. Setting a rule to the state it
    // already has emits nothing, yet the edit methods still schedule a save.
    if (m_rules == rules)
        return;
    m_rules = rules;
    Q_EMIT rulesChanged();
}

void ForwardingViewModel::setDndPublished(bool value)
{
    if (m_dndEnabled == value)
        return;
    m_dndEnabled = value;
    Q_EMIT dndEnabledChanged();
}

void ForwardingViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void ForwardingViewModel::setStatusMessage(const std::optional<StatusMessage> &message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}

void ForwardingViewModel::setCanEdit(bool value)
{
    if (m_canEdit == value)
        return;
    m_canEdit = value;
    Q_EMIT canEditChanged();
}
