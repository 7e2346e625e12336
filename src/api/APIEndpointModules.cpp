/*
 * Turns a typed C++ call into an APIEndpoint value that pairs one Case with a list of Arg entries
 * in the order of the function's parameters. Nothing is sent here and no shared state is touched,
 * so the calls are independent and need no particular order. The list carries positions but no
 * parameter names, so moving or adding a parameter must be matched wherever the arguments of that
 * Case are read. Functions without parameters pass an empty list, and strings are taken by value
 * so that they can be moved on.
 */
#include "api/APIEndpoint.h"

#include <utility>

// The business modules' endpoints: restaurant, salon, dental and veterinary
// agendas and the FAQ.

APIEndpoint APIEndpoint::restaurantReservations(QString date)
{
    // The date goes in exactly as the caller wrote it; its format is not checked or converted
    // here, and an empty string still fills the slot.
    return APIEndpoint(Case::restaurantReservations, {Arg{std::move(date)}});
}

APIEndpoint APIEndpoint::restaurantReservation(qint64 id)
{
    return APIEndpoint(Case::restaurantReservation, {Arg{id}});
}

// Takes no argument, so the fields of the new reservation are not part of the returned value.
APIEndpoint APIEndpoint::restaurantReservationCreate()
{
    return APIEndpoint(Case::restaurantReservationCreate, {});
}

APIEndpoint APIEndpoint::restaurantReservationUpdate(qint64 id)
{
    return APIEndpoint(Case::restaurantReservationUpdate, {Arg{id}});
}

// Holds the id but not the new status. Update, status and cancel take the same single id, so the
// Case alone tells their results apart.
APIEndpoint APIEndpoint::restaurantReservationStatus(qint64 id)
{
    return APIEndpoint(Case::restaurantReservationStatus, {Arg{id}});
}

APIEndpoint APIEndpoint::restaurantReservationCancel(qint64 id)
{
    return APIEndpoint(Case::restaurantReservationCancel, {Arg{id}});
}

// Three slots: date, party size, shift. The first and last are both strings, so swapping them at a
// call site still compiles and shows up only in the resulting request.
APIEndpoint APIEndpoint::restaurantAvailability(QString date, qint64 partySize, QString shift)
{
    return APIEndpoint(Case::restaurantAvailability, {Arg{std::move(date)}, Arg{partySize}, Arg{std::move(shift)}});
}

APIEndpoint APIEndpoint::restaurantTableStatus(qint64 id)
{
    return APIEndpoint(Case::restaurantTableStatus, {Arg{id}});
}

APIEndpoint APIEndpoint::restaurantClientSearch(QString query)
{
    return APIEndpoint(Case::restaurantClientSearch, {Arg{std::move(query)}});
}

APIEndpoint APIEndpoint::restaurantMenuItems(std::optional<qint64> categoryId)
{
    // The optional goes through optionalArg instead of Arg so that a missing category can be told
    // from a real id such as 0. An entry is passed in both cases, which keeps the position
    // occupied.
    return APIEndpoint(Case::restaurantMenuItems, {optionalArg(std::move(categoryId))});
}

APIEndpoint APIEndpoint::restaurantZones()
{
    return APIEndpoint(Case::restaurantZones, {});
}

APIEndpoint APIEndpoint::restaurantTables()
{
    return APIEndpoint(Case::restaurantTables, {});
}

APIEndpoint APIEndpoint::restaurantFloorMap()
{
    return APIEndpoint(Case::restaurantFloorMap, {});
}

APIEndpoint APIEndpoint::restaurantClients()
{
    return APIEndpoint(Case::restaurantClients, {});
}

APIEndpoint APIEndpoint::restaurantClientCreate()
{
    return APIEndpoint(Case::restaurantClientCreate, {});
}

APIEndpoint APIEndpoint::restaurantStats()
{
    return APIEndpoint(Case::restaurantStats, {});
}

APIEndpoint APIEndpoint::restaurantSettings()
{
    return APIEndpoint(Case::restaurantSettings, {});
}

APIEndpoint APIEndpoint::restaurantMenuCategories()
{
    return APIEndpoint(Case::restaurantMenuCategories, {});
}

APIEndpoint APIEndpoint::salonAppointments(QString date)
{
    // Same shape as the restaurant's reservations by date: one string slot, passed on as it came.
    return APIEndpoint(Case::salonAppointments, {Arg{std::move(date)}});
}

APIEndpoint APIEndpoint::salonAppointment(qint64 id)
{
    return APIEndpoint(Case::salonAppointment, {Arg{id}});
}

APIEndpoint APIEndpoint::salonAppointmentCreate()
{
    return APIEndpoint(Case::salonAppointmentCreate, {});
}

