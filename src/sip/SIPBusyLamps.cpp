/*
 * Keeps a SIP subscription for each valid listed number and turns the notices it brings into lamp
 * states on the facade. setBLFNumbers stores the list and subscribeBLF brings the library's events
 * into line with it; handleBLFNotify finds an event's number and applyBLFNotify merges the body
 * into that number's dialogs, from which the lamp follows. A subscription that ends is dropped,
 * its lamp becomes unknown, and it is tried again 30 seconds later. List, dialogs and change times
 * live here, the lamps on the facade and the events among the library's handles.
 */
#include "sip/SIPBusyLamps.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "sip/SIPCoreSetup.h"


SIPBusyLamps::SIPBusyLamps(SIPManager &sip) : SIPPart(sip) {}

// Replaces the list but keeps what is known of numbers that stay. Going from 101, 102 to 102, 103
// removes the lamp of 101, leaves 102 as it is and starts 103 as unknown.
void SIPBusyLamps::setBLFNumbers(const QStringList &numbers)
{
    m_sip.m_core->wakeCore();
    m_blfNumbers = numbers;
    bool changed = false;
    for (const QString &number : numbers) {
        if (!m_sip.m_blfStates.contains(number)) {
            m_sip.m_blfStates.insert(number, BLFState::unknown);
            changed = true;
        }
    }
    // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
    const QStringList keys = m_sip.m_blfStates.keys();
    for (const QString &key : keys) {
        if (!numbers.contains(key)) {
            m_sip.m_blfStates.remove(key);
            m_blfDialogs.remove(key);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT m_sip.blfStatesChanged();
    // Without a registration the list is only stored; the next subscribeBLF reads it.
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered))
        subscribeBLF();
}

// Can be repeated at will: numbers that have an event are skipped, so only missing ones are
// subscribed.
void SIPBusyLamps::subscribeBLF()
{
    if (!m_lin.core || !m_sip.m_config)
        return;
    // erase() already returns the next entry, so the iterator moves on by itself only when nothing
    // was erased.
    for (auto it = m_lin.blfEvents.begin(); it != m_lin.blfEvents.end();) {
        if (!m_blfNumbers.contains(it->first)) {
            it->second->terminate();
            it = m_lin.blfEvents.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &number : std::as_const(m_blfNumbers)) {
        if (m_lin.blfEvents.contains(number))
            continue;
        const auto user = SIPManager::sanitizeDialString(number);
        if (!user) {
            log(QStringLiteral("BLF: número no válido, sin suscripción"), LogEntry::LogLevel::warning);
            continue;
        }
        const auto fail = [this, &number](const QString &description) {
            log(QStringLiteral("BLF subscribe ERROR ") + number + QStringLiteral(": ") + description,
                LogEntry::LogLevel::error);
        };
        auto address = linphone::Factory::get()->createAddress(
            ss(QStringLiteral("sip:") + *user + QLatin1Char('@') + m_sip.m_config->domain));
        if (!address) {
            fail(QStringLiteral("dirección SIP no válida"));
            continue;
        }
        // Asks for 600 seconds, that is ten minutes, per subscription.
        auto event = m_lin.core->createSubscribe(address, "dialog", 600);
        if (!event) {
            fail(QStringLiteral("no se pudo crear la suscripción"));
            continue;
        }
        event->addCustomHeader("Accept", "application/dialog-info+xml");
        if (event->sendSubscribe(nullptr) != 0) {
            fail(QStringLiteral("no se pudo enviar el SUBSCRIBE"));
            // The event is not stored, so the number still counts as missing and the next
            // subscribeBLF tries it again.
            continue;
        }
        m_lin.blfEvents.emplace(number, event);
    }
    if (!m_blfNumbers.isEmpty())
        log(QStringLiteral("BLF: ") + QString::number(m_lin.blfEvents.size()) + QStringLiteral(" suscripciones activas"),
            LogEntry::LogLevel::info);
}

// Looks for the very event object first, then for the user name of its resource, then for that of
// its sender. A name counts only if it is a key of the table, so a stranger's event gives no
// number.
std::optional<QString> SIPBusyLamps::blfNumber(const std::shared_ptr<linphone::Event> &event) const
{
    for (const auto &[number, candidate] : m_lin.blfEvents) {
        if (candidate == event)
            return number;
    }
    if (const auto resource = event->getResource()) {
        const QString user = qs(resource->getUsername());
        if (m_lin.blfEvents.contains(user))
            return user;
    }
    if (const auto from = event->getFrom()) {
        const QString user = qs(from->getUsername());
        if (m_lin.blfEvents.contains(user))
            return user;
    }
    return std::nullopt;
}

void SIPBusyLamps::handleBLFSubscriptionState(const std::shared_ptr<linphone::Event> &event, int stateValue)
{
    const auto state = static_cast<linphone::SubscriptionState>(stateValue);
    if (state != linphone::SubscriptionState::Terminated && state != linphone::SubscriptionState::Error)
        return;
    const auto number = blfNumber(event);
    if (!number)
        return;
    log(QStringLiteral("BLF subscription ") + subscriptionStateName(stateValue) + QStringLiteral(" for ") + *number
            + QStringLiteral(" — reintento en 30s"),
        LogEntry::LogLevel::warning);
    // Must go before the retry, since subscribeBLF passes over a number that still has an event.
    m_lin.blfEvents.erase(*number);
    m_blfDialogs.remove(*number);
    m_sip.setBLFState(*number, BLFState::unknown);
    // The list and the registration may change within the 30 seconds, so both are tested when the
    // timer fires; the number is captured by value for that.
    after(30'000, [this, n = *number] {
        if (m_blfNumbers.contains(n) && m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered))
            subscribeBLF();
    });
}

