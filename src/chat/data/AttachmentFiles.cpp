#include "chat/data/AttachmentFiles.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <map>

QString pathExtension(const QString &name)
{
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == last.size() - 1)
        return {};
    return last.mid(dot + 1);
}

QString sanitizedFileName(const QString &name, const QString &fallbackExtension)
{
    QString safe = name;
    for (QChar &c : safe) {
        // The separators of any platform, and control characters (line
        // breaks, NUL) that no file name of ours should hold.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    qsizetype lead = 0;
    while (lead < safe.size() && safe.at(lead) == QLatin1Char('.'))
        ++lead;
    safe.remove(0, lead);

    // At most 120 characters as a reader counts them, and few enough bytes
    // for Linux (255 per name) with room to spare for the ".XXXXXX" that
    // QSaveFile writes through and a " (2)" a file manager adds to a copy.
    // A long name loses the end of its stem, never its extension, and is
    // only ever cut between two characters.
    constexpr int kMaxCharacters = 120;
    constexpr qsizetype kMaxBytes = 240;
    // An "extension" longer than this is part of the name, cut like the rest.
    constexpr qsizetype kMaxExtensionBytes = 32;
    QString tail;
    if (const QString extension = pathExtension(safe);
        !extension.isEmpty() && extension.toUtf8().size() <= kMaxExtensionBytes)
        tail = QLatin1Char('.') + extension;
    QStringView stem = QStringView(safe).first(safe.size() - tail.size());
    const auto graphemeCount = [](QStringView text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
        int n = 0;
        while (finder.toNextBoundary() >= 0)
            ++n;
        return n;
    };
    // A fallback that long is no extension either (one taken from such a name).
    const QString fallback =
        fallbackExtension.toUtf8().size() <= kMaxExtensionBytes ? fallbackExtension : QStringLiteral("bin");
    const int characterRoom = kMaxCharacters - graphemeCount(tail);
    // Without an extension of its own the name gets the fallback one.
    const qsizetype byteRoom = kMaxBytes - tail.toUtf8().size() - (tail.isEmpty() ? 1 + fallback.toUtf8().size() : 0);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem.data(), int(stem.size()));
    int count = 0;
    qsizetype bytes = 0;
    qsizetype kept = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary()) {
        bytes += stem.sliced(kept, at - kept).toUtf8().size();
        if (++count > characterRoom || bytes > byteRoom)
            break;
        kept = at;
    }
    if (kept < stem.size())
        safe = stem.first(kept).toString() + tail;

    if (safe.isEmpty())
        safe = QStringLiteral("archivo");
    if (pathExtension(safe).isEmpty())
        safe += QLatin1Char('.') + fallback;
    return safe;
}

void applyQuarantine(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QList<ChatAttachment> mergeAttachments(const QList<ChatAttachment> &current, const QList<ChatAttachment> &incoming)
{
    std::map<qint64, ChatAttachment> byId;
    for (const ChatAttachment &a : current)
        byId.insert_or_assign(a.id, a);
    for (const ChatAttachment &a : incoming)
        byId.insert_or_assign(a.id, a);
    QList<ChatAttachment> merged;
    merged.reserve(qsizetype(byId.size()));
    for (auto &[id, a] : byId)
        merged.append(std::move(a));
    std::stable_sort(merged.begin(), merged.end(), [](const ChatAttachment &x, const ChatAttachment &y) {
        if (x.messageId != y.messageId)
            return x.messageId < y.messageId;
        if (x.index != y.index)
            return x.index < y.index;
        return x.id < y.id;
    });
    return merged;
}
