#pragma once

#include <QSet>
#include <QString>

class QMenu;
class QMenuBar;

// Access keys for menus: the underlined letter that opens a menu with Alt
// and picks an entry while the menu is open. Titles keep a key already
// chosen ("&Ver"); the others get the first free letter that starts a word,
// else any free letter, no two alike among the entries of one menu.
namespace ui {

// `title` with an access key marked, and its letter (lower case) added to
// `taken`. A title whose letters are all taken comes back as it was.
QString withAccessKey(const QString &title, QSet<QChar> &taken);

// The entries of `menu` and of its submenus, now and whenever the menu is
// about to show (entries added later get theirs then).
void giveAccessKeys(QMenu *menu);
// The menus of the bar, and their entries.
void giveAccessKeys(QMenuBar *bar);

} // namespace ui
