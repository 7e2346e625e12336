/*
 * Shows a voice recorder's state as a row of widgets and passes the user's decision to two
 * callbacks. Each change of the recorder runs refresh, which swaps the held and locked layouts and
 * copies the elapsed time and newest levels into the widgets. The drag comes in separately through
 * setDragOffset and affects only the hint, which floats over the row and is placed again whenever
 * the layout may have moved. Showing and hiding the bar starts and stops the dot's animation.
 */
#include "chat/views/WARecordingBar.h"

#include "chat/voice/WAMediaTypes.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVariantAnimation>

namespace wa {

// The red dot, between full and quarter opacity for as long as it is shown.
class RecordingDot final : public QWidget {
public:
    explicit RecordingDot(QWidget *parent)
        : QWidget(parent)
        , m_pulse(new QVariantAnimation(this))
    {
        setFixedSize(10, 10);
        // Start and end are equal, so the endless loop has no jump. The easing runs over the whole
        // 1200 ms: at 300 ms the eased progress is about 0.15 and the opacity about 0.78, and at
        // 600 ms it is at its lowest, 0.25.
        m_pulse->setStartValue(1.0);
        m_pulse->setKeyValueAt(0.5, 0.25);
        m_pulse->setEndValue(1.0);
        m_pulse->setDuration(1200);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setBlinking(bool on)
    {
        if (on)
            m_pulse->start();
        else
            m_pulse->stop();
        // Stopping brings no valueChanged, so this repaint is what returns the dot to full
        // opacity.
        update();
    }
    bool isBlinking() const { return m_pulse->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(isBlinking() ? m_pulse->currentValue().toReal() : 1.0);
        p.drawPixmap(0, 0, ui::icon(QStringLiteral("circle.fill"), ui::WAPalette::recordingDot(), 10, devicePixelRatioF()));
    }

private:
    QVariantAnimation *m_pulse;
};

// The last 40 input levels as capsules, newest at the right.
class LevelMeter final : public QWidget {
public:
    explicit LevelMeter(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(0);
    }
    void setLevels(QList<float> levels)
    {
        m_levels = std::move(levels);
        update();
    }
    const QList<float> &levels() const { return m_levels; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal w = 2.5;
        const qreal step = w + 2;
        // Each bar takes 4.5 with its gap, and the last gap is taken off: 40 bars need 40 × 4.5 -
        // 2 = 178.
        const qreal total = m_levels.isEmpty() ? 0 : m_levels.size() * step - 2;
        // Negative when the meter is narrower than its bars, so the oldest ones are cut off at the
        // left and the newest stay in view: at width 100, 40 bars start at -78.
        qreal x = width() - total;
        QPainterPath path;
        for (const float level : m_levels) {
            // Level 0.5 gives a bar of 11, drawn from y 6.5 in the height of 24; silence still
            // gives 3, and level 1 gives 22.
            const qreal h = WARecordingBar::barHeight(level);
            path.addRoundedRect(QRectF(x, (height() - h) / 2, w, h), w / 2, w / 2);
            x += step;
        }
        p.fillPath(path, ui::WAPalette::textTertiary());
    }

private:
    QList<float> m_levels;
};

// "‹ Arrastra a la izquierda…", moved and faded with the drag.
class SlideHint final : public QWidget {
public:
    static inline const QString text = QStringLiteral("Arrastra a la izquierda para cancelar · arriba para bloquear");

    explicit SlideHint(QWidget *parent)
        : QWidget(parent)
        , m_font(ui::systemFont(ui::FontSize::f12))
    {
        // The hint floats over its siblings, so mouse events must pass through to what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetrics fm(m_font);
        // Chevron, gap and text, with one spare pixel; paintEvent lays them out with the same 12
        // and gap, so change both together.
        setFixedSize(12 + ui::Space::s4 + fm.horizontalAdvance(text) + 1, std::max(fm.height(), 12));
    }
    void setOpacity(qreal opacity)
    {
        // A drag to the right gives more than 1: an offset of 70 yields 1.5. The lower end is held
        // by hintOpacity, which stops at 0.2 from an offset of -112 on.
        m_opacity = std::min(opacity, 1.0);
        update();
    }
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        const QColor grey = ui::WAPalette::textTertiary();
        // The kit has the right-pointing chevron only: mirrored.
        const QPixmap chevron = ui::icon(QStringLiteral("chevron.right"), grey, 12, devicePixelRatioF())
                                    .transformed(QTransform::fromScale(-1, 1));
        p.drawPixmap(QPointF(0, (height() - 12) / 2.0), chevron);
        p.setFont(m_font);
        p.setPen(grey);
        p.drawText(QRectF(12 + ui::Space::s4, 0, width() - 12 - ui::Space::s4, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

private:
    QFont m_font;
    qreal m_opacity = 1.0;
};

} // namespace wa

WARecordingBar::WARecordingBar(WAVoiceRecorder &recorder, std::function<void()> onCancel,
                               std::function<void()> onSend, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_onCancel(std::move(onCancel))
    , m_onSend(std::move(onSend))
{
    setMinimumHeight(40);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::Space::s8, 0, ui::Space::s8, 0);
    row->setSpacing(ui::Space::s12);

    m_discard = PlainButton::withSymbol(QStringLiteral("trash"), ui::WAPalette::textTertiary(), 17, this);
    m_discard->setFixedSize(30, 30);
    m_discard->setToolTip(QStringLiteral("Descartar la nota de voz (Esc)"));
    m_discard->setAccessibleName(QStringLiteral("Descartar la nota de voz"));
    connect(m_discard, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    row->addWidget(m_discard, 0, Qt::AlignVCenter);

    m_dot = new wa::RecordingDot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    m_elapsed = new QLabel(this);
    m_elapsed->setFont(ui::withTabularDigits(ui::systemFont(ui::FontSize::f15)));
    QPalette palette = m_elapsed->palette();
    palette.setColor(QPalette::WindowText, ui::WAPalette::recordingTimer());
    m_elapsed->setPalette(palette);
    row->addWidget(m_elapsed, 0, Qt::AlignVCenter);

    m_meter = new wa::LevelMeter(this);
    row->addWidget(m_meter, 1, Qt::AlignVCenter);

    // The hint moves with the drag outside the layout; its slot keeps its place.
    m_hintSlot = new QWidget(this);
    m_hint = new wa::SlideHint(this);
    // The slot reserves exactly the hint's size in the row, and placeHint reads its position from
    // there.
    m_hintSlot->setFixedSize(m_hint->size());
    row->addWidget(m_hintSlot, 0, Qt::AlignVCenter);

    m_send = PlainButton::withSymbol(QStringLiteral("paperplane.fill"), Qt::white, 15, this);
    m_send->setBackground(ui::WAPalette::green(), QMargins());
    m_send->setFixedSize(34, 34);
    m_send->setToolTip(QStringLiteral("Enviar la nota de voz (↩)"));
    m_send->setAccessibleName(QStringLiteral("Enviar la nota de voz"));
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_onSend)
            m_onSend();
    });
    row->addWidget(m_send, 0, Qt::AlignVCenter);

