/*
 * Declares the restaurant records as values compared member by member, and the JSON words of their
 * enumerations. Each record's fromJson() and toJson() run one key list in the .cpp, where the
 * member's type decides how strict the reading is: a plain member must be present, a std::optional
 * one may be missing or null. The Words specialisations have to be visible wherever those lists
 * are instantiated. RestaurantTable and AvailableTable stand before the records that hold lists of
 * them.
 */
#pragma once

#include "modules/ModuleJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The restaurant back office ("/restaurant.php"): reservations, tables, zones
// and the floor map, availability, clients, the menu and the dashboard. Plain
// values with their JSON form; dates and times stay the backend's texts, and
// the integer flags stay the integers it sends.

enum class ReservationStatus { pending, confirmed, seated, completed, cancelled, noShow };
enum class ReservationShift { lunch, dinner };
enum class TableStatus { available, occupied, reserved, blocked, cleaning };
enum class TableShape { round, square, rectangular, bar };

// Having this table is what makes the enumeration a WordEnum, so that Reader and Writer accept it;
// without it, visiting the status member would not compile.
template <>
struct modulejson::Words<ReservationStatus> {
    // Words match exactly: "confirmed" reads, "Confirmed" fails the record. noShow is the one case
    // whose word differs from its name. The 6 counts the entries and has to grow with them.
    static constexpr EnumTable<ReservationStatus, 6> table{{{ReservationStatus::pending, "pending"},
                                                            {ReservationStatus::confirmed, "confirmed"},
                                                            {ReservationStatus::seated, "seated"},
                                                            {ReservationStatus::completed, "completed"},
                                                            {ReservationStatus::cancelled, "cancelled"},
                                                            {ReservationStatus::noShow, "no_show"}}};
};

// Read into an optional member: a missing shift is accepted, but an unknown word still fails the
// reservation.
template <>
struct modulejson::Words<ReservationShift> {
    static constexpr EnumTable<ReservationShift, 2> table{
        {{ReservationShift::lunch, "lunch"}, {ReservationShift::dinner, "dinner"}}};
};

// A table's status is required, so a word outside these five fails the table, and with it the
// floor map zone that lists it.
template <>
struct modulejson::Words<TableStatus> {
    static constexpr EnumTable<TableStatus, 5> table{{{TableStatus::available, "available"},
                                                      {TableStatus::occupied, "occupied"},
                                                      {TableStatus::reserved, "reserved"},
                                                      {TableStatus::blocked, "blocked"},
                                                      {TableStatus::cleaning, "cleaning"}}};
};

template <>
struct modulejson::Words<TableShape> {
    static constexpr EnumTable<TableShape, 4> table{{{TableShape::round, "round"},
                                                     {TableShape::square, "square"},
                                                     {TableShape::rectangular, "rectangular"},
                                                     {TableShape::bar, "bar"}}};
};

// Client, table and shift may all be absent; id, date, start time, party size and status must
// come. The defaults only show in records built in code, since a decode that misses a required
// member returns no record.
struct RestaurantReservation {
    qint64 id = 0;
    std::optional<qint64> clientId;
    std::optional<QString> clientName;
    std::optional<QString> clientPhone;
    std::optional<qint64> tableId;
    std::optional<QString> tableName; // the table's number, under "table_number"
    std::optional<QString> zoneName;
    // Compared as text, so two reservations are equal only if the backend wrote the day the same
    // way.
    QString date;
    QString startTime;
    std::optional<QString> endTime;
    qint64 partySize = 0;
    ReservationStatus status = ReservationStatus::pending;
    std::optional<ReservationShift> shift;
    std::optional<QString> specialRequests;
    std::optional<QString> occasion;
    std::optional<qint64> highChair;
    std::optional<QString> source;
    // Text that cannot be read as a date gives the epoch, not an absent value, so a 1970 date here
    // can stand for unreadable text.
    std::optional<QDateTime> createdAt;

