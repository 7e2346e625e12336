#include "chat/WAChatScreenState.h"

WAChatScreenState::WAChatScreenState(QObject *parent)
    : QObject(parent)
{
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

void WAChatScreenState::clearConversationChoices()
{
    m_drafts.clear();
    m_translationModes.clear();
    m_operatorLanguages.clear();
}
