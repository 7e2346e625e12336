#pragma once

#include "model/CallRecord.h"
#include "model/JsonArrayScanner.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

// How far one of the history's files (a JSON array each) was read. The file
// is streamed a piece at a time and each element parsed alone, so a bad one
// costs only itself and a large file is never held whole.
struct CallHistoryFileRead {
    enum class Outcome {
        missing,
        // Something other than a file in its place: neither read nor set aside.
        notRegular,
        // The file is there but could not be opened or read through.
        unreadable,
        tooLarge,
        read,
    };
    Outcome outcome = Outcome::missing;
    // tooLarge: the size the file system gave, or more than the limit.
    qint64 size = 0;
    qint64 maxBytes = 0;
    JsonArrayScanner::Shape shape = JsonArrayScanner::Shape::notArray;
    // Elements in the file, a slot each; a piece cut off at its end counts
    // when it reads.
    qsizetype elements = 0;
    // Elements that did not read, among those read.
    int unreadable = 0;
    // readNewestRecords: the elements older than the records kept, passed
    // over (most of them unread).
    qsizetype dropped = 0;

    bool exists() const { return outcome != Outcome::missing; }
    // A closed array whose elements all read, as far as they were read.
    bool whole() const;
    // Why it was not read whole, for the log line: `kept` of what was taken,
    // named `what` ("registros", "valores").
    QString whyNotWhole(qsizetype kept, const QString &what) const;

    // Streams the array at `path`, at most `maxBytes`, through `take`, which
    // answers whether the element decoded. A file that turns out too large,
    // or fails while read, ends with that outcome; the caller then drops what
    // it took.
    static CallHistoryFileRead read(const QString &path, qint64 maxBytes,
                                    const std::function<bool(const QJsonValue &)> &take);
    // The newest `keep` records of the history file that read (ISO 8601
    // dates), in the file's order, into `records`; empty unless it read.
    // Records older than those are not even parsed, for the most part.
    static CallHistoryFileRead readNewestRecords(const QString &path, qint64 maxBytes, qsizetype keep,
                                                 QList<CallRecord> &records);

private:
    // Hands `element` the text of each element as the file streams past,
    // then the piece under way at a cut, when it may be whole, with `tail`.
    static CallHistoryFileRead stream(const QString &path, qint64 maxBytes,
                                      const std::function<void(QByteArray text, bool tail)> &element);
};
