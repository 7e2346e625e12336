/*
 * Declares plain value records for the dental screens, each with a `fromJson` that may fail, a
 * `toJson` and member-by-member equality. Whether a member is optional is part of the JSON
 * contract: an absent or null key leaves an optional number or text unset, while a missing plain
 * one makes the whole record fail to decode. Records refer to one another by id, with names such
 * as `workerName` carried alongside as their own texts. The dashboard record instead nests its
 * three groups.
 */
#pragma once

#include "modules/AppointmentStatus.h"
#include "modules/ModuleJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The dental clinic's back office ("/dental.php"): the agenda, the treatment
// catalogue, the patients with their odontogram, treatment plans and clinical
// history, and the dashboard. The staff are salon workers (SalonRecords.h).

struct DentalAppointment {
    // 0 in a record made in code; a decoded one has the number the JSON gave, as the key is
    // required.
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<QString> patientName;
    std::optional<QString> patientPhone;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<qint64> treatmentId;
    std::optional<QString> treatmentName;
    // Kept as the received text, with no parsing: code that compares it with a `QDateTime` must
    // convert it first.
    QString date;
    QString startTime;
    std::optional<QString> endTime;
    // A starting value for records built in code, not a fallback for an unknown word in the JSON.
    AppointmentStatus status = AppointmentStatus::pending;
    std::optional<QString> urgency;
    std::optional<QString> consultationRoom;
    std::optional<double> price;
    std::optional<QString> notes;
    std::optional<QString> clinicalNotes;

    [[nodiscard]] static Decoded<DentalAppointment> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Compares every member, so two reads of one appointment differ as soon as `notes` has
    // changed; compare `id` to ask whether it is the same appointment.
    bool operator==(const DentalAppointment &) const = default;
};

// A catalogue entry; `categoryId` refers to a `DentalTreatmentCategory` and may be unset.
struct DentalTreatment {
    qint64 id = 0;
    std::optional<qint64> categoryId;
    std::optional<QString> code;
    QString name;
    std::optional<QString> description;
    std::optional<qint64> durationMinutes;
    std::optional<double> price;
    // A whole number with three outcomes: unset, 0 or another number. Test the value as well as
    // the optional, since an optional holding 0 is itself true in a condition.
    std::optional<qint64> requiresXray;
    std::optional<qint64> requiresAnesthesia;
    std::optional<qint64> toothSpecific;

    [[nodiscard]] static Decoded<DentalTreatment> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalTreatment &) const = default;
};

struct DentalTreatmentCategory {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> color;

    [[nodiscard]] static Decoded<DentalTreatmentCategory> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalTreatmentCategory &) const = default;
};

struct DentalPatient {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> dniNif;
    std::optional<QString> gender;
    std::optional<QString> birthDate;
    std::optional<QString> insuranceCompany;
    std::optional<QString> insuranceNumber;
    std::optional<QString> medicalNotes;
    std::optional<QString> allergies;   // one text, not a list
    std::optional<QString> medications; // one text, not a list
    // Unset means the JSON gave no figure, which is not the same as 0 visits.
    std::optional<qint64> totalVisits;
    std::optional<double> totalSpent;
    std::optional<QDateTime> lastVisit;

    [[nodiscard]] static Decoded<DentalPatient> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalPatient &) const = default;
};

// One recorded condition of one tooth; the patient is the one whose
// odontogram was asked for.
struct OdontogramEntry {
    qint64 id = 0;
    // Required on decoding, so a decoded odontogram entry has a tooth number; a clinical entry may
    // go without one.
    qint64 toothNumber = 0;
    std::optional<QString> toothFace;
    QString conditionCode;
    std::optional<qint64> treatmentId;
    std::optional<QString> notes;
    std::optional<QString> color;
    std::optional<QDateTime> recordedAt;

    [[nodiscard]] static Decoded<OdontogramEntry> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const OdontogramEntry &) const = default;
};

struct DentalTreatmentPlan {
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    QString title;
    std::optional<QString> description;
    QString status; // the backend's own words, not an appointment status
    std::optional<double> totalEstimated;
    std::optional<double> discountPct;
    // Text, while `createdAt` beside it is a parsed moment; the two cannot be compared directly.
    std::optional<QString> validUntil;
    std::optional<QDateTime> createdAt;

    [[nodiscard]] static Decoded<DentalTreatmentPlan> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalTreatmentPlan &) const = default;
};

struct DentalClinicalEntry {
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<qint64> treatmentId;
    std::optional<QString> treatmentName;
    // Unset for an entry that names no tooth, so check it before matching it against
    // `OdontogramEntry::toothNumber`.
    std::optional<qint64> toothNumber;
    std::optional<QString> description;
    std::optional<QString> diagnosis;
    std::optional<QString> procedureNotes;
    std::optional<QDateTime> createdAt;

    [[nodiscard]] static Decoded<DentalClinicalEntry> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalClinicalEntry &) const = default;
};

struct DentalAppointmentStats {
    std::optional<qint64> total;

    [[nodiscard]] static Decoded<DentalAppointmentStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalAppointmentStats &) const = default;
};

struct DentalRevenueStats {
    // A double, where the other groups count whole numbers: 150.5 fits here and would not fit a
    // `qint64`.
    std::optional<double> total;

    [[nodiscard]] static Decoded<DentalRevenueStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalRevenueStats &) const = default;
};

struct DentalPatientStats {
    std::optional<qint64> newPatients; // "new"
    std::optional<qint64> total;

    [[nodiscard]] static Decoded<DentalPatientStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalPatientStats &) const = default;
};

// Not the salon's dashboard: revenue has a total only, and the third group
// counts patients under "patients".
struct DentalStats {
    // A figure can be absent at two levels: the group may be unset, or present with its total
    // unset, so check both before showing it.
    std::optional<DentalAppointmentStats> appointments;
    std::optional<DentalRevenueStats> revenue;
    std::optional<DentalPatientStats> patients;

    [[nodiscard]] static Decoded<DentalStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const DentalStats &) const = default;
};