// As with reservations, the status to set is not in the value; only the appointment's id is.
APIEndpoint APIEndpoint::salonAppointmentStatus(qint64 id)
{
    return APIEndpoint(Case::salonAppointmentStatus, {Arg{id}});
}

APIEndpoint APIEndpoint::salonAppointmentCancel(qint64 id)
{
    return APIEndpoint(Case::salonAppointmentCancel, {Arg{id}});
}

// Worker and service ids are both qint64, so the compiler cannot catch a swap. A call with worker
// 7 and service 3 yields the entries 7, 3 and the date, in that order.
APIEndpoint APIEndpoint::salonAvailability(qint64 workerId, qint64 serviceId, QString date)
{
    return APIEndpoint(Case::salonAvailability, {Arg{workerId}, Arg{serviceId}, Arg{std::move(date)}});
}

APIEndpoint APIEndpoint::salonWorker(qint64 id)
{
    return APIEndpoint(Case::salonWorker, {Arg{id}});
}

APIEndpoint APIEndpoint::salonWorkers()
{
    return APIEndpoint(Case::salonWorkers, {});
}

APIEndpoint APIEndpoint::salonServices()
{
    return APIEndpoint(Case::salonServices, {});
}

APIEndpoint APIEndpoint::salonServiceCategories()
{
    return APIEndpoint(Case::salonServiceCategories, {});
}

APIEndpoint APIEndpoint::salonClients()
{
    return APIEndpoint(Case::salonClients, {});
}

// The search text is stored raw, with no trimming or percent-encoding at this point.
APIEndpoint APIEndpoint::salonClientSearch(QString query)
{
    return APIEndpoint(Case::salonClientSearch, {Arg{std::move(query)}});
}

APIEndpoint APIEndpoint::salonClientCreate()
{
    return APIEndpoint(Case::salonClientCreate, {});
}

APIEndpoint APIEndpoint::salonStats()
{
    return APIEndpoint(Case::salonStats, {});
}

APIEndpoint APIEndpoint::dentalAppointments(QString date)
{
    return APIEndpoint(Case::dentalAppointments, {Arg{std::move(date)}});
}

APIEndpoint APIEndpoint::dentalAppointment(qint64 id)
{
    return APIEndpoint(Case::dentalAppointment, {Arg{id}});
}

// Carries no patient, worker or time; two calls give equal content, since only the Case is set.
APIEndpoint APIEndpoint::dentalAppointmentCreate()
{
    return APIEndpoint(Case::dentalAppointmentCreate, {});
}

APIEndpoint APIEndpoint::dentalAppointmentStatus(qint64 id)
{
    return APIEndpoint(Case::dentalAppointmentStatus, {Arg{id}});
}

APIEndpoint APIEndpoint::dentalAppointmentCancel(qint64 id)
{
    return APIEndpoint(Case::dentalAppointmentCancel, {Arg{id}});
}

APIEndpoint APIEndpoint::dentalPatientSearch(QString query)
{
    return APIEndpoint(Case::dentalPatientSearch, {Arg{std::move(query)}});
}

APIEndpoint APIEndpoint::dentalPatient(qint64 id)
{
    return APIEndpoint(Case::dentalPatient, {Arg{id}});
}

APIEndpoint APIEndpoint::dentalPatients()
{
    return APIEndpoint(Case::dentalPatients, {});
}

APIEndpoint APIEndpoint::dentalPatientCreate()
{
    return APIEndpoint(Case::dentalPatientCreate, {});
}

// Keyed by the patient's id, not by an appointment's. Both are plain qint64 values, so passing the
// wrong kind compiles.
APIEndpoint APIEndpoint::dentalOdontogram(qint64 patientId)
{
    return APIEndpoint(Case::dentalOdontogram, {Arg{patientId}});
}

// Unlike the matching read above, this one holds no patient id, so the value alone does not say
// whose odontogram is meant.
APIEndpoint APIEndpoint::dentalOdontogramSave()
{
    return APIEndpoint(Case::dentalOdontogramSave, {});
}

APIEndpoint APIEndpoint::dentalTreatmentPlans(qint64 patientId)
{
    return APIEndpoint(Case::dentalTreatmentPlans, {Arg{patientId}});
}

// Also takes a patient id, like the treatment plans; the two differ only in their Case.
APIEndpoint APIEndpoint::dentalClinicalHistory(qint64 patientId)
{
    return APIEndpoint(Case::dentalClinicalHistory, {Arg{patientId}});
}

APIEndpoint APIEndpoint::dentalTreatments()
{
    return APIEndpoint(Case::dentalTreatments, {});
}

