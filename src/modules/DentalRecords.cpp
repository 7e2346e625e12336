/*
 * Turns the dental back office's records into JSON and back. Each record has one field list, a
 * generic lambda that hands keys and members to a visitor; `fromJson` runs it through
 * `modulejson::decode` and `toJson` runs the same list through `modulejson::encode`, so both
 * directions share their keys. The member's type picks the visitor's overload, and with it whether
 * a key may be absent: a plain number or text must be there, an optional one may be missing or
 * null. A new member needs a line in its list too, or it is neither read nor written.
 */
#include "modules/DentalRecords.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each record's keys in the order it reads and writes them.

constexpr auto appointmentFields = [](auto &visit, auto &a) {
    // The order decides which fault is reported: the reader keeps its first error and skips the
    // later keys. With both `id` and `date` missing, the error names `id`.
    visit("id"_L1, a.id);
    visit("date"_L1, a.date);
    // The enum travels as its word from the status table, where `inProgress` is "in_progress" and
    // `noShow` is "no_show".
    visit("status"_L1, a.status);
    visit("urgency"_L1, a.urgency);
    visit("price"_L1, a.price);
    visit("notes"_L1, a.notes);
    visit("patient_id"_L1, a.patientId);
    visit("patient_name"_L1, a.patientName);
    visit("patient_phone"_L1, a.patientPhone);
    visit("worker_id"_L1, a.workerId);
    visit("worker_name"_L1, a.workerName);
    visit("treatment_id"_L1, a.treatmentId);
    visit("treatment_name"_L1, a.treatmentName);
    // Times and the date are plain texts here, so any string is accepted; `end_time` may also be
    // missing, `start_time` may not.
    visit("start_time"_L1, a.startTime);
    visit("end_time"_L1, a.endTime);
    visit("consultation_room"_L1, a.consultationRoom);
    visit("clinical_notes"_L1, a.clinicalNotes);
};

constexpr auto treatmentFields = [](auto &visit, auto &t) {
    visit("id"_L1, t.id);
    visit("code"_L1, t.code);
    visit("name"_L1, t.name);
    visit("description"_L1, t.description);
    visit("price"_L1, t.price);
    visit("category_id"_L1, t.categoryId);
    visit("duration_minutes"_L1, t.durationMinutes);
    // The three members from here on are optional integers, so they pass through the whole-number
    // overload, not a boolean one.
    visit("requires_xray"_L1, t.requiresXray);
    visit("requires_anesthesia"_L1, t.requiresAnesthesia);
    visit("tooth_specific"_L1, t.toothSpecific);
};

// Has a namesake in FAQRecords.cpp with other keys; the unnamed namespaces keep the two apart as
// long as the files are separate translation units.
constexpr auto categoryFields = [](auto &visit, auto &c) {
    visit("id"_L1, c.id);
    visit("name"_L1, c.name);
    visit("description"_L1, c.description);
    visit("icon"_L1, c.icon);
    visit("color"_L1, c.color);
};

constexpr auto patientFields = [](auto &visit, auto &p) {
    visit("id"_L1, p.id);
    visit("name"_L1, p.name);
    visit("phone"_L1, p.phone);
    visit("email"_L1, p.email);
    visit("gender"_L1, p.gender);
    // Read as one text each: a JSON array under `allergies` or `medications` fails with a
    // wrong-kind error.
    visit("allergies"_L1, p.allergies);
    visit("medications"_L1, p.medications);
    visit("dni_nif"_L1, p.dniNif);
    visit("birth_date"_L1, p.birthDate);
    visit("insurance_company"_L1, p.insuranceCompany);
    visit("insurance_number"_L1, p.insuranceNumber);
    visit("medical_notes"_L1, p.medicalNotes);
    visit("total_visits"_L1, p.totalVisits);
    visit("total_spent"_L1, p.totalSpent);
    // The one key here that must parse as a backend date when present; `birth_date` is kept as the
    // text it came in.
    visit("last_visit"_L1, p.lastVisit);
};

constexpr auto odontogramFields = [](auto &visit, auto &e) {
    visit("id"_L1, e.id);
    visit("notes"_L1, e.notes);
    visit("color"_L1, e.color);
    // A required whole number, while the clinical history's `tooth_number` may be missing.
    visit("tooth_number"_L1, e.toothNumber);
    visit("tooth_face"_L1, e.toothFace);
    visit("condition_code"_L1, e.conditionCode);
    visit("treatment_id"_L1, e.treatmentId);
    visit("recorded_at"_L1, e.recordedAt);
};

