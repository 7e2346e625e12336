// The pane's bottom area as it changes: the composer row as the text turns
// sendable and back (the send button grows from its centre while the voice
// button fades and the editor eases to its new width over 0.15 s, and
// shrinks away the same way; the typed text and the keys stay in the
// editor), and banners whose text wraps as the pane narrows and widens.
#include "ConversationFixture.h"

#include "chat/views/WAComposerTextView.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WAConversationBanners.h"
#include "chat/views/conversation/WAComposerTrailing.h"
#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/conversation/WAVoiceButton.h"
#include "support/Pictures.h"
#include "ui/views/CircleIconButton.h"


#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace convtest;

namespace {

// How many rows of the button's own picture it covers: its drawn height.
int drawnHeight(QWidget *button)
{
    const QImage picture = button->grab().toImage();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : int(std::lround((bottom - top + 1) / picture.devicePixelRatio()));
}

// The most opaque pixel of the widget's own picture: 255 drawn whole, less faded.
int strongestAlpha(QWidget *widget)
{
    const QImage picture = widget->grab().toImage();
    int strongest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            strongest = std::max(strongest, qAlpha(picture.pixel(x, y)));
    }
    return strongest;
}

} // namespace

class BottomArea : public ConversationTest {
protected:
    WAComposerBar &composer() { return *m_view->composer(); }
    QWidget *editorBox() { return composer().editor()->parentWidget(); }
    // Holds the row's change at `ms` from its start, so the real clock moves
    // nothing while it is looked at; at its length the change ends.
    void holdAt(int ms)
    {
        auto *trailing = composer().findChild<WAComposerTrailing *>();
        ASSERT_NE(trailing, nullptr);
        auto *change = trailing->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(change, nullptr);
        ASSERT_NE(change->state(), QAbstractAnimation::Stopped) << "no change running";
        change->pause();
        change->setCurrentTime(ms);
        QCoreApplication::processEvents();
    }
};

TEST_F(BottomArea, SendButtonGrowsInAndShrinksAwayWhileTheRowEases)
{
    open(2);
    ui::setAnimationsEnabled(true);
    CircleIconButton *send = composer().sendButton();
    WAVoiceButton *voice = composer().voiceButton();
    composer().editor()->setFocus();
    ASSERT_TRUE(eventwaits::runUntil([&] { return composer().editor()->hasFocus(); }));
    ASSERT_TRUE(voice->isVisibleTo(m_view));
    ASSERT_FALSE(send->isVisibleTo(m_view));
    const int withVoice = editorBox()->width();
    const int full = wa::pane::sendButton;

    // One character: the send button comes in.
    QTest::keyClicks(composer().editor(), u"H"_s);
    holdAt(WAComposerTrailing::transitionMs / 2);
    EXPECT_TRUE(send->isVisibleTo(m_view));
    EXPECT_TRUE(voice->isVisibleTo(m_view));
    EXPECT_GT(strongestAlpha(voice), 64);
    EXPECT_LT(strongestAlpha(voice), 192) << "the voice button fades out meanwhile";
    const int growing = drawnHeight(send);
    EXPECT_GT(growing, full / 4);
    EXPECT_LT(growing, full * 3 / 4) << "half-way the button is drawn at about half its size";
    const int midway = editorBox()->width();
    EXPECT_LT(midway, withVoice);
    EXPECT_GT(midway, withVoice - (full - wa::pane::voiceButtonWidth)) << "the editor between its two widths";
    EXPECT_TRUE(composer().editor()->hasFocus());
    pictures::keep(*m_view, u"chat"_s, u"composer-send-growing"_s);

    holdAt(WAComposerTrailing::transitionMs);
    EXPECT_GE(drawnHeight(send), full - 1);
    EXPECT_FALSE(voice->isVisibleTo(m_view));
    const int withSend = editorBox()->width();
    EXPECT_EQ(withSend, withVoice - (full - wa::pane::voiceButtonWidth));

    // Rubbed out again: it shrinks back to its centre and the voice button returns.
    QTest::keyClick(composer().editor(), Qt::Key_Backspace);
    holdAt(WAComposerTrailing::transitionMs / 2);
    const int shrinking = drawnHeight(send);
    EXPECT_GT(shrinking, full / 4);
    EXPECT_LT(shrinking, full * 3 / 4);
    EXPECT_TRUE(voice->isVisibleTo(m_view));
    EXPECT_GT(strongestAlpha(voice), 64);
    EXPECT_LT(strongestAlpha(voice), 192) << "and fades in";
    EXPECT_GT(editorBox()->width(), withSend);
    EXPECT_LT(editorBox()->width(), withVoice);

    holdAt(WAComposerTrailing::transitionMs);
    EXPECT_FALSE(send->isVisibleTo(m_view));
    EXPECT_EQ(strongestAlpha(voice), 255) << "drawn whole";
    EXPECT_EQ(editorBox()->width(), withVoice);
    EXPECT_TRUE(composer().editor()->hasFocus()) << "the keys stay in the composer";
    EXPECT_EQ(composer().editor()->toPlainText(), QString());

    // Typing on while the change runs (on the real clock) loses nothing.
    QTest::keyClicks(composer().editor(), u"Hola"_s);
    EXPECT_EQ(composer().editor()->toPlainText(), u"Hola"_s);
    EXPECT_EQ(m_view->text(), u"Hola"_s);
}

// A banner's text takes the lines its width needs, every time the width
// changes: narrowed it grows, widened again it is as short as before.
TEST_F(BottomArea, BannerTextTakesTheLinesItsWidthNeeds)
{
    open(6, true, {900, 620});
    QWidget *banner = m_view->banners()->windowBanner();
    ASSERT_TRUE(banner->isVisibleTo(m_view));
    const QString text = u"Han pasado más de 24 h desde el último mensaje del cliente: WhatsApp solo permite "
                         "escribirle con una plantilla aprobada."_s;
    const int wide = banner->height();
    for (const int width : {420, 900, 560, 900}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 620);
        // Narrowed it grows, widened it is as short as it was wide.
        const auto fits = [&] { return width == 900 ? banner->height() == wide : banner->height() > wide; };
        EXPECT_TRUE(eventwaits::runUntil([&] {
            return banner->width() == m_view->width() && fits() && pictures::showsText(*banner, text);
        })) << banner->height() << " high at " << banner->width() << ", " << wide << " when wide";
    }
}
