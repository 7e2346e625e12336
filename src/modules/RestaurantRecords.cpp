/*
 * Maps the restaurant records to and from the backend's JSON. One generic list of key and member
 * pairs serves both directions: modulejson::decode runs it with a Reader and a fresh record,
 * encode with a Writer and a const one, so a pair added once is both read and written. The
 * member's type picks the rule, an optional one tolerating a missing or null key. After the first
 * failure in list order the later visits read nothing, and the caller gets that error instead of a
 * record.
 */
#include "modules/RestaurantRecords.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each record's keys in the order it reads and writes them.

constexpr auto reservationFields = [](auto &visit, auto &r) {
    // Only id, date, status, start_time and party_size are required here. If both id and date are
    // missing, the failure reported is the one for id, because it is visited first.
    visit("id"_L1, r.id);
    visit("date"_L1, r.date);
    visit("status"_L1, r.status);
    visit("shift"_L1, r.shift);
    visit("occasion"_L1, r.occasion);
    visit("source"_L1, r.source);
    visit("client_id"_L1, r.clientId);
    visit("client_name"_L1, r.clientName);
    visit("client_phone"_L1, r.clientPhone);
    visit("table_id"_L1, r.tableId);
    // The key says number but the member is tableName; the other records that read this key put it
    // in tableNumber.
    visit("table_number"_L1, r.tableName);
    visit("zone_name"_L1, r.zoneName);
    visit("start_time"_L1, r.startTime);
    visit("end_time"_L1, r.endTime);
    visit("party_size"_L1, r.partySize);
    visit("special_requests"_L1, r.specialRequests);
    // An integer flag: true or false in the JSON is the wrong kind and fails the whole
    // reservation.
    visit("high_chair"_L1, r.highChair);
    visit("created_at"_L1, r.createdAt);
};

constexpr auto tableFields = [](auto &visit, auto &t) {
    visit("id"_L1, t.id);
    visit("status"_L1, t.status);
    visit("shape"_L1, t.shape);
    visit("zone_id"_L1, t.zoneId);
    visit("zone_name"_L1, t.zoneName);
    // Text even when it looks like a number: "7" reads, a bare 7 fails the table.
    visit("table_number"_L1, t.tableNumber);
    visit("min_capacity"_L1, t.minCapacity);
    visit("max_capacity"_L1, t.maxCapacity);
    visit("position_x"_L1, t.positionX);
    visit("position_y"_L1, t.positionY);
    visit("is_combinable"_L1, t.isCombinable);
};

constexpr auto zoneFields = [](auto &visit, auto &z) {
    visit("id"_L1, z.id);
    visit("name"_L1, z.name);
    visit("description"_L1, z.description);
    visit("capacity"_L1, z.capacity);
    visit("is_outdoor"_L1, z.isOutdoor);
    visit("sort_order"_L1, z.sortOrder);
};

constexpr auto floorMapZoneFields = [](auto &visit, auto &z) {
    visit("id"_L1, z.id);
    visit("name"_L1, z.name);
    // Required, so a missing or null list fails the zone while [] reads as a zone without tables.
    // Each item goes through RestaurantTable::fromJson, and one bad table fails the whole zone,
    // with the error placed under this key and the item's index.
    visit("tables"_L1, z.tables);
};

// Every member is optional, so {} decodes to a record with nothing in it and encodes back to {}; a
// wrong kind, such as text for a count, still fails.
constexpr auto statsFields = [](auto &visit, auto &s) {
    visit("reservations_today"_L1, s.reservationsToday);
    visit("tables_occupied"_L1, s.tablesOccupied);
    visit("tables_total"_L1, s.tablesTotal);
    visit("revenue_today"_L1, s.revenueToday);
    visit("revenue_month"_L1, s.revenueMonth);
    visit("total_clients"_L1, s.totalClients);
    visit("total_menu_items"_L1, s.totalMenuItems);
    visit("open_orders"_L1, s.openOrders);
    visit("staff_count"_L1, s.staffCount);
};

constexpr auto availableTableFields = [](auto &visit, auto &t) {
    visit("table_id"_L1, t.tableId);
    visit("table_number"_L1, t.tableNumber);
    visit("capacity"_L1, t.capacity);
};