APIEndpoint APIEndpoint::dentalTreatmentCategories()
{
    return APIEndpoint(Case::dentalTreatmentCategories, {});
}

APIEndpoint APIEndpoint::dentalWorkers()
{
    return APIEndpoint(Case::dentalWorkers, {});
}

APIEndpoint APIEndpoint::dentalStats()
{
    return APIEndpoint(Case::dentalStats, {});
}

APIEndpoint APIEndpoint::vetAppointments(QString date)
{
    return APIEndpoint(Case::vetAppointments, {Arg{std::move(date)}});
}

APIEndpoint APIEndpoint::vetAppointmentStatus(qint64 id)
{
    return APIEndpoint(Case::vetAppointmentStatus, {Arg{id}});
}

// The value has no id slot, so it cannot show whether a new or an existing appointment is being
// saved. The other veterinary save functions share this shape.
APIEndpoint APIEndpoint::vetAppointmentSave()
{
    return APIEndpoint(Case::vetAppointmentSave, {});
}

APIEndpoint APIEndpoint::vetOwner(qint64 id)
{
    return APIEndpoint(Case::vetOwner, {Arg{id}});
}

APIEndpoint APIEndpoint::vetOwners()
{
    return APIEndpoint(Case::vetOwners, {});
}

APIEndpoint APIEndpoint::vetOwnerSave()
{
    return APIEndpoint(Case::vetOwnerSave, {});
}

APIEndpoint APIEndpoint::vetPatient(qint64 id)
{
    return APIEndpoint(Case::vetPatient, {Arg{id}});
}

APIEndpoint APIEndpoint::vetPatients()
{
    return APIEndpoint(Case::vetPatients, {});
}

APIEndpoint APIEndpoint::vetPatientSave()
{
    return APIEndpoint(Case::vetPatientSave, {});
}

// Reads of history, vaccinations and dewormings are all keyed by the patient's id, while their
// save counterparts take nothing.
APIEndpoint APIEndpoint::vetClinicalHistory(qint64 patientId)
{
    return APIEndpoint(Case::vetClinicalHistory, {Arg{patientId}});
}

APIEndpoint APIEndpoint::vetClinicalHistorySave()
{
    return APIEndpoint(Case::vetClinicalHistorySave, {});
}

APIEndpoint APIEndpoint::vetVaccinations(qint64 patientId)
{
    return APIEndpoint(Case::vetVaccinations, {Arg{patientId}});
}

APIEndpoint APIEndpoint::vetVaccinationSave()
{
    return APIEndpoint(Case::vetVaccinationSave, {});
}

APIEndpoint APIEndpoint::vetDewormings(qint64 patientId)
{
    return APIEndpoint(Case::vetDewormings, {Arg{patientId}});
}

APIEndpoint APIEndpoint::vetDewormingSave()
{
    return APIEndpoint(Case::vetDewormingSave, {});
}

APIEndpoint APIEndpoint::vetWorkers()
{
    return APIEndpoint(Case::vetWorkers, {});
}

APIEndpoint APIEndpoint::vetServices()
{
    return APIEndpoint(Case::vetServices, {});
}

APIEndpoint APIEndpoint::vetSpecies()
{
    return APIEndpoint(Case::vetSpecies, {});
}

APIEndpoint APIEndpoint::vetStats()
{
    return APIEndpoint(Case::vetStats, {});
}

APIEndpoint APIEndpoint::faqCompanies()
{
    return APIEndpoint(Case::faqCompanies, {});
}

// The company is a required string here, in contrast to the search below, where it may be absent.
// An empty string is still passed as an argument.
APIEndpoint APIEndpoint::faqCategories(QString company)
{
    return APIEndpoint(Case::faqCategories, {Arg{std::move(company)}});
}

APIEndpoint APIEndpoint::faqArticles(QString company)
{
    return APIEndpoint(Case::faqArticles, {Arg{std::move(company)}});
}

APIEndpoint APIEndpoint::faqArticle(qint64 id)
{
    return APIEndpoint(Case::faqArticle, {Arg{id}});
}

APIEndpoint APIEndpoint::faqSearch(QString query, std::optional<QString> company)
{
    // The query is always the first entry and the company the second. With no company the second
    // entry is still passed, made by optionalArg from the empty optional, so the query's position
    // never depends on the filter.
    return APIEndpoint(Case::faqSearch, {Arg{std::move(query)}, optionalArg(std::move(company))});
}

// Neither the article nor the vote is in the value, because no argument is taken.
APIEndpoint APIEndpoint::faqVote()
{
    return APIEndpoint(Case::faqVote, {});
}
