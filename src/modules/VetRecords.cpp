/*
 * Gives the veterinary records their JSON form in both directions. For each type a lambda lists
 * the keys beside the members, and the type's fromJson and toJson both hand that list to
 * modulejson. Two types contain lists of others, a species its breeds and an owner its animals, so
 * the visitor meets whole lists of records there. Several of the lambdas have the same names as
 * those in SalonRecords.cpp, so the two files have to stay separate translation units.
 */
#include "modules/VetRecords.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each record's keys in the order it reads and writes them.

constexpr auto appointmentFields = [](auto &visit, auto &a) {
    // The keys are written by hand and the compiler can't check them against the members: a slip
    // such as "patientId" for "patient_id" still builds, and then the wrong key is used both ways.
    // QJsonObject keeps its keys sorted, so the order of these lines doesn't show in a written
    // object.
    visit("id"_L1, a.id);
    visit("status"_L1, a.status);
    visit("urgency"_L1, a.urgency);
    visit("reason"_L1, a.reason);
    visit("notes"_L1, a.notes);
    visit("price"_L1, a.price);
    visit("patient_id"_L1, a.patientId);
    visit("patient_name"_L1, a.patientName);
    visit("owner_id"_L1, a.ownerId);
    visit("owner_name"_L1, a.ownerName);
    visit("owner_phone"_L1, a.ownerPhone);
    visit("worker_id"_L1, a.workerId);
    visit("worker_name"_L1, a.workerName);
    visit("service_id"_L1, a.serviceId);
    visit("service_name"_L1, a.serviceName);
    visit("appointment_date"_L1, a.appointmentDate);
    visit("start_time"_L1, a.startTime);
    visit("end_time"_L1, a.endTime);
    visit("weight_at_visit"_L1, a.weightAtVisit);
};

constexpr auto workerFields = [](auto &visit, auto &w) {
    visit("id"_L1, w.id);
    visit("name"_L1, w.name);
    // The veterinary keys are close to the salon's but not the same: specialty here, specialties
    // there, and license_number has no counterpart in SalonWorker. The two lists can't be swapped,
    // even though both are called workerFields.
    visit("specialty"_L1, w.specialty);
    visit("color"_L1, w.color);
    visit("phone"_L1, w.phone);
    visit("email"_L1, w.email);
    visit("active"_L1, w.active);
    visit("license_number"_L1, w.licenseNumber);
};

constexpr auto serviceFields = [](auto &visit, auto &s) {
    visit("id"_L1, s.id);
    visit("name"_L1, s.name);
    visit("description"_L1, s.description);
    visit("price"_L1, s.price);
    visit("category_id"_L1, s.categoryId);
    visit("duration_minutes"_L1, s.durationMinutes);
};

constexpr auto breedFields = [](auto &visit, auto &b) {
    visit("id"_L1, b.id);
    visit("name"_L1, b.name);
    // A breed names its species by id even when it sits inside that species' own breeds list;
    // nothing in these lists checks that the two agree.
    visit("species_id"_L1, b.speciesId);
};

constexpr auto speciesFields = [](auto &visit, auto &s) {
    visit("id"_L1, s.id);
    visit("name"_L1, s.name);
    visit("icon"_L1, s.icon);
    // A list of whole VetBreed records, each with the keys of breedFields. As the member is
    // optional, no list and an empty list are two distinct values in the record.
    visit("breeds"_L1, s.breeds);
};

constexpr auto patientFields = [](auto &visit, auto &p) {
    visit("id"_L1, p.id);
    visit("name"_L1, p.name);
    visit("sex"_L1, p.sex);
    visit("allergies"_L1, p.allergies);
    visit("diet"_L1, p.diet);
    visit("notes"_L1, p.notes);
    visit("microchip"_L1, p.microchip);
    visit("sterilized"_L1, p.sterilized);
    // Owner, species and breed each come as an id and a name side by side. They are separate
    // values, so code that changes owner_id has to change owner_name too, or the object will name
    // the wrong owner.
    visit("owner_id"_L1, p.ownerId);
    visit("owner_name"_L1, p.ownerName);
    visit("species_id"_L1, p.speciesId);
    visit("species_name"_L1, p.speciesName);
    visit("breed_id"_L1, p.breedId);
    visit("breed_name"_L1, p.breedName);
    visit("birth_date"_L1, p.birthDate);
    visit("weight_kg"_L1, p.weightKg);
    visit("color_markings"_L1, p.colorMarkings);
    visit("chronic_conditions"_L1, p.chronicConditions);
    visit("photo_url"_L1, p.photoUrl);
};

constexpr auto ownerFields = [](auto &visit, auto &o) {
    visit("id"_L1, o.id);
    visit("name"_L1, o.name);
    visit("phone"_L1, o.phone);
    visit("phone2"_L1, o.phone2);
    visit("email"_L1, o.email);
    visit("dni"_L1, o.dni);
    visit("address"_L1, o.address);
    visit("city"_L1, o.city);
    visit("notes"_L1, o.notes);
    // Nests whole animals, and each of them has its own owner_id and owner_name. The nesting ends
    // there, since a patient refers to its owner by id and name and holds no VetOwner.
    visit("pets"_L1, o.pets);
    visit("total_visits"_L1, o.totalVisits);
};

