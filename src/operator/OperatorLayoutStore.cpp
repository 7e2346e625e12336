/*
 * Keeps the live panel layout of the current tenant and its file on disk. The mutators copy the
 * layout, change the copy and hand it to setLayout(), which replaces the live value, signals the
 * change and saves when something differs. The tenant key picks the file, so it has to be set
 * before a layout is loaded or saved under it. Without a tenant the layout lives in memory only.
 */
#include "operator/OperatorLayoutStore.h"

#include "model/Console.h"
#include "platform/RegularFile.h"
#include "session/KeychainManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <climits>

// Members are initialised in the order the class declares them, so m_tenantKey has to be declared
// before m_layout, whose load() uses it.
OperatorLayoutStore::OperatorLayoutStore(KeychainManager &keychain, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    // Made before the start's keychain read: what the cache holds, never a
    // keyring round trip here (reloadForCurrentTenant() follows the link).
    , m_tenantKey(tenantKeyFor(keychain.peek(KeychainManager::Key::tenantSubdomain)))
    , m_layout(load(m_tenantKey))
{
}

QString OperatorLayoutStore::storageFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corvalto");
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        // Owner-only access is set just when the folder is created; an existing folder keeps its
        // permissions.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

QString OperatorLayoutStore::sanitizedTenantKey(KeychainManager &keychain)
{
    return tenantKeyFor(keychain.get(KeychainManager::Key::tenantSubdomain));
}

// Lower-cases the subdomain and keeps letters, digits and hyphens: "Acme.Sur_1" becomes
// "acmesur1". Dropping dots and slashes keeps the key a single piece of a file name. When nothing
// remains, noTenantKey is returned, which turns off loading and saving.
QString OperatorLayoutStore::tenantKeyFor(const std::optional<QString> &tenantSubdomain)
{
    const QString subdomain = tenantSubdomain.value_or(QString()).toLower();
    QString key;
    for (const QChar c : subdomain) {
        if (c.isLetter() || c.isNumber() || c == QLatin1Char('-'))
            key.append(c);
    }
    return key.isEmpty() ? noTenantKey : key;
}

QString OperatorLayoutStore::filePath(const QString &tenantKey)
{
    return storageFolder() + QStringLiteral("/operator_layout-") + tenantKey + QStringLiteral(".json");
}

OperatorLayout OperatorLayoutStore::load(const QString &tenantKey)
{
    // No tenant, no file: what was arranged while unlinked, or under an
    // older tenant-less file, must not surface in whichever tenant comes next.
    if (tenantKey == noTenantKey)
        return {};
    const QString path = filePath(tenantKey);
    // A layout is a few kilobytes; far more is not a file this program wrote.
    const auto bytes = readRegularFile(path, 16 * 1024 * 1024);
    if (!bytes) {
        // Other read errors, such as a file that does not exist yet, give the default layout
        // without a message.
        if (bytes.error() == RegularFileError::notRegular)
            consolePrint(QStringLiteral("[OPERATOR] ")
                         + notRegularFileNote(path, QStringLiteral("el panel empieza con la disposición por defecto")));
        return {};
    }
    return OperatorLayout::fromBytes(*bytes).value_or(OperatorLayout{});
}

void OperatorLayoutStore::save()
{
    if (m_suppressSave || m_tenantKey == noTenantKey)
        return;
    const QByteArray bytes = m_layout.toBytes();
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so a failed
    // write leaves the previous layout in place.
    QSaveFile file(filePath(m_tenantKey));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Restricted before the content is written, as the notes are private to the operator.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void OperatorLayoutStore::setLayout(const OperatorLayout &layout)
{
    // Compared before the assignment, which would make both sides equal. The signal goes out even
    // for an equal layout; only the save is skipped.
    const bool changed = !(layout == m_layout);
    m_layout = layout;
    Q_EMIT layoutChanged();
    if (changed)
        save();
}

void OperatorLayoutStore::reloadForCurrentTenant()
{
    const QString key = sanitizedTenantKey(m_keychain);
    if (key == m_tenantKey)
        return;
    // The key must change before setLayout(), which may save: in the other order the new tenant's
    // layout would land in the previous tenant's file.
    m_tenantKey = key;
    setLayout(load(key));
}

void OperatorLayoutStore::resetAllLayouts()
{
    const QDir dir(storageFolder());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // The prefix has no hyphen, so it covers the files of all tenants and also a name without
        // a tenant part.
        if (name.startsWith(QStringLiteral("operator_layout")) && name.endsWith(QStringLiteral(".json")))
            QFile::remove(dir.filePath(name));
    }
    // Without this, setLayout() would save the defaults and create again a file that was just
    // deleted.
    m_suppressSave = true;
    m_tenantKey = sanitizedTenantKey(m_keychain);
    setLayout(OperatorLayout{});
    m_suppressSave = false;
}

PanelDensity OperatorLayoutStore::effectiveDensity(int extensionCount) const
{
    if (m_layout.densityChosen)
        return m_layout.density;
    // Until the operator chooses, 60 extensions are shown comfortable and 61 compact.
    return extensionCount < 61 ? PanelDensity::comfortable : PanelDensity::compact;
}

// Listeners are signalled after each step, and see the favorites change before favoriteOrder does.
// A new favorite is removed from the order before it is appended, so it ends up there once, in
// last place.
void OperatorLayoutStore::toggleFavorite(const QString &number)
{
    OperatorLayout l = m_layout;
    if (l.favorites.contains(number)) {
        l.favorites.remove(number);
        setLayout(l);
        l.favoriteOrder.removeAll(number);
        setLayout(l);
        return;
    }
    l.favorites.insert(number);
    setLayout(l);
    l.favoriteOrder.removeAll(number);
    setLayout(l);
    l.favoriteOrder.append(number);
    setLayout(l);
}

void OperatorLayoutStore::toggleSection(const QString &key)
{
    OperatorLayout l = m_layout;
    l.setSectionCollapsed(key, !l.isSectionCollapsed(key));
    setLayout(l);
}

void OperatorLayoutStore::markTipsSeen()
{
    if (m_layout.tipsSeen)
        return;
    OperatorLayout l = m_layout;
    l.tipsSeen = true;
    setLayout(l);
}

void OperatorLayoutStore::toggleHidden(const QString &number)
{
    OperatorLayout l = m_layout;
    // QSet::remove() tells whether the number was there, so one call both tests and takes it out.
    if (!l.hidden.remove(number))
        l.hidden.insert(number);
    setLayout(l);
}

void OperatorLayoutStore::toggleService(const QString &number)
{
    OperatorLayout l = m_layout;
    if (!l.services.remove(number))
        l.services.insert(number);
    setLayout(l);
}

QString OperatorLayoutStore::note(const QString &forNumber) const
{
    return m_layout.notes.value(forNumber);
}

void OperatorLayoutStore::setNote(const QString &text, const QString &forNumber)
{
    OperatorLayout l = m_layout;
    const QString trimmed = text.trimmed();
    // A blank note deletes the entry, so the map holds no empty notes from here; " VIP " is stored
    // as "VIP".
    if (trimmed.isEmpty())
        l.notes.remove(forNumber);
    else
        l.notes.insert(forNumber, trimmed);
    setLayout(l);
}

std::optional<QString> OperatorLayoutStore::customGroup(const QString &forNumber) const
{
    const auto it = m_layout.customGroups.constFind(forNumber);
    return it == m_layout.customGroups.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void OperatorLayoutStore::setCustomGroup(const std::optional<QString> &name, const QString &forNumber)
{
    OperatorLayout l = m_layout;
    const QString trimmed = name ? name->trimmed() : QString();
    if (trimmed.isEmpty())
        l.customGroups.remove(forNumber);
    else
        l.customGroups.insert(forNumber, trimmed);
    setLayout(l);
}

// A key without a place gets INT_MAX, so an ascending sort puts it after the arranged ones.
int OperatorLayoutStore::arrangementIndex(const QString &key) const
{
    const qsizetype i = m_layout.groupArrangement.indexOf(key);
    return i < 0 ? INT_MAX : int(i);
}

void OperatorLayoutStore::reconcileGroupArrangement(const QStringList &currentKeys)
{
    QStringList missing;
    for (const QString &key : currentKeys) {
        if (!m_layout.groupArrangement.contains(key))
            missing.append(key);
    }
    // Keys that are gone are dropped only when a new one arrives: with [A, B, C] arranged, current
    // keys [B, D] give [B, D], while [B] alone changes nothing.
    if (missing.isEmpty())
        return;
    OperatorLayout l = m_layout;
    QStringList kept;
    for (const QString &key : l.groupArrangement) {
        if (currentKeys.contains(key))
            kept.append(key);
    }
    l.groupArrangement = kept + missing;
    setLayout(l);
}

void OperatorLayoutStore::moveGroup(const QString &key, const std::optional<QString> &target)
{
    OperatorLayout l = m_layout;
    l.groupArrangement.removeAll(key);
    // Looked up after the key is removed, so the index fits the shortened list: moving A before C
    // in [A, B, C] finds C at 1 and gives [B, A, C]. No target, or an unknown one, means the end.
    const qsizetype at = target ? l.groupArrangement.indexOf(*target) : -1;
    if (at >= 0)
        l.groupArrangement.insert(at, key);
    else
        l.groupArrangement.append(key);
    setLayout(l);
}

// Names in use come first in customOrder's order, then the rest sorted; a name no extension uses
// is left out.
QStringList OperatorLayoutStore::customGroupNames() const
{
    QSet<QString> used;
    for (const QString &name : m_layout.customGroups)
        used.insert(name);
    QStringList out;
    for (const QString &name : m_layout.customOrder) {
        if (used.contains(name))
            out.append(name);
    }
    QStringList rest;
    for (const QString &name : used) {
        if (!m_layout.customOrder.contains(name))
            rest.append(name);
    }
    std::sort(rest.begin(), rest.end(), [](const QString &a, const QString &b) {
        // Composed and decomposed accents compare as equal after normalising, so "é" sorts alike
        // in both forms.
        return a.normalized(QString::NormalizationForm_C) < b.normalized(QString::NormalizationForm_C);
    });
    return out + rest;
}
