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

    constexpr int kMaxCharacters = 120;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, safe);
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == kMaxCharacters) {
            cut = graphemes.position();
            break;
        }
    }
    if (cut >= 0)
        safe.truncate(cut);

    if (safe.isEmpty())
        safe = QStringLiteral("archivo");
    if (pathExtension(safe).isEmpty())
        safe += QLatin1Char('.') + fallbackExtension;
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
