/*
 * Finds out from the XDG association tables whether the desktop can open a file, then hands the
 * URL to QDesktopServices. openWithDefaultApplication() takes a local file's MIME type to
 * hasApplicationFor(), which widens it to aliases and ancestors and looks each name up in what
 * readAssociations() gathered. A candidate counts only if no list removed it for that name and
 * isInstalled() accepts its desktop file. Nothing is cached between calls: the tables are read
 * from disk again for each question.
 */
#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace desktop {

namespace {

// The groups of an INI-like desktop file, each a table of its keys. Read by
// hand: QSettings takes the "/" of a MIME type for a group separator.
using Groups = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives an empty table, so callers may pass paths that do not exist.
// A repeated key in a group takes its last value.
Groups readGroups(const QString &path)
{
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Split at the first "=" only: "Exec=env A=b app" gives the key "Exec" and the value "env
        // A=b app". Lines without a key are dropped.
        if (eq > 0)
            groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

// Lists usually end in a semicolon: "a.desktop; b.desktop;" gives two ids and no empty third.
QStringList splitList(const QString &value)
{
    QStringList out;
    for (const QString &part : value.split(u';', Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty())
            out.append(id);
    }
    return out;
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// The desktop file of an application id, by the XDG rule that a "-" in the
// id may stand for a sub-folder ("kde4-foo.desktop" is "kde4/foo.desktop").
QString desktopFile(const QString &id)
{
    // One dash is replaced at a time: "a-b-c.desktop" is also tried as "a/b-c.desktop" and
    // "a-b/c.desktop".
    QStringList names{id};
    for (qsizetype at = id.indexOf(u'-'); at >= 0; at = id.indexOf(u'-', at + 1)) {
        QString nested = id;
        nested[at] = u'/';
        names.append(nested);
    }
    // The first folder with a match wins. The user's own folder comes before the system's, so a
    // user's copy marked Hidden masks the system's entry in isInstalled().
    for (const QString &folder : applicationFolders()) {
        for (const QString &name : std::as_const(names)) {
            const QString path = QDir(folder).filePath(name);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

// An installed application that has not been hidden by its maker or the user.
bool isInstalled(const QString &id)
{
    const QString path = desktopFile(id);
    if (path.isEmpty())
        return false;
    const Groups groups = readGroups(path);
    const QHash<QString, QString> entry = groups.value(QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QString tryExec = entry.value(QStringLiteral("TryExec"));
    // TryExec is optional, and an entry without it counts as installed. Otherwise its program must
    // be on the PATH or be an executable file itself.
    return tryExec.isEmpty() || !QStandardPaths::findExecutable(tryExec).isEmpty()
        || QFileInfo(tryExec).isExecutable();
}

// The removals are kept beside the candidates, not applied while reading, so one found in any list
// covers ids from all lists and caches, whatever the reading order.
struct Associations {
    QHash<QString, QStringList> byType;
    QSet<QString> removed; // "type\napplication"
};

Associations readAssociations()
{
    Associations out;
    QStringList lists;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists.append(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
    const QStringList folders = applicationFolders();
    for (const QString &folder : folders)
        lists.append(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
    for (const QString &list : std::as_const(lists)) {
        const Groups groups = readGroups(list);
        // Defaults and added associations go into one list, because the question is whether some
        // application exists, not which one is preferred.
        for (const char *name : {"Default Applications", "Added Associations"}) {
            const QHash<QString, QString> group = groups.value(QLatin1String(name));
            for (auto it = group.cbegin(); it != group.cend(); ++it)
                out.byType[it.key()] += splitList(it.value());
        }
        const QHash<QString, QString> removed = groups.value(QStringLiteral("Removed Associations"));
        for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
            for (const QString &id : splitList(it.value()))
                out.removed.insert(it.key() + u'\n' + id);
        }
    }
    for (const QString &folder : folders) {
        const QString cache = QDir(folder).filePath(QStringLiteral("mimeinfo.cache"));
        if (QFileInfo(cache).isFile()) {
            const QHash<QString, QString> group = readGroups(cache).value(QStringLiteral("MIME Cache"));
            for (auto it = group.cbegin(); it != group.cend(); ++it)
                out.byType[it.key()] += splitList(it.value());
            continue;
        }
        // No cache (a user's own folder often has none): the entries themselves.
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The reverse of what desktopFile() does: "kde4/foo.desktop" becomes the id
            // "kde4-foo.desktop", the form in which the lists and removals name it.
            const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
            const QString types =
                readGroups(path).value(QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType"));
            for (const QString &type : splitList(types))
                out.byType[type].append(id);
        }
    }
    return out;
}

} // namespace

bool hasApplicationFor(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // The name asked for stays first, so a type the MIME database does not know is still looked up
    // as given.
    QStringList names{mimeType};
    if (type.isValid()) {
        names.append(type.name());
        names += type.aliases();
        // Every file is also application/octet-stream: what takes any bytes
        // (a hex editor) is no application for this file.
        for (const QString &ancestor : type.allAncestors()) {
            if (ancestor != QLatin1String("application/octet-stream"))
                names.append(ancestor);
        }
    }
    const Associations associations = readAssociations();
    for (const QString &name : std::as_const(names)) {
        for (const QString &id : associations.byType.value(name)) {
            // A removal holds for the name it was listed under: an editor removed from text/csv
            // still counts if text/plain lists it.
            if (!associations.removed.contains(name + u'\n' + id) && isInstalled(id))
                return true;
        }
    }
    return false;
}

bool openWithDefaultApplication(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // Folders and missing paths fail isFile() and are refused here; URLs that are not local
        // skip this check.
        if (!QFileInfo(path).isFile() || !hasApplicationFor(QMimeDatabase().mimeTypeForFile(path).name()))
            return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace desktop
