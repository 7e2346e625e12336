/*
 * Cuts the text of a JSON array into element texts with a byte-by-byte state machine whose whole
 * position lives in members, so a piece may end anywhere, even inside a string or an escape. Call
 * feed for each piece in order, then finish once to learn how the array ended. An element that
 * spans pieces gathers in m_current until its comma or bracket arrives. The texts are only
 * delimited here; parseElement decides afterwards whether one is valid JSON.
 */
#include "model/JsonArrayScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <utility>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArray trimmedEnd(QByteArray text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

void JsonArrayScanner::feed(QByteArrayView bytes, QList<QByteArray> &elements)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    // Where the element under way starts in this piece.
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        switch (m_state) {
        case State::notArray:
            return;
        case State::beforeArray:
            // A byte-order mark only as the very first bytes, as the parser takes it.
            if (m_bomBytes < 3 && !m_begun && c == "\xEF\xBB\xBF"[m_bomBytes]) {
                // Counted in a member, so a mark split between two pieces is still recognised.
                ++m_bomBytes;
                continue;
            }
            // A mark begun but not completed rules the text out, as does any first byte other than
            // a blank or the opening bracket. The notArray state is final.
            if ((m_bomBytes > 0 && m_bomBytes < 3) || (c != '[' && !isBlank(c))) {
                m_state = State::notArray;
                return;
            }
            m_begun = true;
            if (c == '[')
                m_state = State::betweenElements;
            continue;
        case State::afterArray:
            if (!isBlank(c)) {
                // The rest of the piece is skipped, since one stray byte settles the shape.
                m_trailing = true;
                return;
            }
            continue;
        case State::betweenElements:
            if (isBlank(c))
                continue;
            if (c == ',' || c == ']') {
                // A comma met here closes a slot with nothing in it, and so does a bracket right
                // after a comma. "[1,]" gives "1" and an empty text, while "[]" gives nothing.
                if (c == ',' || m_afterComma)
                    elements.append(QByteArray());
                m_afterComma = c == ',';
                if (c == ']')
                    m_state = State::afterArray;
                continue;
            }
            m_state = State::inElement;
            start = i;
            // Leaves only the switch: this first byte must still go through the code below, as it
            // may open a string or a nesting level.
            break;
        case State::inElement:
            break;
        }

        if (m_inString) {
            // Most of a record is text: run to the next quote or backslash.
            if (m_escaped) {
                m_escaped = false;
                continue;
            }
            while (i < n && data[i] != '"' && data[i] != '\\')
                ++i;
            if (i == n)
                break;
            if (data[i] == '\\')
                m_escaped = true;
            else
                m_inString = false;
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '{':
        case '[':
            ++m_depth;
            break;
        case '}':
        case ']':
            // Only the depth is counted, not which bracket closes which. A mismatched "{]" still
            // ends at the right comma and is left for parseElement to refuse.
            if (m_depth > 0)
                --m_depth;
            else if (c == ']') {
                endElement(bytes, start, i, elements);
                m_state = State::afterArray;
            }
            // A stray '}' at the array's own level is part of a bad element.
            break;
        case ',':
            if (m_depth == 0) {
                endElement(bytes, start, i, elements);
                m_state = State::betweenElements;
                m_afterComma = true;
            }
            break;
        default:
            break;
        }
    }
    // Saves the unfinished part before the caller's bytes go away. With "[12" and then "3,4]",
    // m_current holds "12" and the next piece completes "123".
    if (m_state == State::inElement)
        m_current.append(bytes.sliced(start));
}

void JsonArrayScanner::endElement(QByteArrayView bytes, qsizetype from, qsizetype to, QList<QByteArray> &elements)
{
    // For an element that began in an earlier piece, from is 0 and m_current already holds its
    // beginning. The exchange empties m_current for the next element.
    m_current.append(bytes.sliced(from, to - from));
    elements.append(trimmedEnd(std::exchange(m_current, QByteArray())));
}

JsonArrayScanner::Shape JsonArrayScanner::finish(std::optional<QByteArray> *cutTail)
{
    if (cutTail)
        cutTail->reset();
    switch (m_state) {
    case State::beforeArray:
    case State::notArray:
        return Shape::notArray;
    case State::afterArray:
        return m_trailing ? Shape::closedWithTrailing : Shape::closed;
    case State::betweenElements:
        return Shape::cut;
    case State::inElement:
        // feed has already put the tail in m_current. It is moved out here, so a second call would
        // hand over an empty text.
        if (cutTail && !m_inString && m_depth == 0)
            *cutTail = trimmedEnd(std::exchange(m_current, QByteArray()));
        return Shape::cut;
    }
    return Shape::notArray;
}

std::optional<QJsonValue> JsonArrayScanner::parseElement(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    // A record is a document of its own; anything else is parsed inside
    // brackets, as the parser takes only objects and arrays whole.
    if (text.front() == '{') {
        // fromRawData does not copy, so the viewed bytes must stay alive and unchanged during the
        // parse.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        return QJsonValue(doc.object());
    }
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    // Wrapping lets "1,2" parse as a valid array of two, so the count is what refuses it.
    if (array.size() != 1)
        return std::nullopt;
    return array.at(0);
}
