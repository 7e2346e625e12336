// What the chat's screens remember: one setter per value that signals only a
// real change, the defaults that forget a choice, and the unlink that
// empties it all.
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Each setter is called twice with one value: the first call must store it and the second must
// stay silent, leaving a count of 1. All spies are listening before any setter runs, so a setter
// that also emitted a later row's signal would push that row's count to 2.
TEST(WAChatScreenState, EachValueSignalsOnceWhenItReallyChanges)
{
    // Declared before the cases because their lambdas and spies refer to it.
    WAChatScreenState state(Clock::system());
    struct Case {
        const char *value;
        std::function<void()> set;
        QSignalSpy spy;
        std::function<bool()> holds;
    };
    Case cases[] = {
        {"selection", [&] { state.setSelectedConversationId(2); },
         QSignalSpy(&state, &WAChatScreenState::selectedConversationIdChanged),
         [&] { return state.selectedConversationId() == 2; }},
        {"composer focus", [&] { state.setPendingComposerFocus(2); },
         QSignalSpy(&state, &WAChatScreenState::pendingComposerFocusChanged),
         [&] { return state.pendingComposerFocus() == 2; }},
        {"open request", [&] { state.setOpenRequest(7); }, QSignalSpy(&state, &WAChatScreenState::openRequestChanged),
         [&] { return state.openRequest() == 7; }},
        {"draft", [&] { state.setDraft(2, u"Hola"_s); }, QSignalSpy(&state, &WAChatScreenState::draftChanged),
         [&] { return state.draft(2) == u"Hola"_s; }},
        {"translation", [&] { state.setTranslationMode(2, WATranslationMode::read); },
         QSignalSpy(&state, &WAChatScreenState::translationModeChanged),
         [&] { return state.translationMode(2) == WATranslationMode::read; }},
        {"language", [&] { state.setOperatorLanguage(2, u"fr"_s); },
         QSignalSpy(&state, &WAChatScreenState::operatorLanguageChanged),
         [&] { return state.operatorLanguage(2) == u"fr"_s; }},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.value);
        c.set();
        EXPECT_TRUE(c.holds());
        c.set();
        EXPECT_EQ(c.spy.count(), 1) << "the same value again is no change";
    }
}

// A stored mode or language exists only while it differs from the default, whereas a draft has an
// entry even when its text is empty.
TEST(WAChatScreenState, ChoosingTheDefaultForgetsTheChoiceAndAnEmptyDraftIsKept)
{
    WAChatScreenState state(Clock::system());
    EXPECT_EQ(state.translationMode(3), WATranslationMode::off);
    EXPECT_EQ(state.operatorLanguage(3), u"es"_s);
    // Both start from a non-default choice, so that there is an entry for the later calls to
    // remove.
    state.setTranslationMode(3, WATranslationMode::readWrite);
    state.setOperatorLanguage(3, u"de"_s);
    state.setTranslationMode(3, WATranslationMode::off);
    state.setOperatorLanguage(3, u"es"_s);
    // Asks the map itself, since the getter answers off whether the entry is gone or still holds
    // the default.
    EXPECT_FALSE(state.translationModes().contains(3));
    EXPECT_FALSE(state.operatorLanguages().contains(3));

    // An emptied composer stays empty in a new pane.
    QSignalSpy drafts(&state, &WAChatScreenState::draftChanged);
    // Going from no entry to an empty one counts as a change and signals, although the text reads
    // as empty both before and after.
    state.setDraft(3, QString());
    EXPECT_TRUE(state.drafts().contains(3));
    EXPECT_EQ(drafts.count(), 1);
}

TEST(WAChatScreenState, TheInboxResetForgetsEverythingTheScreensRemembered)
{
    // Declared in order of use: destruction runs in reverse, so the store goes before the cache,
    // keychain and secrets it was built on.
    MemorySecretStore secrets;
    KeychainManager keychain(secrets);
    ConversationsCacheQueue cache(keychain, {u"com.corvalto.Corvalto"_s});
    WAInboxStore store({[] { return false; }, {}, &cache, nullptr, &Clock::system()});
    // A reference, so the setters below act on the store's own state and not on a copy.
    WAChatScreenState &state = store.screen();
    // Every value set here differs from its default, or the checks after the reset would pass
    // without anything having been cleared.
    state.setSelectedConversationId(2);
    state.setPendingComposerFocus(2);
    state.setOpenRequest(7);
    state.setDraft(2, u"Te confirmo la reserva"_s);
    state.setTranslationMode(2, WATranslationMode::read);
    state.setOperatorLanguage(2, u"en"_s);
    // The store reads what the screens wrote.
    EXPECT_EQ(store.selectedConversationId(), 2);
    EXPECT_EQ(store.drafts().value(2), u"Te confirmo la reserva"_s);

    // Created after the setters, so the count covers only what the reset emits: 2 becoming none is
    // one change.
    QSignalSpy selection(&state, &WAChatScreenState::selectedConversationIdChanged);
    store.reset();
    cache.drain();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(state.selectedConversationId(), std::nullopt);
    EXPECT_EQ(state.pendingComposerFocus(), std::nullopt);
    EXPECT_EQ(state.openRequest(), std::nullopt);
    // Conversation 2 now answers like one never touched: no text, translation off and Spanish as
    // the language.
    EXPECT_EQ(state.draft(2), QString());
    EXPECT_EQ(state.translationMode(2), WATranslationMode::off);
    EXPECT_EQ(state.operatorLanguage(2), u"es"_s);
}
