/*
 * Keeps recent log entries in memory, prints each to the console and appends it to a file readable
 * by its owner only. Construction prepares folder and file and writes a start banner; from then on
 * log() stores an entry, tells listeners, trims the list and finally writes the line out. If the
 * file could not be opened, m_file stays null and the rest works without it.
 */
#include "model/ActivityLogManager.h"

#include "model/Console.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kClearMarker = QStringLiteral("===== REGISTROS BORRADOS AL DESVINCULAR =====");

// The log holds callers' names and numbers: keep it to the owner.
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

void printToConsole(const LogEntry &entry)
{
    const QByteArray bytes = (QLatin1Char('[') + entry.source + QStringLiteral("] ")
                              + LogEntry::rawValue(entry.level) + QLatin1Char(' ') + entry.message
                              + QLatin1Char('\n'))
                                 .toUtf8();
    // The length is passed explicitly, and the flush makes the line appear at once even when
    // stdout is buffered, as it is into a pipe.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QString ActivityLogManager::defaultLogFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/CorvaltoOperadora/registros.log");
}

ActivityLogManager::ActivityLogManager(const QString &logFilePath, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_logFilePath(logFilePath)
{
    const QFileInfo info(m_logFilePath);
    const QString folder = info.absolutePath();
    // Created private from the start; an existing folder is narrowed too.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // mkdir() also fails for a folder that already exists, hence the second step on failure.
    if (!QDir().mkdir(folder, kPrivateDir))
        QFile::setPermissions(folder, kPrivateDir);

    // Something other than a file in its place (a named pipe would hold the
    // start until someone read it) is left alone: this run logs to memory.
    const FileKind kind = fileKindAt(m_logFilePath);
    // The size is checked only at launch, so a long run can grow past the limit. A file of exactly
    // 2,000,000 bytes is kept.
    if (kind == FileKind::regular && info.size() > maxFileSizeAtLaunch)
        QFile::remove(m_logFilePath);

    auto file = std::make_unique<QFile>(m_logFilePath);
    // Unbuffered: every line reaches the OS before log() returns.
    if (kind != FileKind::other
        && file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kPrivateFile)) {
        // The permissions given to open() apply only to a file it creates; this call narrows one
        // left from an earlier run.
        file->setPermissions(kPrivateFile);
        m_file = std::move(file);
    }

    writeLine(QStringLiteral("\n===== ARRANQUE ")
              + m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
              + QStringLiteral(" ====="));
    consolePrint(QStringLiteral("[LOG] Fichero de registros: ") + m_logFilePath);
    // m_file is null in this case, so the warning reaches the list and the console only.
    if (kind == FileKind::other)
        log(notRegularFileNote(m_logFilePath, QStringLiteral("los registros de esta sesión no se guardan en disco")),
            LogEntry::LogLevel::warning, QStringLiteral("LOG"));
}

ActivityLogManager::~ActivityLogManager() = default;

void ActivityLogManager::log(const QString &message, LogEntry::LogLevel level, const QString &source)
{
    LogEntry entry{QUuid::createUuid(), m_clock.now().toLocalTime(), level, source, message};

    m_entries.append(entry);
    Q_EMIT entryAppended(entry);
    Q_EMIT entriesChanged();
    // Listeners to entryAppended briefly see 501 entries. The excess is then 1, and
    // oldestEntriesRemoved goes out after the removal, so its handlers find the list already
    // shortened.
    if (m_entries.size() > maxEntries) {
        const int excess = static_cast<int>(m_entries.size()) - maxEntries;
        m_entries.remove(0, excess);
        Q_EMIT oldestEntriesRemoved(excess);
        Q_EMIT entriesChanged();
    }

    printToConsole(entry);
    writeLine(entry.formattedLine());
}

void ActivityLogManager::clear()
{
    clearEntries();
    if (!m_file)
        return;
    // The file is open for appending, so after the cut the marker becomes its first line.
    m_file->resize(0);
    writeLine(kClearMarker);
}

void ActivityLogManager::clearEntries()
{
    // An empty list sends no signals.
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT entriesReset();
    Q_EMIT entriesChanged();
}

// Covers only the entries still in memory, with no line break after the last.
QString ActivityLogManager::exportText() const
{
    QStringList lines;
    lines.reserve(m_entries.size());
    for (const LogEntry &entry : m_entries)
        lines.append(entry.formattedLine());
    return lines.join(QLatin1Char('\n'));
}

void ActivityLogManager::writeLine(const QString &text)
{
    if (!m_file)
        return;
    // One write per line; an error is left for the next line to retry.
    m_file->write((text + QLatin1Char('\n')).toUtf8());
}