constexpr auto planFields = [](auto &visit, auto &p) {
    visit("id"_L1, p.id);
    visit("title"_L1, p.title);
    visit("description"_L1, p.description);
    // A plain required text, so any word decodes; an appointment's status is held to its table.
    visit("status"_L1, p.status);
    visit("patient_id"_L1, p.patientId);
    visit("worker_id"_L1, p.workerId);
    visit("worker_name"_L1, p.workerName);
    visit("total_estimated"_L1, p.totalEstimated);
    visit("discount_pct"_L1, p.discountPct);
    visit("valid_until"_L1, p.validUntil);
    visit("created_at"_L1, p.createdAt);
};

constexpr auto clinicalFields = [](auto &visit, auto &e) {
    visit("id"_L1, e.id);
    visit("description"_L1, e.description);
    visit("diagnosis"_L1, e.diagnosis);
    visit("patient_id"_L1, e.patientId);
    visit("worker_id"_L1, e.workerId);
    visit("worker_name"_L1, e.workerName);
    visit("treatment_id"_L1, e.treatmentId);
    visit("treatment_name"_L1, e.treatmentName);
    visit("tooth_number"_L1, e.toothNumber);
    visit("procedure_notes"_L1, e.procedureNotes);
    visit("created_at"_L1, e.createdAt);
};

// Reads the same as `revenueStatsFields`, but the record's member picks the overload: an integer
// total here, a double there.
constexpr auto appointmentStatsFields = [](auto &visit, auto &s) { visit("total"_L1, s.total); };

constexpr auto revenueStatsFields = [](auto &visit, auto &s) { visit("total"_L1, s.total); };

constexpr auto patientStatsFields = [](auto &visit, auto &s) {
    // `new` is a C++ keyword, so the member cannot share the key's name.
    visit("new"_L1, s.newPatients);
    visit("total"_L1, s.total);
};

constexpr auto statsFields = [](auto &visit, auto &s) {
    // Each member is itself an optional record with its own field list, so these three keys hold
    // nested objects.
    visit("appointments"_L1, s.appointments);
    visit("revenue"_L1, s.revenue);
    visit("patients"_L1, s.patients);
};

} // namespace

// The type has to be named for `decode`, as there is no record yet to deduce it from; the result
// holds the record or the error.
Decoded<DentalAppointment> DentalAppointment::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalAppointment>(value, appointmentFields);
}

// `*this` is const here, and the list's `auto &a` deduces that, so one lambda serves both filling
// a record and reading from it.
QJsonObject DentalAppointment::toJson() const
{
    return modulejson::encode(*this, appointmentFields);
}

Decoded<DentalTreatment> DentalTreatment::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalTreatment>(value, treatmentFields);
}

QJsonObject DentalTreatment::toJson() const
{
    return modulejson::encode(*this, treatmentFields);
}

Decoded<DentalTreatmentCategory> DentalTreatmentCategory::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalTreatmentCategory>(value, categoryFields);
}

QJsonObject DentalTreatmentCategory::toJson() const
{
    return modulejson::encode(*this, categoryFields);
}

Decoded<DentalPatient> DentalPatient::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalPatient>(value, patientFields);
}

QJsonObject DentalPatient::toJson() const
{
    return modulejson::encode(*this, patientFields);
}

Decoded<OdontogramEntry> OdontogramEntry::fromJson(const QJsonValue &value)
{
    return modulejson::decode<OdontogramEntry>(value, odontogramFields);
}

QJsonObject OdontogramEntry::toJson() const
{
    return modulejson::encode(*this, odontogramFields);
}

Decoded<DentalTreatmentPlan> DentalTreatmentPlan::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalTreatmentPlan>(value, planFields);
}

QJsonObject DentalTreatmentPlan::toJson() const
{
    return modulejson::encode(*this, planFields);
}

Decoded<DentalClinicalEntry> DentalClinicalEntry::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalClinicalEntry>(value, clinicalFields);
}

QJsonObject DentalClinicalEntry::toJson() const
{
    return modulejson::encode(*this, clinicalFields);
}

Decoded<DentalAppointmentStats> DentalAppointmentStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalAppointmentStats>(value, appointmentStatsFields);
}

QJsonObject DentalAppointmentStats::toJson() const
{
    return modulejson::encode(*this, appointmentStatsFields);
}

Decoded<DentalRevenueStats> DentalRevenueStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalRevenueStats>(value, revenueStatsFields);
}

QJsonObject DentalRevenueStats::toJson() const
{
    return modulejson::encode(*this, revenueStatsFields);
}

Decoded<DentalPatientStats> DentalPatientStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalPatientStats>(value, patientStatsFields);
}

QJsonObject DentalPatientStats::toJson() const
{
    return modulejson::encode(*this, patientStatsFields);
}

Decoded<DentalStats> DentalStats::fromJson(const QJsonValue &value)
{
    return modulejson::decode<DentalStats>(value, statsFields);
}

QJsonObject DentalStats::toJson() const
{
    return modulejson::encode(*this, statsFields);
}
