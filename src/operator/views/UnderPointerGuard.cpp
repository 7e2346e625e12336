#include "operator/views/UnderPointerGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

// Follows the pointer through the windows' own mouse events and remembers
// what guarded card it rests on; whenever anything may have moved, changed
// or appeared, it looks again once the event loop is back, and a card that
// now differs from the one remembered was changed under the pointer. One
// for the application, watching every event on the main thread.
class UnderPointerGuard::Watch final : public QObject {
public:
    static Watch &get()
    {
        if (!s_watch) {
            s_watch = new Watch(qApp);
            qApp->installEventFilter(s_watch);
        }
        return *s_watch;
    }
    static Watch *existing() { return s_watch; }

    void add(UnderPointerGuard &guard) { m_guards.insert(&guard.m_card, &guard); }
    void remove(UnderPointerGuard &guard) { m_guards.remove(&guard.m_card); }

    void schedule()
    {
        if (m_pending || !m_window)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(this, [this] {
            if (m_pending)
                sample();
        }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool window = watched->isWindowType();
        switch (event->type()) {
        case QEvent::Enter:
            if (window)
                follow(static_cast<QWindow *>(watched), static_cast<QEnterEvent *>(event)->position().toPoint());
            return false;
        case QEvent::MouseMove:
            if (window) {
                follow(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event)->position().toPoint());
                return false;
            }
            return static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton && rest(watched, false);
        case QEvent::Leave:
            if (window && watched == m_window) {
                m_window = nullptr;
                m_top = nullptr;
                remember(nullptr);
                m_pending = false;
            }
            return false;
        case QEvent::Wheel:
            // What the operator scrolls under the pointer, they are looking at.
            if (window && watched == m_window) {
                if (m_pending)
                    sample();
                m_scrolled = true;
                schedule();
            }
            return false;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched->isWidgetType())
                schedule();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A change not looked at yet is seen before the press is.
            if (m_pending)
                sample();
            return !window && press(watched, true);
        case QEvent::ContextMenu:
            return !window && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse
                   && press(watched, false);
        case QEvent::MouseButtonRelease:
            return !window && rest(watched, true);
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    void follow(QWindow *window, QPoint at)
    {
        // A change that came before the pointer moved happened under it where it was.
        if (m_pending)
            sample();
        if (window != m_window || !m_top) {
            m_window = window;
            m_top = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->windowHandle() == window)
                    m_top = top;
            }
        }
        m_pos = at;
        // A card the pointer comes to is aimed at as it is now.
        UnderPointerGuard *guard = guardAtPointer();
        if (guard && &guard->m_card != m_baseCard)
            guard->m_changedAt.reset();
        remember(guard);
    }

    UnderPointerGuard *guardOf(QObject *object) const
    {
        for (auto *w = qobject_cast<QWidget *>(object); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (UnderPointerGuard *guard = m_guards.value(w))
                return guard;
        }
        return nullptr;
    }

    UnderPointerGuard *guardAtPointer() const
    {
        if (!m_window || !m_top || !m_top->isVisible())
            return nullptr;
        QWidget *hit = m_top->childAt(m_pos);
        return guardOf(hit ? hit : m_top.data());
    }

    void remember(UnderPointerGuard *guard)
    {
        m_baseCard = guard ? &guard->m_card : nullptr;
        m_base = guard ? std::optional(guard->m_shown()) : std::nullopt;
    }

    void sample()
    {
        m_pending = false;
        UnderPointerGuard *guard = guardAtPointer();
        if (guard && guard->m_shown() != m_base && !m_scrolled)
            guard->changed();
        remember(guard);
        m_scrolled = false;
    }

    // Returns whether the press (or the menu it opens) stops here.
    bool press(QObject *receiver, bool starts)
    {
        UnderPointerGuard *guard = guardOf(receiver);
        if (!guard)
            return false;
        const bool counts = guard->settled();
        if (starts) {
            guard->m_held = counts;
            guard->m_swallowing = !counts;
        }
        return !counts;
    }

    // A move with a button down, or the release: swallowed when their press did not count.
    bool rest(QObject *receiver, bool release)
    {
        UnderPointerGuard *guard = guardOf(receiver);
        if (!guard)
            return false;
        const bool swallow = guard->m_swallowing;
        if (release) {
            guard->m_held = false;
            guard->m_swallowing = false;
            if (auto *button = qobject_cast<QAbstractButton *>(receiver); button && swallow)
                button->setDown(false);
        }
        return swallow;
    }

    QHash<const QWidget *, UnderPointerGuard *> m_guards;
    QPointer<QWindow> m_window;
    QPointer<QWidget> m_top;
    QPoint m_pos;
    // What the pointer rested on when last looked at.
    QPointer<QWidget> m_baseCard;
    std::optional<QString> m_base;
    bool m_pending = false;
    bool m_scrolled = false;
    static inline QPointer<Watch> s_watch;
};

UnderPointerGuard::UnderPointerGuard(QWidget &card, Clock &clock, std::function<QString()> shown)
    : m_card(card), m_clock(clock), m_shown(std::move(shown))
{
    Watch::get().add(*this);
}

UnderPointerGuard::~UnderPointerGuard()
{
    if (Watch *watch = Watch::existing())
        watch->remove(*this);
}

void UnderPointerGuard::shownChanged()
{
    Watch::get().schedule();
}

bool UnderPointerGuard::settled() const
{
    if (!m_changedAt)
        return true;
    const qint64 since = m_changedAt->msecsTo(m_clock.now());
    return since < 0 || since >= armingTime.count();
}

void UnderPointerGuard::changed()
{
    m_changedAt = m_clock.now();
    // The press was aimed at the call that was there.
    if (m_held)
        m_swallowing = true;
}
