#include "calls/CallHistoryFileRead.h"

#include "platform/RegularFile.h"

#include <QLocale>

#include <cmath>
#include <deque>

namespace {

// Rounded up to a tenth, so a file just past the limit does not read as at it.
QString megabytes(qint64 bytes)
{
    const double mb = std::ceil(double(bytes) / (1024.0 * 1024.0) * 10.0) / 10.0;
    return QLocale(QLocale::Spanish).toString(mb, 'f', mb == std::trunc(mb) ? 0 : 1);
}

std::optional<CallRecord> recordFrom(const QByteArray &text)
{
    const auto value = JsonArrayScanner::parseElement(text);
    if (!value)
        return std::nullopt;
    auto record = CallRecord::fromJson(*value, DateRule::iso8601);
    return record ? std::optional<CallRecord>(std::move(*record)) : std::nullopt;
}

// The newest `keep` records that read, in file order, while the elements
// stream past oldest first. Elements wait unread in batches; a batch is read
// from its newest end until `keep` records are found, and what lies before
// them could not be kept, so it is passed over unparsed. What did not read is
// counted as if the whole file had been read from its end: every element
// newer than the oldest record kept, or all of them when fewer were found.
class NewestRecords {
public:
    NewestRecords(qsizetype keep, QList<CallRecord> &records) : m_keep(keep), m_records(records) {}

    void add(QByteArray text)
    {
        m_pendingBytes += text.size();
        m_pending.append(std::move(text));
        ++m_count;
        if (m_pending.size() >= batchElements * m_keep || m_pendingBytes >= batchBytes)
            settle();
    }
    // The piece under way at a cut: kept when it reads, else not counted.
    void addTail(const QByteArray &text)
    {
        settle();
        if (auto record = recordFrom(text)) {
            m_records.append(std::move(*record));
            m_positions.append(m_count++);
            trim();
        }
    }
    void finish() { settle(); }

    qsizetype elements() const { return m_count; }
    int unreadable() const
    {
        qsizetype n = 0;
        for (const Run &run : m_bad)
            n += run.last - run.first + 1;
        return int(n);
    }

private:
    static constexpr qsizetype batchElements = 16;
    static constexpr qsizetype batchBytes = 8 * 1024 * 1024;
    struct Run {
        qsizetype first;
        qsizetype last;
    };

    void settle()
    {
        const qsizetype first = m_count - m_pending.size();
        QList<std::pair<qsizetype, CallRecord>> found;
        QList<qsizetype> bad;
        for (qsizetype i = m_pending.size(); i-- > 0 && found.size() < m_keep;) {
            if (auto record = recordFrom(m_pending.at(i)))
                found.append({first + i, std::move(*record)});
            else
                bad.append(first + i);
        }
        for (qsizetype i = bad.size(); i-- > 0;) {
            if (!m_bad.empty() && m_bad.back().last + 1 == bad.at(i))
                ++m_bad.back().last;
            else
                m_bad.push_back({bad.at(i), bad.at(i)});
        }
        for (qsizetype i = found.size(); i-- > 0;) {
            m_records.append(std::move(found[i].second));
            m_positions.append(found.at(i).first);
        }
        m_pending.clear();
        m_pendingBytes = 0;
        trim();
    }
    void trim()
    {
        if (m_records.size() > m_keep) {
            const qsizetype excess = m_records.size() - m_keep;
            m_records.remove(0, excess);
            m_positions.remove(0, excess);
        }
        if (m_records.size() < m_keep)
            return;
        // Only what is newer than the oldest record kept still counts.
        const qsizetype oldest = m_positions.constFirst();
        while (!m_bad.empty() && m_bad.front().last < oldest)
            m_bad.pop_front();
    }

    const qsizetype m_keep;
    QList<CallRecord> &m_records;
    // Where each kept record stands among the elements.
    QList<qsizetype> m_positions;
    // The elements that did not read, in runs.
    std::deque<Run> m_bad;
    QList<QByteArray> m_pending;
    qsizetype m_pendingBytes = 0;
    qsizetype m_count = 0;
};

} // namespace

bool CallHistoryFileRead::whole() const
{
    return outcome == Outcome::read && shape == JsonArrayScanner::Shape::closed && unreadable == 0;
}

