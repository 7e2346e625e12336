#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class Notices;
class QVBoxLayout;

// The notices on screen as a column of pills, oldest at the top; the console
// places it at the bottom centre of the window.
class NoticeStack final : public QWidget {
    Q_OBJECT
public:
    explicit NoticeStack(Notices &notices, QWidget *parent = nullptr);

    // The pill showing that notice, or null.
    QWidget *pillFor(const QUuid &id) const { return m_pills.value(id); }
    int pillCount() const { return static_cast<int>(m_pills.size()); }
    // Pills of notices already gone, still sliding out.
    int leavingCount() const;

    // Length of the enter, leave and move animations (tests shorten it).
    void setAnimationDuration(int ms) { m_durationMs = ms; }

private:
    void sync();
    void leave(QWidget *pill);

    Notices &m_notices;
    QVBoxLayout *m_column;
    QHash<QUuid, QWidget *> m_pills;
    QList<QPointer<QWidget>> m_leaving;
    int m_durationMs = 200;
};
