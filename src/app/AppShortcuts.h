#pragma once

#include <QKeySequence>
#include <QString>

// The application's keyboard shortcuts in one place, and the hints that name
// them the way this desktop writes them ("Ctrl+K").
namespace shortcuts {

inline QKeySequence palette() { return QKeySequence(Qt::CTRL | Qt::Key_K); }
inline QKeySequence dial() { return QKeySequence(Qt::CTRL | Qt::Key_D); }
inline QKeySequence silentRing() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S); }
inline QKeySequence sectionSearch() { return QKeySequence(Qt::CTRL | Qt::Key_F); }
inline QKeySequence tvMode() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F); }
inline QKeySequence shortcutsSheet() { return QKeySequence(Qt::CTRL | Qt::Key_Slash); }
inline QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
// Sections 1 to 5, in sidebar order.
inline QKeySequence section(int number) { return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number)); }

inline QString hint(const QKeySequence &sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace shortcuts
