/*
 * Value types for a veterinary clinic's data, linked by ids rather than pointers: appointments,
 * clinical entries, vaccinations and dewormings each name a patient by patientId, and a patient
 * names its owner, species and breed the same way. Where a name stands beside an id it is a
 * separate text, which these types don't keep in step with the id. Only VetSpecies and VetOwner
 * hold lists of other records, and they hold them by value. Each type converts itself to and from
 * JSON and compares itself with another of its kind.
 */
#pragma once

#include "modules/AppointmentStatus.h"
#include "modules/ModuleJson.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The veterinary clinic's back office ("/veterinary.php"): the agenda, the
// staff, the services, species and breeds, owners and their animals, each
// animal's clinical history, vaccinations and dewormings, and the dashboard.
// Every date is the backend's text.

struct VetAppointment {
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<QString> patientName;
    std::optional<qint64> ownerId;
    std::optional<QString> ownerName;
    std::optional<QString> ownerPhone;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<qint64> serviceId;
    std::optional<QString> serviceName;
    QString appointmentDate;
    // Text sorts by character, so "10:00" comes before "9:00" but after "09:00". Sorting by this
    // member follows the clock only when the hours have two digits.
    QString startTime;
    std::optional<QString> endTime;
    AppointmentStatus status = AppointmentStatus::pending;
    std::optional<QString> urgency;
    std::optional<QString> reason;
    std::optional<QString> notes;
    // This appointment's own weight, kept apart from VetPatient::weightKg, so setting one leaves
    // the other as it was.
    std::optional<double> weightAtVisit;
    std::optional<double> price;

    [[nodiscard]] static Decoded<VetAppointment> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetAppointment &) const = default;
};

struct VetWorker {
    qint64 id = 0;
    QString name;
    std::optional<QString> specialty;
    std::optional<QString> licenseNumber;
    std::optional<QString> color;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<qint64> active;

    [[nodiscard]] static Decoded<VetWorker> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetWorker &) const = default;
};

struct VetService {
    qint64 id = 0;
    std::optional<qint64> categoryId;
    QString name;
    std::optional<QString> description;
    std::optional<qint64> durationMinutes;
    std::optional<double> price;

    [[nodiscard]] static Decoded<VetService> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetService &) const = default;
};

struct VetBreed {
    qint64 id = 0;
    QString name;
    std::optional<qint64> speciesId;

    [[nodiscard]] static Decoded<VetBreed> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetBreed &) const = default;
};

struct VetSpecies {
    qint64 id = 0;
    QString name;
    std::optional<QString> icon;
    // A species without a list isn't equal to one with a list of 0 breeds. Code that loops over
    // the breeds has to check the optional first.
    std::optional<QList<VetBreed>> breeds;

    [[nodiscard]] static Decoded<VetSpecies> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Goes down into the breeds: both lists must have the same length and equal breeds at the same
    // places, so the same breeds in another order make two species unequal.
    bool operator==(const VetSpecies &) const = default;
};

struct VetPatient {
    qint64 id = 0;
    std::optional<qint64> ownerId;
    std::optional<QString> ownerName;
    QString name;
    std::optional<qint64> speciesId;
    std::optional<QString> speciesName;
    std::optional<qint64> breedId;
    std::optional<QString> breedName;
    std::optional<QString> sex;
    std::optional<QString> birthDate;
    std::optional<double> weightKg;
    std::optional<QString> colorMarkings;
    std::optional<QString> microchip;
    // Has to be checked before it is dereferenced: with no value, *sterilized is undefined
    // behaviour. value_or(0) avoids that, but then a missing answer and a stored 0 look alike.
    std::optional<qint64> sterilized;
    std::optional<QString> allergies;
    std::optional<QString> chronicConditions;
    std::optional<QString> diet;
    std::optional<QString> photoUrl;
    std::optional<QString> notes;

    [[nodiscard]] static Decoded<VetPatient> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetPatient &) const = default;
};

struct VetOwner {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> phone2;
    std::optional<QString> email;
    std::optional<QString> dni;
    std::optional<QString> address;
    std::optional<QString> city;
    std::optional<QString> notes;
    std::optional<qint64> totalVisits;
    // Holds copies, not links: changing a VetPatient elsewhere doesn't change the one in this
    // list, nor the reverse.
    std::optional<QList<VetPatient>> pets;

    [[nodiscard]] static Decoded<VetOwner> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetOwner &) const = default;
};

struct VetClinicalEntry {
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<QString> visitDate;
    std::optional<QString> reason;
    std::optional<QString> examination;
    std::optional<QString> diagnosis;
    std::optional<QString> treatment;
    std::optional<QString> prescription;
    std::optional<double> weightKg;
    std::optional<double> temperature;
    std::optional<QString> nextVisitDate;
    std::optional<QString> nextVisitReason;

    [[nodiscard]] static Decoded<VetClinicalEntry> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetClinicalEntry &) const = default;
};

struct VetVaccination {
    qint64 id = 0;
    std::optional<qint64> patientId;
    // A plain string, unlike the brand and the batch, so a record without a name can show that
    // only as an empty text.
    QString vaccineName;
    std::optional<QString> vaccineBrand;
    std::optional<QString> batchNumber;
    std::optional<QString> administrationDate;
    std::optional<QString> nextDoseDate;
    std::optional<qint64> workerId;
    std::optional<QString> workerName;
    std::optional<QString> notes;

    [[nodiscard]] static Decoded<VetVaccination> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetVaccination &) const = default;
};

struct VetDeworming {
    qint64 id = 0;
    std::optional<qint64> patientId;
    QString productName;
    std::optional<QString> productType;
    std::optional<QString> administrationDate;
    std::optional<QString> nextDoseDate;
    std::optional<double> weightKg;
    std::optional<QString> notes;

    [[nodiscard]] static Decoded<VetDeworming> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VetDeworming &) const = default;
};

struct VetStats {
    std::optional<qint64> totalPatients;
    std::optional<qint64> totalOwners;
    std::optional<qint64> appointmentsToday;
    std::optional<qint64> appointmentsWeek;
    std::optional<qint64> activeWorkers;
    // Stored like the other counts rather than worked out: nothing in this type derives it from a
    // vaccination's nextDoseDate.
    std::optional<qint64> vaccinesDue30d;
    std::optional<qint64> emergenciesWeek;

    [[nodiscard]] static Decoded<VetStats> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // Two fresh VetStats are equal, yet a fresh one differs from one with every count at 0, as an
    // empty optional never equals one that holds a value.
    bool operator==(const VetStats &) const = default;
};
