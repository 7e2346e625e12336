#pragma once

#include "model/Decoding.h"
#include "operator/OperatorConsoleSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

enum class GroupMode { department, type, status, custom, none };
enum class PanelViewMode { grid, columns, wall };
enum class SortMode { status, name, number, recent };
enum class PanelDensity { compact, comfortable, large };

inline constexpr std::array<GroupMode, 5> allGroupModes{GroupMode::department, GroupMode::type, GroupMode::status,
                                                        GroupMode::custom, GroupMode::none};
inline constexpr std::array<PanelViewMode, 3> allPanelViewModes{PanelViewMode::grid, PanelViewMode::columns,
                                                                PanelViewMode::wall};
inline constexpr std::array<SortMode, 4> allSortModes{SortMode::status, SortMode::name, SortMode::number,
                                                      SortMode::recent};
inline constexpr std::array<PanelDensity, 3> allPanelDensities{PanelDensity::compact, PanelDensity::comfortable,
                                                               PanelDensity::large};

QString rawValue(GroupMode mode);
QString rawValue(PanelViewMode mode);
QString rawValue(SortMode mode);
QString rawValue(PanelDensity density);

// The operator's own arrangement of the panel for one tenant, kept only on
// this computer. A plain value; OperatorLayoutStore owns the live copy.
struct OperatorLayout {
    // The automatic offline section, folded unless the operator unfolds it.
    static inline const QString offlineSection = QStringLiteral("__offline");

    GroupMode groupMode = GroupMode::department;
    PanelViewMode viewMode = PanelViewMode::grid;
    SortMode sortMode = SortMode::status;
    PanelDensity density = PanelDensity::comfortable; // honoured once densityChosen
    QSet<QString> favorites;
    QSet<QString> hidden;
    QSet<QString> services;                // marked as a service or AI agent
    QMap<QString, QString> notes;          // number -> local note
    QMap<QString, QString> customGroups;   // number -> custom group name
    QStringList customOrder;               // read, never changed
    QStringList groupArrangement;          // section keys in the operator's order
    std::optional<ConsoleExperience> experience; // absent: automatic
    QSet<QString> collapsedSections;
    QStringList favoriteOrder;
    bool tipsSeen = false;
    OperatorAlertSettings alerts;
    bool densityChosen = false;
    QSet<QString> expandedSections;        // default-folded sections unfolded
    bool groupOffline = true;

    bool isSectionCollapsed(const QString &key) const;
    void setSectionCollapsed(const QString &key, bool collapsed);

    // Starts from the defaults; every key is read on its own and a bad one
    // keeps its default. Fails only for text that is not a JSON object.
    [[nodiscard]] static Decoded<OperatorLayout> fromJson(const QJsonValue &value);
    [[nodiscard]] static Decoded<OperatorLayout> fromBytes(const QByteArray &bytes);
    QJsonObject toJson() const;
    // The same object as compact JSON text, written directly: the file is
    // rewritten on every change, and building a QJsonObject of thousands of
    // notes first costs more than the write.
    QByteArray toBytes() const;
    bool operator==(const OperatorLayout &) const = default;
};
