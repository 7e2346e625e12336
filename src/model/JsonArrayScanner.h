#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>

#include <optional>

// Splits the text of a JSON array into the texts of its elements, a piece at
// a time, without parsing them: each element is then parsed alone, so one
// that does not read (bad UTF-8 in a string, a bad escape) costs only
// itself, and a file far larger than what is kept of it is never held whole.
// It follows strings, escapes and nesting only; bytes inside strings are
// taken as they come.
class JsonArrayScanner {
public:
    enum class Shape {
        // The text does not start as an array (blanks aside), or is empty.
        notArray,
        // The array is not closed: the text stops inside it.
        cut,
        closed,
        // Closed, with something other than blanks after it.
        closedWithTrailing,
    };

    // Appends to `elements` the text of every element that ended inside
    // `bytes`, blanks around it trimmed; an empty slot ("[1,,2]", "[1,]")
    // gives an empty text.
    void feed(QByteArrayView bytes, QList<QByteArray> &elements);
    // After the last piece. In a cut array, the element that was under way
    // when the text stopped, when it could be whole (outside a string and
    // any nesting: "[1, 2" gives "2"); nothing else counts as one.
    Shape finish(std::optional<QByteArray> *cutTail = nullptr);

    // One element's text as a JSON value; nothing when it is not exactly one.
    [[nodiscard]] static std::optional<QJsonValue> parseElement(QByteArrayView text);

private:
    enum class State { beforeArray, betweenElements, inElement, afterArray, notArray };

    void endElement(QByteArrayView bytes, qsizetype from, qsizetype to, QList<QByteArray> &elements);

    State m_state = State::beforeArray;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    // The array's own last mark was a comma: a closing bracket now ends an
    // empty slot.
    bool m_afterComma = false;
    bool m_trailing = false;
    // How much of a leading byte-order mark was seen; anything else seen.
    int m_bomBytes = 0;
    bool m_begun = false;
    // The part of the element under way that came in earlier pieces.
    QByteArray m_current;
};
