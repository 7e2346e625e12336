#pragma once

#include <QString>

// One key press as the console's keyboard rules read it. The application's
// key monitor fills it from the event (its one table maps the keys), so the
// rules stay free of widgets.
struct ConsoleKeyPress {
    enum class Key { other, returnKey, enter, tab, space, escape, down, up };
    enum class Focus { none, button, textField, other };

    Key key = Key::other;
    // The primary modifier (Ctrl here), Shift, Alt, and the secondary one (Meta).
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    // The key's character without modifiers, lower case ("k" for Ctrl-Shift-K).
    QString characters;
    // The character typed, modifiers applied ("#" for Shift-3 on most layouts).
    QString text;
    // 1 to 9 for the main-row digits; 0 for every other key (keypad included).
    int favoriteDigit = 0;
    // What holds the keyboard focus, and the text of a focused text field.
    Focus focus = Focus::none;
    QString focusText;
    // The press belongs to the main window and no sheet is open over it.
    bool inMainWindow = true;

    bool noModifiers() const { return !ctrl && !shift && !alt && !meta; }
    bool isReturn() const { return key == Key::returnKey || key == Key::enter; }
};