    // The keys work wherever the focus is in the window, so they are enabled only while the
    // recording is locked. Auto-repeat is off, so a key held down acts once.
    const auto shortcut = [this](QKeySequence key, bool send) {
        auto *s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, [this, send] {
            // Asks the recorder again at the key press instead of relying on the last refresh
            // having set the enabled flag.
            if (m_recorder.state() != WAVoiceRecorder::State::locked)
                return;
            const auto &action = send ? m_onSend : m_onCancel;
            if (action)
                action();
        });
        return s;
    };
    m_escape = shortcut(QKeySequence(Qt::Key_Escape), false);
    m_return = shortcut(QKeySequence(Qt::Key_Return), true);
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
    m_enter = shortcut(QKeySequence(Qt::Key_Enter), true);

    connect(&m_recorder, &WAVoiceRecorder::changed, this, &WARecordingBar::refresh);
    // Sets the first state, as changed only tells of later ones. It touches every widget and
    // shortcut above, so it has to come last.
    refresh();
}

QString WARecordingBar::elapsedText() const
{
    return formatVoiceNoteDuration(m_recorder.elapsed());
}

QWidget *WARecordingBar::hint() const
{
    return m_hint;
}

QWidget *WARecordingBar::meter() const
{
    return m_meter;
}

QList<float> WARecordingBar::shownLevels() const
{
    return m_meter->levels();
}

bool WARecordingBar::isBlinking() const
{
    return m_dot->isBlinking();
}

void WARecordingBar::setDragOffset(qreal offset)
{
    m_dragOffset = offset;
    // Opacity and position both derive from the one offset: at -70 the hint stands 42 to the left
    // at half opacity.
    m_hint->setOpacity(hintOpacity(offset));
    placeHint();
}

void WARecordingBar::refresh()
{
    const bool locked = m_recorder.state() == WAVoiceRecorder::State::locked;
    m_discard->setVisible(locked);
    m_send->setVisible(locked);
    // Slot and hint go together: a hidden slot gives up its room in the row, which the stretching
    // meter takes.
    m_hintSlot->setVisible(!locked);
    m_hint->setVisible(!locked);
    // Disabled while held, so Escape and Return stay free for the rest of the window.
    for (QShortcut *s : {m_escape, m_return, m_enter})
        s->setEnabled(locked);
    m_elapsed->setText(elapsedText());
    const QList<float> &levels = m_recorder.levels();
    // Keeps the newest bars: of 100 levels it takes those from index 60, of 12 it takes all, since
    // the start is held at 0.
    m_meter->setLevels(levels.mid(std::max<qsizetype>(0, levels.size() - barsShown)));
    // Showing or hiding the buttons, or a wider time text, may have moved the slot.
    placeHint();
}

void WARecordingBar::placeHint()
{
    // Applies a pending layout now; otherwise the slot's geometry could still be the one from
    // before the change.
    if (layout())
        layout()->activate();
    // An offset of -50 moves the hint 30 to the left; a drag to the right leaves it on its slot.
    m_hint->move(m_hintSlot->geometry().topLeft() + QPoint(qRound(hintOffset(m_dragOffset)), 0));
    // Moved left, the hint overlaps the meter and has to be painted above it.
    m_hint->raise();
}

void WARecordingBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_dot->setBlinking(true);
    placeHint();
}

void WARecordingBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No animation runs, and no repaint is asked for, while the bar is hidden.
    m_dot->setBlinking(false);
}

void WARecordingBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHint();
}