QString CallHistoryFileRead::whyNotWhole(qsizetype kept, const QString &what) const
{
    using Shape = JsonArrayScanner::Shape;
    switch (outcome) {
    case Outcome::missing:
    case Outcome::notRegular:
        return {};
    case Outcome::unreadable:
        return QStringLiteral("no se puede leer el archivo");
    case Outcome::tooLarge:
        return QStringLiteral("ocupa %1 MB, más de los %2 MB que se leen").arg(megabytes(size), megabytes(maxBytes));
    case Outcome::read:
        break;
    }
    if (shape == Shape::notArray)
        return QStringLiteral("no es una lista JSON");
    QString counts = unreadable > 0 ? QStringLiteral("%1 %2 ilegibles, %3 conservados").arg(unreadable).arg(what).arg(kept)
                                    : QStringLiteral("%1 %2 enteros conservados").arg(kept).arg(what);
    if (dropped > 0)
        counts += QStringLiteral(" y %1 más antiguos descartados").arg(dropped);
    if (shape == Shape::cut)
        return QStringLiteral("lista JSON cortada; ") + counts;
    if (shape == Shape::closedWithTrailing)
        return QStringLiteral("texto de más tras la lista JSON; ") + counts;
    return counts;
}

CallHistoryFileRead CallHistoryFileRead::stream(const QString &path, qint64 maxBytes,
                                                const std::function<void(QByteArray text, bool tail)> &element)
{
    CallHistoryFileRead result;
    result.maxBytes = maxBytes;
    auto opened = openRegularFile(path);
    if (!opened) {
        switch (opened.error()) {
        case RegularFileError::missing:
            result.outcome = Outcome::missing;
            break;
        case RegularFileError::notRegular:
            result.outcome = Outcome::notRegular;
            break;
        case RegularFileError::unreadable:
        case RegularFileError::tooLarge:
            result.outcome = Outcome::unreadable;
            break;
        }
        return result;
    }
    if (opened->size > maxBytes) {
        result.outcome = Outcome::tooLarge;
        result.size = opened->size;
        return result;
    }

    JsonArrayScanner scanner;
    QList<QByteArray> elements;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = opened->file->read(chunk.data(), chunk.size());
        if (n < 0) {
            result.outcome = Outcome::unreadable;
            return result;
        }
        if (n == 0)
            break;
        // Counted as it comes: the file may have grown since it was looked at.
        total += n;
        if (total > maxBytes) {
            result.outcome = Outcome::tooLarge;
            result.size = total;
            return result;
        }
        elements.clear();
        scanner.feed(QByteArrayView(chunk.constData(), n), elements);
        result.elements += elements.size();
        for (QByteArray &text : elements)
            element(std::move(text), false);
    }
    std::optional<QByteArray> tail;
    result.shape = scanner.finish(&tail);
    if (tail)
        element(std::move(*tail), true);
    result.outcome = Outcome::read;
    return result;
}

CallHistoryFileRead CallHistoryFileRead::read(const QString &path, qint64 maxBytes,
                                              const std::function<bool(const QJsonValue &)> &take)
{
    int unreadable = 0;
    bool cutTailTaken = false;
    CallHistoryFileRead result = stream(path, maxBytes, [&](QByteArray text, bool tail) {
        const auto value = JsonArrayScanner::parseElement(text);
        // What was under way at the cut counts only when it reads whole.
        const bool taken = value && take(*value);
        if (!taken && !tail)
            ++unreadable;
        cutTailTaken = taken && tail;
    });
    result.unreadable = unreadable;
    result.elements += cutTailTaken ? 1 : 0;
    return result;
}

CallHistoryFileRead CallHistoryFileRead::readNewestRecords(const QString &path, qint64 maxBytes, qsizetype keep,
                                                           QList<CallRecord> &records)
{
    records.clear();
    NewestRecords newest(keep, records);
    CallHistoryFileRead result = stream(path, maxBytes, [&newest](QByteArray text, bool tail) {
        if (tail)
            newest.addTail(text);
        else
            newest.add(std::move(text));
    });
    newest.finish();
    if (result.outcome != Outcome::read) {
        records.clear();
        return result;
    }
    result.unreadable = newest.unreadable();
    result.elements = newest.elements();
    result.dropped = result.elements - records.size() - result.unreadable;
    records.squeeze();
    return result;
}