constexpr auto slotFields = [](auto &visit, auto &s) {
    visit("time"_L1, s.time);
    visit("available_tables"_L1, s.availableTables);
    // A missing or null list stays absent and is left out again on writing, while [] is kept as an
    // empty list and written as [].
    visit("tables"_L1, s.tables);
};

constexpr auto clientFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("name"_L1, c.name);
    visit("phone"_L1, c.phone);
    visit("email"_L1, c.email);
    visit("notes"_L1, c.notes);
    visit("total_visits"_L1, c.totalVisits);
    visit("total_spent"_L1, c.totalSpent);
    visit("loyalty_points"_L1, c.loyaltyPoints);
    visit("is_vip"_L1, c._isVip);
    visit("dietary_restrictions"_L1, c.dietaryRestrictions);
};

constexpr auto menuCategoryFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("name"_L1, c.name);
    visit("description"_L1, c.description);
    visit("icon"_L1, c.icon);
    visit("color"_L1, c.color);
    visit("sort_order"_L1, c.sortOrder);
    visit("item_count"_L1, c.itemCount);
};

constexpr auto menuItemFields = [](auto &visit, auto &m) {
    visit("id"_L1, m.id);
    visit("name"_L1, m.name);
    visit("description"_L1, m.description);
    visit("price"_L1, m.price);
    visit("allergens"_L1, m.allergens);
    visit("available"_L1, m._available);
    visit("category_id"_L1, m.categoryId);
    visit("category_name"_L1, m.categoryName);
    visit("image_url"_L1, m.imageUrl);
};

} // namespace

Decoded<RestaurantReservation> RestaurantReservation::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantReservation>(value, reservationFields);
}

// A member read from null is absent, so its key is left out here: a null does not come back as
// null.
QJsonObject RestaurantReservation::toJson() const
{
    return modulejson::encode(*this, reservationFields);
}

// Together with toJson() this meets the Record concept, which is what lets FloorMapZone read a
// QList of tables.
Decoded<RestaurantTable> RestaurantTable::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantTable>(value, tableFields);
}

QJsonObject RestaurantTable::toJson() const
{
    return modulejson::encode(*this, tableFields);
}

Decoded<RestaurantZone> RestaurantZone::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantZone>(value, zoneFields);
}

QJsonObject RestaurantZone::toJson() const
{
    return modulejson::encode(*this, zoneFields);
}

Decoded<FloorMapZone> FloorMapZone::fromJson(const QJsonValue &value)
{
    return modulejson::decode<FloorMapZone>(value, floorMapZoneFields);
}

QJsonObject FloorMapZone::toJson() const
{
    return modulejson::encode(*this, floorMapZoneFields);
}

Decoded<RestaurantStats> RestaurantStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantStats>(value, statsFields);
}

QJsonObject RestaurantStats::toJson() const
{
    return modulejson::encode(*this, statsFields);
}

Decoded<AvailableTable> AvailableTable::fromJson(const QJsonValue &value)
{
    return modulejson::decode<AvailableTable>(value, availableTableFields);
}

QJsonObject AvailableTable::toJson() const
{
    return modulejson::encode(*this, availableTableFields);
}

Decoded<AvailabilitySlot> AvailabilitySlot::fromJson(const QJsonValue &value)
{
    return modulejson::decode<AvailabilitySlot>(value, slotFields);
}

QJsonObject AvailabilitySlot::toJson() const
{
    return modulejson::encode(*this, slotFields);
}

Decoded<RestaurantClient> RestaurantClient::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantClient>(value, clientFields);
}

QJsonObject RestaurantClient::toJson() const
{
    return modulejson::encode(*this, clientFields);
}

Decoded<RestaurantMenuCategory> RestaurantMenuCategory::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantMenuCategory>(value, menuCategoryFields);
}

QJsonObject RestaurantMenuCategory::toJson() const
{
    return modulejson::encode(*this, menuCategoryFields);
}

// A value that is not an object fails before any key is read, and the error then carries an empty
// path.
Decoded<RestaurantMenuItem> RestaurantMenuItem::fromJson(const QJsonValue &value)
{
    return modulejson::decode<RestaurantMenuItem>(value, menuItemFields);
}

QJsonObject RestaurantMenuItem::toJson() const
{
    return modulejson::encode(*this, menuItemFields);
}
