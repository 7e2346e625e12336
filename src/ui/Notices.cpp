/*
 * Keeps a short list of notices, each removed by a clock callback, by hand or by trimming. Changes
 * are made on a copy of the list and handed to setItems, which emits only when the sequence of ids
 * differs.
 */
#include "ui/Notices.h"

Notices::Notices(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

std::chrono::milliseconds Notices::lifetime(const Notice &notice)
{
    // An action outranks the kind, so an error that offers one lives 10 s rather than 8.
    if (notice.hasAction())
        return actionLifetime;
    return notice.kind == Notice::Kind::error ? errorLifetime : plainLifetime;
}

void Notices::post(const Notice &notice)
{
    QList<Notice> items = m_items;
    items.removeIf([&notice](const Notice &n) { return n.text == notice.text && !n.hasAction(); });
    // Plain notices go first; undo offers stay until six are on screen.
    while (items.size() >= 3) {
        // With three plain notices the oldest goes and the new one makes three again. With three
        // to five offers and no plain notice the loop stops; at six the oldest offer goes.
        const auto plain = std::find_if(items.begin(), items.end(), [](const Notice &n) { return !n.hasAction(); });
        if (plain != items.end())
            items.erase(plain);
        else if (items.size() >= 6)
            items.removeFirst();
        else
            break;
    }
    items.append(notice);
    setItems(std::move(items));

    const QUuid id = notice.id;
    // If the notice has already gone by then, dismiss matches nothing and emits nothing.
    m_clock.after(lifetime(notice), this, [this, id] { dismiss(id); });
}

void Notices::success(const QString &text, const std::optional<QString> &icon, std::function<void()> undo)
{
    Notice notice;
    notice.text = text;
    notice.kind = Notice::Kind::success;
    notice.icon = icon.value_or(QStringLiteral("checkmark.circle.fill"));
    if (undo) {
        notice.actionLabel = QStringLiteral("Deshacer");
        notice.action = std::move(undo);
    }
    post(notice);
}

void Notices::dismiss(const QUuid &id)
{
    QList<Notice> items = m_items;
    if (items.removeIf([&id](const Notice &n) { return n.id == id; }) > 0)
        setItems(std::move(items));
}

void Notices::runAction(const QUuid &id)
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [&id](const Notice &n) { return n.id == id; });
    if (it == m_items.cend() || !it->hasAction())
        return;
    // Copied out because dismiss replaces the list, after which `it` must not be used.
    const std::function<void()> action = it->action;
    dismiss(id);
    action();
}

void Notices::setItems(QList<Notice> items)
{
    const bool same = items.size() == m_items.size()
        && std::equal(items.cbegin(), items.cend(), m_items.cbegin());
    m_items = std::move(items);
    if (!same)
        Q_EMIT itemsChanged();
}
