// The business modules' records (restaurant, salon, dental, veterinary and
// FAQ): any input reads or fails cleanly, only an object reads as a record,
// a record reads back from what it writes, and a reply envelope holding a
// list of them reads or fails as a whole.
#include "FuzzInput.h"

#include "api/APIResponse.h"
#include "modules/DentalRecords.h"
#include "modules/FAQRecords.h"
#include "modules/RestaurantRecords.h"
#include "modules/SalonRecords.h"
#include "modules/VetRecords.h"

#include <vector>

namespace {

// The points in time a record holds: only those of four-digit years read back.
using Instants = std::vector<const std::optional<QDateTime> *>;

// Reads the value as T, writes the record out and reads it again, aborting if the second read
// fails or differs from the first. A value that doesn't read as T is a normal outcome and ends the
// check. The optional callback lists the record's instants. T is named explicitly at each call,
// which lets a captureless lambda convert to this function pointer.
template <typename T>
void check(const QJsonValue &value, Instants (*instants)(const T &) = nullptr)
{
    const auto record = T::fromJson(value);
    if (!record)
        return;
    // Placed before the instant filter, so it also holds for records whose dates rule out the
    // round trip.
    FUZZ_CHECK(value.isObject());
    if (instants) {
        // The pointers refer to members of the record itself, so it must outlive this loop. An
        // unset instant is passed over, while one outside years 1000 to 9000 in UTC, say 12000,
        // skips the comparison for the whole record.
        for (const std::optional<QDateTime> *instant : instants(*record)) {
            if (*instant && !writableInstant(**instant))
                return;
        }
    }
    const auto again = T::fromJson(record->toJson());
    FUZZ_CHECK(again && *again == *record);
}

// Checks that no list element is dropped silently: three elements under "data" with one unreadable
// must fail the reply, since a list of two would abort here.
template <typename T>
void checkList(const QJsonValue &value)
{
    const auto reply = APIResponse<QList<T>>::fromJson(value);
    if (!reply || !reply->data)
        return;
    // A "data" member that is missing or no array gives an empty array here, so a list decoded
    // from it must be empty too.
    const QJsonArray items = value.toObject().value(QLatin1StringView("data")).toArray();
    FUZZ_CHECK(items.size() == reply->data->size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each value is tried as every type below, whatever it looks like. A type whose record holds
    // an instant that may not read back needs the callback, or an odd year would count as a
    // failure.
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        check<RestaurantReservation>(v, [](const RestaurantReservation &r) { return Instants{&r.createdAt}; });
        check<RestaurantTable>(v);
        check<RestaurantZone>(v);
        check<FloorMapZone>(v);
        check<RestaurantStats>(v);
        check<AvailabilitySlot>(v);
        check<RestaurantClient>(v);
        check<RestaurantMenuCategory>(v);
        check<RestaurantMenuItem>(v);
        check<SalonAppointment>(v);
        check<SalonService>(v);
        check<SalonServiceCategory>(v);
        check<SalonWorker>(v);
        check<SalonClient>(v, [](const SalonClient &c) { return Instants{&c.lastVisit}; });
        check<SalonStats>(v);
        check<DentalAppointment>(v);
        check<DentalTreatment>(v);
        check<DentalTreatmentCategory>(v);
        check<DentalPatient>(v, [](const DentalPatient &p) { return Instants{&p.lastVisit}; });
        check<OdontogramEntry>(v, [](const OdontogramEntry &e) { return Instants{&e.recordedAt}; });
        check<DentalTreatmentPlan>(v, [](const DentalTreatmentPlan &p) { return Instants{&p.createdAt}; });
        check<DentalClinicalEntry>(v, [](const DentalClinicalEntry &e) { return Instants{&e.createdAt}; });
        check<DentalStats>(v);
        check<VetAppointment>(v);
        check<VetWorker>(v);
        check<VetService>(v);
        check<VetSpecies>(v);
        check<VetOwner>(v);
        check<VetPatient>(v);
        check<VetClinicalEntry>(v);
        check<VetVaccination>(v);
        check<VetDeworming>(v);
        check<VetStats>(v);
        check<FAQCompany>(v);
        check<FAQCategory>(v);
        check<FAQArticle>(v);
        checkList<RestaurantReservation>(v);
        checkList<FloorMapZone>(v);
        checkList<SalonAppointment>(v);
        checkList<OdontogramEntry>(v);
        checkList<VetOwner>(v);
        checkList<FAQArticle>(v);
    });
    return 0;
}
