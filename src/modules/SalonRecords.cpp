/*
 * Turns the salon records into JSON objects and back. Each record has one field list, a generic
 * lambda that hands a visitor each key beside the member it belongs to. Both fromJson and toJson
 * pass that same list to modulejson, so reading and writing can't drift apart in their keys. A new
 * member needs a line in its list as well as in the struct: without it the code still compiles,
 * but the list carries the value in neither direction.
 */
#include "modules/SalonRecords.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each record's keys in the order it reads and writes them.

constexpr auto appointmentFields = [](auto &visit, auto &a) {
    // The parameters are auto & so that one list serves both directions: toJson passes a const
    // record, whose members then arrive as const and can only be read. The visitor has to accept
    // every member type used, here qint64, QString, AppointmentStatus and optionals of qint64,
    // QString and double.
    visit("id"_L1, a.id);
    visit("date"_L1, a.date);
    visit("status"_L1, a.status);
    visit("price"_L1, a.price);
    visit("notes"_L1, a.notes);
    visit("source"_L1, a.source);
    visit("client_id"_L1, a.clientId);
    visit("client_name"_L1, a.clientName);
    visit("client_phone"_L1, a.clientPhone);
    visit("worker_id"_L1, a.workerId);
    visit("worker_name"_L1, a.workerName);
    visit("service_id"_L1, a.serviceId);
    visit("service_name"_L1, a.serviceName);
    visit("start_time"_L1, a.startTime);
    visit("end_time"_L1, a.endTime);
    visit("discount_pct"_L1, a.discountPct);
};

constexpr auto serviceFields = [](auto &visit, auto &s) {
    visit("id"_L1, s.id);
    visit("name"_L1, s.name);
    visit("description"_L1, s.description);
    visit("price"_L1, s.price);
    visit("color"_L1, s.color);
    visit("category_id"_L1, s.categoryId);
    visit("duration_minutes"_L1, s.durationMinutes);
    visit("price_max"_L1, s.priceMax);
    // The member is an optional qint64, so this flag is handled as a number and not as a bool.
    visit("bookable_online"_L1, s.bookableOnline);
};

constexpr auto categoryFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("name"_L1, c.name);
    visit("description"_L1, c.description);
    visit("icon"_L1, c.icon);
    visit("color"_L1, c.color);
    visit("service_count"_L1, c.serviceCount);
};

constexpr auto workerFields = [](auto &visit, auto &w) {
    visit("id"_L1, w.id);
    visit("name"_L1, w.name);
    visit("role"_L1, w.role);
    visit("specialties"_L1, w.specialties);
    visit("color"_L1, w.color);
    visit("phone"_L1, w.phone);
    visit("email"_L1, w.email);
    visit("active"_L1, w.active);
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
    // The only date here that is a QDateTime; an appointment's date and times stay text, so the
    // visitor has to accept this type as well.
    visit("last_visit"_L1, c.lastVisit);
    visit("preferred_worker_id"_L1, c.preferredWorkerId);
};

constexpr auto appointmentStatsFields = [](auto &visit, auto &s) { visit("total"_L1, s.total); };

constexpr auto revenueStatsFields = [](auto &visit, auto &s) {
    visit("services"_L1, s.services);
    visit("products"_L1, s.products);
    // Carried as it stands and not worked out from the other two: services 100, products 50 and
    // total 140 would pass through this list unchanged.
    visit("total"_L1, s.total);
};

constexpr auto clientStatsFields = [](auto &visit, auto &s) {
    // The key is a C++ keyword, so the member can't share its name.
    visit("new"_L1, s.newClients);
    visit("total"_L1, s.total);
};

constexpr auto statsFields = [](auto &visit, auto &s) {
    // These three members are records themselves, each with its own list above, so the visitor
    // gets whole records here rather than single values.
    visit("appointments"_L1, s.appointments);
    visit("revenue"_L1, s.revenue);
    visit("clients"_L1, s.clients);
};

} // namespace

// The template argument names the type to build, since a generic list alone would fit any record
// with matching members.
Decoded<SalonAppointment> SalonAppointment::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonAppointment>(value, appointmentFields);
}

QJsonObject SalonAppointment::toJson() const
{
    return modulejson::encode(*this, appointmentFields);
}

Decoded<SalonService> SalonService::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonService>(value, serviceFields);
}

QJsonObject SalonService::toJson() const
{
    return modulejson::encode(*this, serviceFields);
}

Decoded<SalonServiceCategory> SalonServiceCategory::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonServiceCategory>(value, categoryFields);
}

QJsonObject SalonServiceCategory::toJson() const
{
    return modulejson::encode(*this, categoryFields);
}

Decoded<SalonWorker> SalonWorker::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonWorker>(value, workerFields);
}

QJsonObject SalonWorker::toJson() const
{
    return modulejson::encode(*this, workerFields);
}

Decoded<SalonClient> SalonClient::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonClient>(value, clientFields);
}

QJsonObject SalonClient::toJson() const
{
    return modulejson::encode(*this, clientFields);
}

Decoded<SalonAppointmentStats> SalonAppointmentStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonAppointmentStats>(value, appointmentStatsFields);
}

QJsonObject SalonAppointmentStats::toJson() const
{
    return modulejson::encode(*this, appointmentStatsFields);
}

Decoded<SalonRevenueStats> SalonRevenueStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonRevenueStats>(value, revenueStatsFields);
}

QJsonObject SalonRevenueStats::toJson() const
{
    return modulejson::encode(*this, revenueStatsFields);
}

Decoded<SalonClientStats> SalonClientStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonClientStats>(value, clientStatsFields);
}

QJsonObject SalonClientStats::toJson() const
{
    return modulejson::encode(*this, clientStatsFields);
}

Decoded<SalonStats> SalonStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<SalonStats>(value, statsFields);
}

QJsonObject SalonStats::toJson() const
{
    return modulejson::encode(*this, statsFields);
}
