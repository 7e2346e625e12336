/*
 * Counts a panel's lines per department, names the call a transfer palette moves and supplies the
 * fixed wording of the console commands. The command functions share one constant table, read
 * through text() with the enum's numeric value as row number, so table and enum must keep the same
 * order. Finding a command by its raw value goes the other way, by trying the commands in turn.
 */
#include "operator/PaletteRecords.h"

#include <QHash>

QList<DepartmentInfo> departmentsOf(const QList<OperatorExtensionDTO> &extensions)
{
    QList<DepartmentInfo> out;
    // Maps a department name to its position in `out`. A position stays valid when append() moves
    // the list's storage, which a pointer to the entry would not.
    QHash<QString, qsizetype> at;
    for (const OperatorExtensionDTO &ext : extensions) {
        const std::optional<QString> name = ext.trimmedDepartment();
        if (!name)
            continue;
        auto found = at.constFind(*name);
        if (found == at.constEnd()) {
            found = at.insert(*name, out.size());
            out.append(DepartmentInfo{*name});
        }
        DepartmentInfo &department = out[*found];
        // Counts the line whatever its presence, so total can exceed free plus busy: two available
        // lines, one on hold and one offline give total 4, free 2, busy 1.
        ++department.total;
        switch (ext.effectivePresence()) {
        case PresenceState::available:
            ++department.free;
            break;
        case PresenceState::talking:
        case PresenceState::held:
            ++department.busy;
            break;
        default:
            break;
        }
    }
    return out;
}

QString PaletteTransferSource::label(const std::optional<QString> &ownCallPeerName) const
{
    if (kind == Kind::pbx)
        return call.peerName.value_or(call.peerNumber);
    return ownCallPeerName.value_or(QStringLiteral("tu llamada"));
}

QString PaletteTransferSource::identity() const
{
    return kind == Kind::own ? QStringLiteral("transfer-own") : QStringLiteral("transfer-") + call.id;
}

namespace {

struct CommandText {
    const char *raw;
    const char *title;
    const char *icon;
    const char *keywords;
};

const CommandText &text(PaletteCommand command)
{
    // Rows follow the declaration order of PaletteCommand. A new command needs its row at the same
    // position, a larger array size and an entry in allPaletteCommands.
    static const std::array<CommandText, 12> table{{
        {"answerOldest", "Atender la llamada que más espera", "phone.arrow.down.left.fill",
         "contestar coger sonando espacio"},
        {"shortcuts", "Ver atajos de teclado", "keyboard", "teclas atajos ayuda"},
        {"tips", "Ver consejos de uso", "lightbulb", "ayuda consejos primeros pasos"},
        {"reception", "Cambiar a modo Recepción", "person.crop.square.fill", "modo experiencia tamaño"},
        {"switchboard", "Cambiar a modo Centralita", "square.grid.3x3.square", "modo experiencia tamaño"},
        {"grid", "Vista Rejilla", "square.grid.2x2", "vista disposición muro wallboard"},
        {"columns", "Vista Columnas", "rectangle.split.3x1", "vista disposición muro wallboard"},
        {"wall", "Vista Muro (wallboard)", "circle.grid.3x3.fill", "vista disposición muro wallboard"},
        {"tvMode", "Modo TV a pantalla completa", "tv", "tv pantalla completa wallboard"},
        {"goQueues", "Ir a Colas", "person.3.sequence.fill", "colas acd"},
        {"goParked", "Ir a Aparcadas", "parkingsign.circle.fill", "aparcadas parking"},
        {"clearFilters", "Quitar filtros del panel", "line.3.horizontal.decrease.circle", "filtros limpiar"},
    }};
    return table[static_cast<size_t>(command)];
}

} // namespace

QString rawValue(PaletteCommand command)
{
    return QString::fromLatin1(text(command).raw);
}

std::optional<PaletteCommand> paletteCommandFromRawValue(const QString &raw)
{
    // Compares against the table rawValue() reads, so each raw value leads back to its command;
    // other text, the empty string included, ends in nullopt.
    for (PaletteCommand command : allPaletteCommands) {
        if (raw == QLatin1String(text(command).raw))
            return command;
    }
    return std::nullopt;
}

QString paletteCommandTitle(PaletteCommand command)
{
    return QString::fromUtf8(text(command).title);
}

QString paletteCommandIcon(PaletteCommand command)
{
    return QString::fromLatin1(text(command).icon);
}

QString paletteCommandKeywords(PaletteCommand command)
{
    return QString::fromUtf8(text(command).keywords);
}