    [[nodiscard]] static Decoded<RestaurantReservation> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Compares every member, which lets modules::replace tell whether a fresh value differs. A new
    // member joins the comparison by itself, but is read and written only once it is added to the
    // key list in the .cpp.
    bool operator==(const RestaurantReservation &) const = default;
};

struct RestaurantTable {
    qint64 id = 0;
    std::optional<qint64> zoneId;
    std::optional<QString> zoneName;
    QString tableNumber;
    // Optional while maxCapacity is required; decoding takes both as sent and does not compare
    // them.
    std::optional<qint64> minCapacity;
    qint64 maxCapacity = 0;
    std::optional<TableShape> shape;
    std::optional<double> positionX;
    std::optional<double> positionY;
    TableStatus status = TableStatus::available;
    std::optional<qint64> isCombinable;

    [[nodiscard]] static Decoded<RestaurantTable> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantTable &) const = default;
};

// Only id and name are required. FloorMapZone has its own, smaller set of keys, and neither type
// is built from the other.
struct RestaurantZone {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<qint64> capacity;
    std::optional<qint64> isOutdoor;
    std::optional<qint64> sortOrder;

    [[nodiscard]] static Decoded<RestaurantZone> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantZone &) const = default;
};

// A zone of the floor map with every table standing in it.
struct FloorMapZone {
    qint64 id = 0;
    QString name;
    // An empty list means the backend sent []; a missing key fails the decode instead.
    QList<RestaurantTable> tables;

    [[nodiscard]] static Decoded<FloorMapZone> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const FloorMapZone &) const = default;
};

// Each figure is optional, so one that was not sent stays distinct from 0; check it before
// dereferencing.
struct RestaurantStats {
    std::optional<qint64> reservationsToday;
    std::optional<qint64> tablesOccupied;
    std::optional<qint64> tablesTotal;
    std::optional<double> revenueToday;
    std::optional<double> revenueMonth;
    std::optional<qint64> totalClients;
    std::optional<qint64> totalMenuItems;
    std::optional<qint64> openOrders;
    std::optional<qint64> staffCount;

    [[nodiscard]] static Decoded<RestaurantStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantStats &) const = default;
};

// A table offered in an availability slot.
struct AvailableTable {
    qint64 tableId = 0;
    QString tableNumber;
    qint64 capacity = 0;

    [[nodiscard]] static Decoded<AvailableTable> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const AvailableTable &) const = default;
};

// A time with free tables; `availableTables` is the backend's count and need
// not match the list.
struct AvailabilitySlot {
    QString time;
    qint64 availableTables = 0;
    // Absent when no list was sent, which does not compare equal to an empty list.
    std::optional<QList<AvailableTable>> tables;

    [[nodiscard]] static Decoded<AvailabilitySlot> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const AvailabilitySlot &) const = default;
};

struct RestaurantClient {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<qint64> totalVisits;
    std::optional<double> totalSpent;
    std::optional<qint64> loyaltyPoints;
    // Presence is not the flag: a client sent with is_vip 0 has a value here, so test the integer
    // and not has_value().
    std::optional<qint64> _isVip;
    std::optional<QString> dietaryRestrictions;
    std::optional<QString> notes;

    [[nodiscard]] static Decoded<RestaurantClient> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantClient &) const = default;
};

struct RestaurantMenuCategory {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<qint64> sortOrder;
    std::optional<qint64> itemCount;

    [[nodiscard]] static Decoded<RestaurantMenuCategory> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantMenuCategory &) const = default;
};

struct RestaurantMenuItem {
    qint64 id = 0;
    std::optional<qint64> categoryId;
    std::optional<QString> categoryName;
    QString name;
    std::optional<QString> description;
    // Absent means no price was sent; 0.0 is a price that was.
    std::optional<double> price;
    std::optional<QString> imageUrl;
    std::optional<qint64> _available;
    // Absent when the backend sent no list, which is not the same as a list with no allergens in
    // it.
    std::optional<QList<QString>> allergens;

    [[nodiscard]] static Decoded<RestaurantMenuItem> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const RestaurantMenuItem &) const = default;
};
