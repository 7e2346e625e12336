/*
 * Plain value types for the salon's data, each made of members, a pair of JSON conversions and a
 * comparison. A plain member holds some value at all times and starts from its default, such as 0
 * for an id, while an optional one can also say that there is no value, which isn't the same as 0
 * or an empty text. SalonStats nests the three smaller statistics records. The types hold their
 * data by value and share no state.
 */
#pragma once

#include "modules/AppointmentStatus.h"
#include "modules/ModuleJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The salon back office ("/salon.php"): the agenda, the service catalogue,
// the staff, the clients and the dashboard. The staff record serves the
// dental module as well.

struct SalonAppointment {
    qint64 id = 0;
    std::optional<qint64> clientId;
    std::optional<QString> clientName;
    std::optional<QString> clientPhone;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<qint64> serviceId;
    std::optional<QString> serviceName;
    // Date and times are kept and compared as texts, so "9:00" and "09:00" make two appointments
    // unequal.
    QString date;
    QString startTime;
    std::optional<QString> endTime;
    // VetAppointment uses this status type too, so a change to it reaches both modules.
    AppointmentStatus status = AppointmentStatus::pending;
    std::optional<double> price;
    std::optional<double> discountPct;
    std::optional<QString> notes;
    std::optional<QString> source;

    [[nodiscard]] static Decoded<SalonAppointment> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Compares every member, with no tolerance: a missing price and a price of 0 differ, and so do
    // 12.5 and 12.50001. An equal id alone isn't enough.
    bool operator==(const SalonAppointment &) const = default;
};

struct SalonService {
    qint64 id = 0;
    std::optional<qint64> categoryId;
    QString name;
    std::optional<QString> description;
    std::optional<qint64> durationMinutes;
    std::optional<double> price;
    std::optional<double> priceMax;
    std::optional<QString> color;
    // A number inside an optional, so if (bookableOnline) only asks whether there is a value and
    // is true for a stored 0 as well. Compare the number itself.
    std::optional<qint64> bookableOnline;

    [[nodiscard]] static Decoded<SalonService> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonService &) const = default;
};

struct SalonServiceCategory {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<qint64> serviceCount;

    [[nodiscard]] static Decoded<SalonServiceCategory> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonServiceCategory &) const = default;
};

struct SalonWorker {
    qint64 id = 0;
    QString name;
    std::optional<QString> role;
    std::optional<QString> specialties; // one text, not a list
    std::optional<QString> color;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<qint64> active;

    [[nodiscard]] static Decoded<SalonWorker> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonWorker &) const = default;
};

struct SalonClient {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<qint64> totalVisits;
    std::optional<double> totalSpent;
    std::optional<qint64> loyaltyPoints;
    // QDateTime compares moments, so 12:00 UTC and 14:00 at UTC+2 count as equal in the comparison
    // below.
    std::optional<QDateTime> lastVisit;
    std::optional<qint64> preferredWorkerId;
    std::optional<QString> notes;

    [[nodiscard]] static Decoded<SalonClient> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonClient &) const = default;
};

struct SalonAppointmentStats {
    std::optional<qint64> total;

    [[nodiscard]] static Decoded<SalonAppointmentStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonAppointmentStats &) const = default;
};

struct SalonRevenueStats {
    std::optional<double> services;
    std::optional<double> products;
    std::optional<double> total;

    [[nodiscard]] static Decoded<SalonRevenueStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonRevenueStats &) const = default;
};

struct SalonClientStats {
    std::optional<qint64> newClients; // "new"
    std::optional<qint64> total;

    [[nodiscard]] static Decoded<SalonClientStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonClientStats &) const = default;
};

struct SalonStats {
    // Each part can be absent on its own, and the values inside it are optional again, so a reader
    // checks twice: is revenue there, and is its total there. The parts are held by value, so
    // their types have to be defined above.
    std::optional<SalonAppointmentStats> appointments;
    std::optional<SalonRevenueStats> revenue;
    std::optional<SalonClientStats> clients;

    [[nodiscard]] static Decoded<SalonStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const SalonStats &) const = default;
};