constexpr auto clinicalFields = [](auto &visit, auto &e) {
    visit("id"_L1, e.id);
    visit("reason"_L1, e.reason);
    visit("examination"_L1, e.examination);
    visit("diagnosis"_L1, e.diagnosis);
    visit("treatment"_L1, e.treatment);
    visit("prescription"_L1, e.prescription);
    visit("temperature"_L1, e.temperature);
    visit("patient_id"_L1, e.patientId);
    visit("worker_id"_L1, e.workerId);
    visit("worker_name"_L1, e.workerName);
    visit("visit_date"_L1, e.visitDate);
    visit("weight_kg"_L1, e.weightKg);
    // The next visit is two independent optionals, so the record can hold a date without a reason,
    // or a reason without a date.
    visit("next_visit_date"_L1, e.nextVisitDate);
    visit("next_visit_reason"_L1, e.nextVisitReason);
};

constexpr auto vaccinationFields = [](auto &visit, auto &v) {
    visit("id"_L1, v.id);
    visit("notes"_L1, v.notes);
    visit("patient_id"_L1, v.patientId);
    visit("vaccine_name"_L1, v.vaccineName);
    visit("vaccine_brand"_L1, v.vaccineBrand);
    visit("batch_number"_L1, v.batchNumber);
    visit("administration_date"_L1, v.administrationDate);
    visit("next_dose_date"_L1, v.nextDoseDate);
    visit("worker_id"_L1, v.workerId);
    visit("worker_name"_L1, v.workerName);
};

constexpr auto dewormingFields = [](auto &visit, auto &d) {
    visit("id"_L1, d.id);
    visit("notes"_L1, d.notes);
    visit("patient_id"_L1, d.patientId);
    visit("product_name"_L1, d.productName);
    visit("product_type"_L1, d.productType);
    visit("administration_date"_L1, d.administrationDate);
    visit("next_dose_date"_L1, d.nextDoseDate);
    // Dewormings have a weight and no worker, vaccinations the reverse, so code shared by the two
    // can count only on the id, notes, patient_id and the two dates.
    visit("weight_kg"_L1, d.weightKg);
};

constexpr auto statsFields = [](auto &visit, auto &s) {
    // The dashboard has no id and no required member: every count is an optional of its own, so
    // one may be missing while the others hold values.
    visit("total_patients"_L1, s.totalPatients);
    visit("total_owners"_L1, s.totalOwners);
    visit("appointments_today"_L1, s.appointmentsToday);
    visit("appointments_week"_L1, s.appointmentsWeek);
    visit("active_workers"_L1, s.activeWorkers);
    visit("vaccines_due_30d"_L1, s.vaccinesDue30d);
    visit("emergencies_week"_L1, s.emergenciesWeek);
};

} // namespace

Decoded<VetAppointment> VetAppointment::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetAppointment>(value, appointmentFields);
}

QJsonObject VetAppointment::toJson() const
{
    return modulejson::encode(*this, appointmentFields);
}

Decoded<VetWorker> VetWorker::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetWorker>(value, workerFields);
}

QJsonObject VetWorker::toJson() const
{
    return modulejson::encode(*this, workerFields);
}

Decoded<VetService> VetService::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetService>(value, serviceFields);
}

QJsonObject VetService::toJson() const
{
    return modulejson::encode(*this, serviceFields);
}

Decoded<VetBreed> VetBreed::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetBreed>(value, breedFields);
}

QJsonObject VetBreed::toJson() const
{
    return modulejson::encode(*this, breedFields);
}

Decoded<VetSpecies> VetSpecies::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetSpecies>(value, speciesFields);
}

QJsonObject VetSpecies::toJson() const
{
    return modulejson::encode(*this, speciesFields);
}

Decoded<VetPatient> VetPatient::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetPatient>(value, patientFields);
}

QJsonObject VetPatient::toJson() const
{
    return modulejson::encode(*this, patientFields);
}

Decoded<VetOwner> VetOwner::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetOwner>(value, ownerFields);
}

QJsonObject VetOwner::toJson() const
{
    return modulejson::encode(*this, ownerFields);
}

Decoded<VetClinicalEntry> VetClinicalEntry::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetClinicalEntry>(value, clinicalFields);
}

QJsonObject VetClinicalEntry::toJson() const
{
    return modulejson::encode(*this, clinicalFields);
}

Decoded<VetVaccination> VetVaccination::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetVaccination>(value, vaccinationFields);
}

QJsonObject VetVaccination::toJson() const
{
    return modulejson::encode(*this, vaccinationFields);
}

Decoded<VetDeworming> VetDeworming::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetDeworming>(value, dewormingFields);
}

QJsonObject VetDeworming::toJson() const
{
    return modulejson::encode(*this, dewormingFields);
}

Decoded<VetStats> VetStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<VetStats>(value, statsFields);
}

QJsonObject VetStats::toJson() const
{
    return modulejson::encode(*this, statsFields);
}
