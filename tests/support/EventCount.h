#pragma once

#include <QEvent>
#include <QObject>

#include <initializer_list>
#include <vector>

// Counts the events of the given types that one object receives, for as
// long as the counter lives (kept on the test's stack, not the object's child).
class EventCount final : public QObject {
public:
    EventCount(QObject *watched, std::initializer_list<QEvent::Type> types) : m_watched(watched), m_types(types)
    {
        watched->installEventFilter(this);
    }
    ~EventCount() override { m_watched->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        for (const QEvent::Type type : m_types)
            count += event->type() == type;
        return false;
    }

private:
    QObject *m_watched;
    const std::vector<QEvent::Type> m_types;
};
