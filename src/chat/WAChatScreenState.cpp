/*
 * Keeps what the chat screen must remember across conversations: ids to select, focus or open, a
 * draft and language choices per conversation, and a two-step confirmation for closing one.
 * Setters compare first and signal only a change. The confirmation lives in m_closeArming, with
 * m_closeHeld exempting it from the time limit and m_closeDisarm as its single scheduled lapse.
 * Stamps and waits both come from m_clock, so they follow the same time.
 */
#include "chat/WAChatScreenState.h"

WAChatScreenState::WAChatScreenState(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

WAChatScreenState::~WAChatScreenState()
{
    // The scheduled callback works on this object, so it is cancelled before the members go.
    m_closeDisarm.cancel();
}

void WAChatScreenState::setSelectedConversationId(std::optional<qint64> id)
{
    if (m_selectedConversationId == id)
        return;
    m_selectedConversationId = id;
    Q_EMIT selectedConversationIdChanged();
}

void WAChatScreenState::setPendingComposerFocus(std::optional<qint64> id)
{
    if (m_pendingComposerFocus == id)
        return;
    m_pendingComposerFocus = id;
    Q_EMIT pendingComposerFocusChanged();
}

void WAChatScreenState::setOpenRequest(std::optional<qint64> id)
{
    if (m_openRequest == id)
        return;
    m_openRequest = id;
    Q_EMIT openRequestChanged();
}

void WAChatScreenState::setDraft(qint64 conversationId, const QString &text)
{
    // An emptied composer is kept as the empty text: a new pane starts empty too.
    const auto at = m_drafts.constFind(conversationId);
    // A missing entry differs from an empty one: the first empty text set for a conversation is
    // stored and signalled.
    if (at != m_drafts.constEnd() && *at == text)
        return;
    m_drafts.insert(conversationId, text);
    Q_EMIT draftChanged(conversationId);
}

WATranslationMode WAChatScreenState::translationMode(qint64 conversationId) const
{
    return m_translationModes.value(conversationId, WATranslationMode::off);
}

void WAChatScreenState::setTranslationMode(qint64 conversationId, WATranslationMode mode)
{
    if (translationMode(conversationId) == mode)
        return;
    // The default is stored as no entry, which translationMode() reads back as off, so the map
    // holds only conversations with another mode.
    if (mode == WATranslationMode::off)
        m_translationModes.remove(conversationId);
    else
        m_translationModes.insert(conversationId, mode);
    Q_EMIT translationModeChanged(conversationId);
}

QString WAChatScreenState::operatorLanguage(qint64 conversationId) const
{
    return m_operatorLanguages.value(conversationId, defaultLanguage);
}

void WAChatScreenState::setOperatorLanguage(qint64 conversationId, const QString &code)
{
    if (operatorLanguage(conversationId) == code)
        return;
    if (code == defaultLanguage)
        m_operatorLanguages.remove(conversationId);
    else
        m_operatorLanguages.insert(conversationId, code);
    Q_EMIT operatorLanguageChanged(conversationId);
}

// Emits no signal, so a view already showing one of these values has to read it again.
void WAChatScreenState::clearConversationChoices()
{
    m_drafts.clear();
    m_translationModes.clear();
    m_operatorLanguages.clear();
}

void WAChatScreenState::setCloseArming(const WACloseConfirm &value)
{
    if (m_closeArming == value)
        return;
    m_closeArming = value;
    Q_EMIT closeArmingChanged();
}

// Selects first, so handlers of closeArmingChanged already find the conversation selected. Arming
// again stamps a new time and restarts the wait.
void WAChatScreenState::armClose(qint64 conversationId)
{
    setSelectedConversationId(conversationId);
    WACloseConfirm armed;
    armed.armedId = conversationId;
    armed.armedAt = m_clock.now();
    setCloseArming(armed);
    scheduleCloseDisarm();
}

bool WAChatScreenState::isCloseArmed(qint64 conversationId) const
{
    // Both ids must match, so a hold left from one conversation cannot keep another armed past its
    // time.
    if (m_closeHeld == conversationId && m_closeArming.armedId == conversationId)
        return true;
    return m_closeArming.isArmed(conversationId, m_clock.now());
}

// Keeps armedAt and drops only the id, where clearCloseArming() resets the whole value. Neither
// emits closeArmingLapsed, which is left to a wait that ran out.
void WAChatScreenState::disarmClose()
{
    m_closeDisarm.cancel();
    m_closeHeld.reset();
    WACloseConfirm disarmed = m_closeArming;
    disarmed.armedId.reset();
    setCloseArming(disarmed);
}

void WAChatScreenState::holdCloseArming(qint64 conversationId, bool hold)
{
    if (m_closeArming.armedId != conversationId) {
        m_closeHeld.reset();
        return;
    }
    if (hold) {
        m_closeHeld = conversationId;
        return;
    }
    // Leaving without a matching hold must not stamp a new time, or it would prolong the arming.
    if (m_closeHeld != conversationId)
        return;
    m_closeHeld.reset();
    // Six seconds from leaving the banner, as from arming it.
    WACloseConfirm again = m_closeArming;
    again.armedAt = m_clock.now();
    setCloseArming(again);
    scheduleCloseDisarm();
}

void WAChatScreenState::scheduleCloseDisarm()
{
    // At most one wait is pending. Armed at 0 s and again at 4 s, a surviving first callback would
    // disarm at 6 s, only two seconds after the second arming.
    m_closeDisarm.cancel();
    m_closeDisarm = m_clock.after(std::chrono::milliseconds(WACloseConfirm::windowMs), this, [this] {
        // The agent is at the banner: leaving it starts the wait again.
        if (m_closeHeld && m_closeHeld == m_closeArming.armedId)
            return;
        // The id is copied before the reset because the signal below still carries it, after the
        // state has changed.
        const std::optional<qint64> lapsed = m_closeArming.armedId;
        WACloseConfirm disarmed = m_closeArming;
        disarmed.armedId.reset();
        setCloseArming(disarmed);
        if (lapsed)
            Q_EMIT closeArmingLapsed(*lapsed);
    });
}

WACloseConfirm::PressOutcome WAChatScreenState::pressClose(qint64 conversationId)
{
    const QDateTime now = m_clock.now();
    WACloseConfirm arming = m_closeArming;
    // A confirmation by a hand that stayed on the banner counts however long
    // it read; a double click on the arming entry still does not.
    if (m_closeHeld == conversationId && arming.armedId == conversationId
        && arming.armedAt.msecsTo(now) >= WACloseConfirm::windowMs)
        arming.armedAt = now.addMSecs(-WACloseConfirm::ignoredMs);
    const WACloseConfirm::PressOutcome outcome = arming.press(conversationId, now);
    // An ignored press keeps the hold, since the pointer is still on the banner; arming or
    // confirming ends it.
    if (outcome != WACloseConfirm::PressOutcome::ignored)
        m_closeHeld.reset();
    setCloseArming(arming);
    switch (outcome) {
    case WACloseConfirm::PressOutcome::armed:
        scheduleCloseDisarm();
        break;
    case WACloseConfirm::PressOutcome::ignored:
        break;
    case WACloseConfirm::PressOutcome::confirmed:
        // Without this the pending wait could still fire after the confirmation.
        m_closeDisarm.cancel();
        break;
    }
    return outcome;
}

void WAChatScreenState::clearCloseArming()
{
    m_closeDisarm.cancel();
    m_closeHeld.reset();
    setCloseArming(WACloseConfirm{});
}
