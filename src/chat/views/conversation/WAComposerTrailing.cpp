/*
 * Keeps the send and voice buttons in one shared place at the end of the row and crosses over
 * between them. setState records which is wanted and either animates m_progress or sets it at
 * once; 0 is the look without the send button and 1 the look with it. Each change goes through
 * apply, which derives width, effects, visibility and stacking from m_progress and then has place
 * set the geometry.
 */
#include "chat/views/conversation/WAComposerTrailing.h"

#include "chat/views/conversation/WAConversationStyle.h"
#include "chat/views/conversation/WAVoiceButton.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/KitSupport.h"
#include "ui/views/ScaleFade.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The send button sits 1 px above the row's bottom edge.
constexpr int kSendLift = 1;

} // namespace

WAComposerTrailing::WAComposerTrailing(CircleIconButton *send, WAVoiceButton *voice, QWidget *parent)
    : QWidget(parent), m_send(send), m_voice(voice), m_transition(new QVariantAnimation(this))
{
    // Reparenting hides a widget in Qt; the apply() that closes the constructor settles which
    // button shows.
    m_send->setParent(this);
    m_voice->setParent(this);
    setFixedHeight(std::max(wa::pane::composerButtonHeight, wa::pane::sendButton + kSendLift));
    m_transition->setDuration(transitionMs);
    m_transition->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        apply();
    });
    connect(m_transition, &QVariantAnimation::finished, this, &WAComposerTrailing::apply);
    apply();
}

void WAComposerTrailing::setState(bool sending, bool voice, bool animated)
{
    m_sending = sending;
    m_voiceStands = voice;
    const qreal target = sending ? 1.0 : 0.0;
    const bool heading = m_transition->state() != QAbstractAnimation::Stopped
                         && qFuzzyCompare(m_transition->endValue().toReal(), target);
    // A transition already running to this target is left to finish, since a restart would begin
    // its duration anew. apply() still runs because the voice flag may have changed.
    if (animated && heading) {
        apply();
        return;
    }
    m_transition->stop();
    // The parent is asked because this widget hides itself when neither button shows, and its own
    // visibility would then rule out easing the send button in.
    const bool onScreen = parentWidget() && parentWidget()->isVisible();
    if (animated && ui::animationsEnabled() && onScreen && !qFuzzyCompare(m_progress, target)) {
        // Starting from the current progress lets a reversal halfway turn back without a jump.
        m_transition->setStartValue(m_progress);
        m_transition->setEndValue(target);
        m_transition->start();
        return;
    }
    m_progress = target;
    apply();
}

QSize WAComposerTrailing::sizeHint() const
{
    // The fixed sizes set here are also the minimum, so the layout is given the current width at
    // each step of the transition.
    return minimumSize();
}

void WAComposerTrailing::apply()
{
    const qreal p = m_progress;
    // Without a voice button the place starts from zero width and opens up as the send button
    // comes in.
    const int other = m_voiceStands ? wa::pane::voiceButtonWidth : 0;
    const int width = int(std::lround(ui::mix(other, wa::pane::sendButton, p)));
    const bool sendShown = p > 0;
    const bool voiceShown = m_voiceStands && p < 1;
    const bool between = p > 0 && p < 1;

    // Effects are attached just for the transition. At p 0.25 the send button is given 0.25 and
    // the voice button 0.75. Each button owns its effect, so setting null at either end also
    // deletes it.
    if (between) {
        if (!m_sendLook) {
            m_sendLook = new ui::ScaleFadeEffect(m_send);
            m_send->setGraphicsEffect(m_sendLook);
        }
        m_sendLook->setState(p, 1);
        if (m_voiceStands) {
            if (!m_voiceLook) {
                m_voiceLook = new ui::ScaleFadeEffect(m_voice);
                m_voice->setGraphicsEffect(m_voiceLook);
            }
            m_voiceLook->setState(1, 1 - p);
        }
    } else {
        if (m_sendLook)
            m_send->setGraphicsEffect(nullptr);
        if (m_voiceLook)
            m_voice->setGraphicsEffect(nullptr);
    }
    m_send->setVisible(sendShown);
    m_voice->setVisible(voiceShown);
    // While both show, the one coming in takes the clicks.
    if (m_sending)
        m_send->raise();
    else
        m_voice->raise();
    // Skips a needless relayout when rounding yields the same width as before.
    if (minimumWidth() != width || maximumWidth() != width)
        setFixedWidth(width);
    setVisible(sendShown || voiceShown);
    // Called directly because an unchanged width brings no resizeEvent to do it.
    place();
}

// Both buttons are pinned to the right and bottom edges, so a change of width shows on the left. A
// button wider than the place gets a negative x and is clipped there.
void WAComposerTrailing::place()
{
    const int w = width();
    const int h = height();
    m_send->setGeometry(w - wa::pane::sendButton, h - kSendLift - wa::pane::sendButton, wa::pane::sendButton,
                        wa::pane::sendButton);
    const QSize voice = m_voice->sizeHint();
    m_voice->setGeometry(w - voice.width(), h - voice.height(), voice.width(), voice.height());
}

void WAComposerTrailing::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