void SIPBusyLamps::handleBLFNotify(const std::shared_ptr<linphone::Event> &event, const QString &eventName,
                                 const QString &body)
{
    if (eventName != QStringLiteral("dialog"))
        return;
    const auto number = blfNumber(event);
    if (!number)
        return;
    applyBLFNotify(*number, body);
}

// A full document starts from no dialogs, a partial one from those remembered. With a confirmed
// remembered, a partial notice of b early gives both; a later partial notice of a terminated
// leaves only b.
void SIPBusyLamps::applyBLFNotify(const QString &number, const QString &body)
{
    // A blank body says nothing about the line. Read as a document it would pass for a full one
    // without dialogs and wipe those remembered.
    if (body.trimmed().isEmpty())
        return;
    const DialogInfo info = parseDialogInfo(body);
    QHash<QString, QString> dialogs = info.isFullState ? QHash<QString, QString>() : m_blfDialogs.value(number);
    for (const BLFDialog &dialog : info.dialogs) {
        if (dialog.state == QStringLiteral("terminated"))
            dialogs.remove(dialog.id);
        else
            dialogs.insert(dialog.id, dialog.state);
    }
    const BLFState state = SIPManager::blfState(dialogs);
    // Stored even when the lamp stays the same, because the next partial document builds on it.
    m_blfDialogs.insert(number, std::move(dialogs));
    const auto current = m_sip.m_blfStates.constFind(number);
    // An unchanged lamp keeps its old change time.
    if (current != m_sip.m_blfStates.constEnd() && current.value() == state)
        return;
    m_sip.setBLFState(number, state);
    m_blfStateChangedAt.insert(number, now());
    log(QStringLiteral("BLF ") + number + QStringLiteral(" -> ") + caseName(state), LogEntry::LogLevel::info);
}


// Frees the lamps of an ended call without waiting for a notice. A call logged as 99101 matches
// the lamp 101, as its digits end in 101, but not the lamp 2101.
void SIPBusyLamps::markBLFFree(const QString &number)
{
    const QString digits = PhoneNumber(number).everyDigit();
    // Without digits the suffix rules would match every lamp: match none.
    if (digits.isEmpty())
        return;
    // Looser than PhoneNumber::matches() on purpose (either one's digits may
    // end the other's): the ended call names the line in whatever form the
    // PBX logged it, and a lamp stuck on busy is the worse mistake.
    const QStringList keys = m_sip.m_blfStates.keys();
    for (const QString &key : keys) {
        const QString keyDigits = PhoneNumber(key).everyDigit();
        const bool matches = key == number
            || (!keyDigits.isEmpty() && (keyDigits.endsWith(digits) || digits.endsWith(keyDigits)));
        if (!matches)
            continue;
        const BLFState state = m_sip.m_blfStates.value(key);
        // A free or unknown lamp is left alone: a call's end tells nothing new about it.
        if (state != BLFState::busy && state != BLFState::ringing)
            continue;
        // Otherwise the next partial document would start from the ended dialog and light the lamp
        // again.
        m_blfDialogs.remove(key);
        m_sip.setBLFState(key, BLFState::free);
        m_blfStateChangedAt.insert(key, now());
        log(QStringLiteral("BLF ") + key + QStringLiteral(" -> free (call.ended)"), LogEntry::LogLevel::info);
    }
}

// Ends the subscriptions but keeps the list and the lamps, now unknown, so subscribeBLF can set
// them all up again.
void SIPBusyLamps::dropAllBLFSubscriptions()
{
    for (auto &[number, event] : m_lin.blfEvents)
        event->terminate();
    m_lin.blfEvents.clear();
    const QStringList keys = m_sip.m_blfStates.keys();
    for (const QString &key : keys)
        m_sip.setBLFState(key, BLFState::unknown);
    m_blfDialogs.clear();
}

void SIPBusyLamps::forget()
{
    dropAllBLFSubscriptions();
    // With the list empty, a retry still waiting from handleBLFSubscriptionState finds its number
    // gone and does nothing.
    m_blfNumbers.clear();
    if (!m_sip.m_blfStates.isEmpty()) {
        m_sip.m_blfStates.clear();
        Q_EMIT m_sip.blfStatesChanged();
    }
    m_blfStateChangedAt.clear();
    m_blfDialogs.clear();
}
