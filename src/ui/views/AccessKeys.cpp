#include "ui/views/AccessKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

bool isKeyLetter(QChar c)
{
    // Letters a keyboard types without a dead key: Alt+E never types "é".
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The text's access key (lower case) when it has one; a null QChar otherwise.
QChar existingKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i; // an escaped "&"
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

void assign(const QList<QAction *> &actions)
{
    QSet<QChar> taken;
    // Keys written into titles first, so the chosen ones stay theirs.
    for (const QAction *action : actions) {
        if (!action->isSeparator()) {
            if (const QChar key = existingKey(action->text()); !key.isNull())
                taken.insert(key);
        }
    }
    for (QAction *action : actions) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        if (existingKey(action->text()).isNull()) {
            const QString marked = ui::withAccessKey(action->text(), taken);
            if (marked != action->text())
                action->setText(marked);
        }
        if (QMenu *sub = action->menu())
            ui::giveAccessKeys(sub);
    }
}

} // namespace

namespace ui {

QString withAccessKey(const QString &title, QSet<QChar> &taken)
{
    if (const QChar key = existingKey(title); !key.isNull()) {
        taken.insert(key);
        return title;
    }
    // A key hint after a tab ("Atender…\tEspacio") is no part of the title.
    const qsizetype end = title.contains(u'\t') ? title.indexOf(u'\t') : title.size();
    QList<qsizetype> starts;
    QList<qsizetype> others;
    bool wordStart = true;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = title[i];
        if (c == u'&' && i + 1 < end && title[i + 1] == u'&') {
            ++i;
            wordStart = true;
            continue;
        }
        if (isKeyLetter(c))
            (wordStart ? starts : others).append(i);
        wordStart = !c.isLetterOrNumber();
    }
    for (const QList<qsizetype> &candidates : {starts, others}) {
        for (qsizetype i : candidates) {
            const QChar key = title[i].toLower();
            if (taken.contains(key))
                continue;
            taken.insert(key);
            QString marked = title;
            marked.insert(i, u'&');
            return marked;
        }
    }
    return title;
}

void giveAccessKeys(QMenu *menu)
{
    if (!menu)
        return;
    assign(menu->actions());
    if (menu->property("accessKeysFollow").toBool())
        return;
    menu->setProperty("accessKeysFollow", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { assign(menu->actions()); });
}

void giveAccessKeys(QMenuBar *bar)
{
    if (bar)
        assign(bar->actions());
}

} // namespace ui
