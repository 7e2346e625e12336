/*
 * Checks that the records of the restaurant, salon, dental, vet and FAQ modules decode strictly
 * from JSON and write the same data back. Each table row names a case, a decoder, an input and
 * either the expected output or the start of the expected error. The check function runs a row
 * through written, which decodes the input, encodes the record and decodes that once more, so one
 * row covers both directions. A last test reads members directly, because two keys swapped in both
 * directions would still pass the tables.
 */
#include "model/BackendDate.h"
#include "modules/DentalRecords.h"
#include "modules/FAQRecords.h"
#include "modules/RestaurantRecords.h"
#include "modules/SalonRecords.h"
#include "modules/VetRecords.h"

#include "TextPrinting.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// Puts the text in brackets and takes the one element out again, because the root of a
// QJsonDocument is an array or an object. Any JSON value can then be an input, a bare null or
// number included.
QJsonValue parsed(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + json + ']', &error);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and so compile only in
    // functions returning void.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    // After a syntax error the document holds no array, so at(0) gives an undefined value and the
    // caller carries on with that, the failure already being recorded.
    return doc.array().at(0);
}

// Gives objects one comparable form. QJsonObject keeps its keys sorted and the compact format adds
// no blanks, so two objects with the same content give the same text whatever the layout of their
// literals.
std::string text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Decodes, writes the record back, and checks that what it wrote reads as
// the same record: the object written, or why the input did not decode.
template <typename T>
Decoded<QJsonObject> written(const QJsonValue &value)
{
    const auto record = T::fromJson(value);
    // The error is wrapped anew because the success type changes from T to QJsonObject. Path and
    // kind pass through untouched, which check relies on when it matches the description.
    if (!record)
        return std::unexpected(record.error());
    const QJsonObject object = record->toJson();
    // The second decoding starts from the object just written and not from the input, so a member
    // that is read but not written, or written under another key, shows up as a difference from
    // the first record.
    const auto again = T::fromJson(object);
    // again is tested before it is dereferenced, since reading the value of a failed result is
    // undefined. A mismatch is only recorded, and the object is still returned for the row's own
    // comparison.
    EXPECT_TRUE(again && *again == *record) << "written form does not read back: " << text(object);
    return object;
}

// One line of a table. The texts are borrowed pointers, so whatever they point to must live until
// check returns; string literals do, and a text built at run time needs a named variable in the
// calling test.
struct Row {
    const char *what;
    // A plain function pointer fits because each instantiation of written has the same signature
    // whatever its T. That lets rows for unrelated record types share one table.
    Decoded<QJsonObject> (*decode)(const QJsonValue &);
    const char *input;
    // The object written back, or nothing when the input must fail...
    const char *output;
    // ...with an error that begins so (the key path, then the kind).
    const char *failure = "";
};

// Runs the rows in order. A row that decodes when it should fail, or fails when it should decode,
// ends the table there, because ASSERT returns from this function. A wrong output or a wrong error
// text is recorded and the next row still runs.
void check(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        // All rows fail on the same few source lines, so the trace adds the row's name to each
        // failure message.
        SCOPED_TRACE(row.what);
        const auto result = row.decode(parsed(row.input));
        // A null output is what marks a row as one that must fail; failure is not looked at for
        // the other rows.
        if (row.output) {
            ASSERT_TRUE(result) << result.error().description().toStdString();
            // The expected text is parsed and printed again too, so line breaks and key order in
            // the literals do not count. Element order in arrays does.
            EXPECT_EQ(text(*result), text(parsed(row.output).toObject()));
        } else {
            ASSERT_FALSE(result) << text(*result);
            const QString description = result.error().description();
            // Only the beginning has to match, so a row can be as exact as it needs. "is_vip"
            // checks the path alone, and "status: valor desconocido" also accepts a description
            // that goes on to quote the word. The literals hold accented letters, hence fromUtf8.
            EXPECT_TRUE(description.startsWith(QString::fromUtf8(row.failure))) << description.toStdString();
        }
    }
}

// What the backend's date rule gives for text it cannot read.
constexpr const char *kEpoch = "1970-01-01T00:00:00.000+0000";

} // namespace

// Covers the ten restaurant records. Several rows use "d" and "t" as date and start time, which
// works because the reservation keeps both as plain text and does not parse them.
TEST(RestaurantRecords, DecodeWriteBackAndRoundTrip)
{
    // date, start_time, party_size and status are required. With party_size missing and the status
    // "later" in the same input, the error names status, so status is read before party_size.
    // high_chair is an integer flag and refuses true. A party of 4.0 is written back as 4, while
    // 4.5 fails.
    const auto reservation = &written<RestaurantReservation>;
    // table_number is text even when it looks like a number, so 12 without quotes fails. Positions
    // may have fractions: 60.5 stays as it is, and 120 comes back as 120 although the member is a
    // floating-point number.
    const auto table = &written<RestaurantTable>;
    // is_outdoor is an integer flag here as well, and it comes back as 1 and not as true.
    const auto zone = &written<RestaurantZone>;
    // The tables list is required but may be empty. Its elements obey all the rules of
    // RestaurantTable, so an unknown key such as x is dropped inside them too, and one bad element
    // fails the zone with a path such as tables[1].table_number.
    const auto floorZone = &written<FloorMapZone>;
    // No member is required, so an empty object decodes and writes back empty. Revenue accepts
    // 12.75, but the client count must be whole and refuses 12.5.
    const auto stats = &written<RestaurantStats>;
    // The tables list is optional and keeps absent apart from empty, each being written back as it
    // came. available_tables is not compared with the list: 3 is accepted next to two entries.
    const auto slot = &written<AvailabilitySlot>;
    // This shape differs from RestaurantTable: its keys are table_id and capacity, where the full
    // table has id and max_capacity.
    const auto offered = &written<AvailableTable>;
    // is_vip must be an integer, so true fails the client. dietary_restrictions is a single text,
    // unlike the allergens of a menu item, which are a list.
    const auto client = &written<RestaurantClient>;
    // id and name are enough. The id must be a JSON number, since "1" is not converted.
    const auto category = &written<RestaurantMenuCategory>;
    // A null allergens list reads as absent and disappears from the output, while an empty one is
    // kept. An element that is null or not text fails the whole item, with its index in the path,
    // as in allergens[1].
    const auto item = &written<RestaurantMenuItem>;
    // An unreadable created_at does not fail the reservation: "ayer" becomes the epoch and is
    // written back in the full form with milliseconds and offset. The text is joined here because
    // a raw literal cannot take in kEpoch, and it is a named variable so that the c_str() pointer
    // in the table stays valid during check.
    const std::string epochReservation = std::string(R"({"id":7,"date":"2025-03-01","start_time":"21:00",)")
        + R"("party_size":4,"status":"confirmed","created_at":")" + kEpoch + R"("})";
    // The error texts keep two cases apart: "falta la clave" for a required key that is absent and
    // "falta el valor" for one that is null. For an optional member both simply mean no value, and
    // nothing is written for it.
    check({
        {"the required members alone", reservation,
         R"({"id":7,"date":"2025-03-01","start_time":"21:00","party_size":4,"status":"confirmed"})",
         R"({"id":7,"date":"2025-03-01","start_time":"21:00","party_size":4,"status":"confirmed"})"},
        {"every member; unknown keys and nulls dropped", reservation,
         R"({"id":7,"client_id":3,"client_name":"Carmen Ruiz","client_phone":"+34 633 221 470","table_id":12,
             "table_number":"12","zone_name":"Terraza","date":"2025-03-01","start_time":"21:00","end_time":"23:00",
             "party_size":6,"status":"seated","shift":"dinner","special_requests":"Sin gluten","occasion":"Boda",
             "high_chair":1,"source":"web","created_at":"2025-02-20T09:15:00.000+0000","deposit":20,"notes":null})",
         R"({"id":7,"client_id":3,"client_name":"Carmen Ruiz","client_phone":"+34 633 221 470","table_id":12,
             "table_number":"12","zone_name":"Terraza","date":"2025-03-01","start_time":"21:00","end_time":"23:00",
             "party_size":6,"status":"seated","shift":"dinner","special_requests":"Sin gluten","occasion":"Boda",
             "high_chair":1,"source":"web","created_at":"2025-02-20T09:15:00.000+0000"})"},
        {"the table's number under another key is not read", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","table_name":"12"})",
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending"})"},
        {"no status", reservation, R"({"id":7,"date":"d","start_time":"t","party_size":2})", nullptr,
         "status: falta la clave"},
        {"a null status", reservation, R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":null})", nullptr,
         "status: falta el valor"},
        {"no date", reservation, R"({"id":7,"start_time":"t","party_size":2,"status":"pending"})", nullptr,
         "date: falta la clave"},
        {"a null start time", reservation, R"({"id":7,"date":"d","start_time":null,"party_size":2,"status":"pending"})",
         nullptr, "start_time: falta el valor"},
        {"no party size", reservation, R"({"id":7,"date":"d","start_time":"t","status":"pending"})", nullptr,
         "party_size: falta la clave"},
        {"the first failure in key order is the one reported", reservation,
         R"({"id":7,"date":"d","start_time":"t","status":"later"})", nullptr, "status: valor desconocido \"later\""},
        {"no_show is a status word", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"no_show"})",
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"no_show"})"},
        {"the case name is not a status word", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"noShow"})", nullptr,
         "status: valor desconocido \"noShow\""},
        {"words keep their case", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"Seated"})",
         nullptr, "status: valor desconocido"},
        {"words keep their blanks", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"seated "})", nullptr,
         "status: valor desconocido"},
        {"a status that is not text", reservation, R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":2})",
         nullptr, "status: se esperaba un texto y llegó un número"},
        {"an unknown shift fails the reservation", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","shift":"brunch"})", nullptr,
         "shift: valor desconocido"},
        {"a null shift is no shift", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","shift":null})",
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending"})"},
        {"a whole party written as a decimal number", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":4.0,"status":"pending"})",
         R"({"id":7,"date":"d","start_time":"t","party_size":4,"status":"pending"})"},
        {"a fractional party", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":4.5,"status":"pending"})",
         nullptr, "party_size: se esperaba un número entero"},
        {"a Boolean for an integer flag", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","high_chair":true})", nullptr,
         "high_chair: se esperaba un número entero y llegó un booleano"},
        {"a number for a text", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","client_name":5})", nullptr,
         "client_name: se esperaba un texto"},
        {"a date text no form reads is the epoch", reservation,
         R"({"id":7,"date":"2025-03-01","start_time":"21:00","party_size":4,"status":"confirmed","created_at":"ayer"})",
         epochReservation.c_str()},
        {"a date that is not text", reservation,
         R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"pending","created_at":1740000000})", nullptr,
         "created_at"},
        {"not an object", reservation, R"([])", nullptr, "se esperaba un objeto y llegó una lista"},

        {"a table's required members", table, R"({"id":1,"table_number":"A1","max_capacity":4,"status":"available"})",
         R"({"id":1,"table_number":"A1","max_capacity":4,"status":"available"})"},
        {"a whole position reads as a number", table,
         R"({"id":1,"table_number":"1","max_capacity":2,"status":"reserved","shape":"round","position_x":120,
             "position_y":60.5,"zone_id":2,"zone_name":"Terraza","min_capacity":1,"is_combinable":0})",
         R"({"id":1,"table_number":"1","max_capacity":2,"status":"reserved","shape":"round","position_x":120,
             "position_y":60.5,"zone_id":2,"zone_name":"Terraza","min_capacity":1,"is_combinable":0})"},
        {"a table without status", table, R"({"id":1,"table_number":"1","max_capacity":2})", nullptr,
         "status: falta la clave"},
        {"a table without most guests", table, R"({"id":1,"table_number":"1","status":"blocked"})", nullptr,
         "max_capacity: falta la clave"},
        {"a shape outside the table", table,
         R"({"id":1,"table_number":"1","max_capacity":2,"status":"cleaning","shape":"oval"})", nullptr,
         "shape: valor desconocido"},
        {"a table number given as a number", table,
         R"({"id":1,"table_number":12,"max_capacity":2,"status":"occupied"})",
         nullptr, "table_number: se esperaba un texto"},

        {"a zone", zone, R"({"id":2,"name":"Terraza","capacity":24,"is_outdoor":1,"sort_order":2,"description":"x"})",
         R"({"id":2,"name":"Terraza","capacity":24,"is_outdoor":1,"sort_order":2,"description":"x"})"},
        {"a floor-map zone without tables", floorZone, R"({"id":1,"name":"Salón"})", nullptr, "tables: falta la clave"},
        {"a floor-map zone with none", floorZone, R"({"id":1,"name":"Salón","tables":[]})",
         R"({"id":1,"name":"Salón","tables":[]})"},
        {"its tables are full tables", floorZone,
         R"({"id":1,"name":"Salón",
             "tables":[{"id":4,"table_number":"4","max_capacity":2,"status":"available","x":1}]})",
         R"({"id":1,"name":"Salón","tables":[{"id":4,"table_number":"4","max_capacity":2,"status":"available"}]})"},
        {"one bad table fails the zone", floorZone,
         R"({"id":1,"name":"Salón","tables":[{"id":4,"table_number":"4","max_capacity":2,"status":"available"},
                                              {"id":5,"max_capacity":2,"status":"available"}]})",
         nullptr, "tables[1].table_number: falta la clave"},
        {"a null table fails the zone", floorZone, R"({"id":1,"name":"Salón","tables":[null]})", nullptr, "tables[0]"},

        {"a slot without its tables", slot, R"({"time":"21:00","available_tables":3})",
         R"({"time":"21:00","available_tables":3})"},
        {"a slot with an empty list keeps it", slot, R"({"time":"21:00","available_tables":0,"tables":[]})",
         R"({"time":"21:00","available_tables":0,"tables":[]})"},
        {"the count need not match the list", slot,
         R"({"time":"21:00","available_tables":3,"tables":[{"table_id":1,"table_number":"1","capacity":2},
                                                          {"table_id":2,"table_number":"2","capacity":4}]})",
         R"({"time":"21:00","available_tables":3,"tables":[{"table_id":1,"table_number":"1","capacity":2},
                                                          {"table_id":2,"table_number":"2","capacity":4}]})"},
        {"an offered table without capacity", offered, R"({"table_id":1,"table_number":"1"})", nullptr,
         "capacity: falta la clave"},

        {"empty dashboard", stats, R"({})", R"({})"},
        {"a whole revenue", stats, R"({"revenue_month":1500,"revenue_today":12.75,"staff_count":9})",
         R"({"revenue_month":1500,"revenue_today":12.75,"staff_count":9})"},
        {"a fractional count", stats,
         R"({"total_clients":12.5})", nullptr, "total_clients: se esperaba un número entero"},

        {"an integer VIP flag", client,
         R"({"id":1,"name":"Lucía","is_vip":1,"total_spent":486.5,"loyalty_points":240})",
         R"({"id":1,"name":"Lucía","is_vip":1,"total_spent":486.5,"loyalty_points":240})"},
        {"a Boolean VIP flag", client, R"({"id":1,"name":"Lucía","is_vip":true})", nullptr, "is_vip"},
        {"dietary restrictions are one text", client, R"({"id":1,"name":"Lucía","dietary_restrictions":["gluten"]})",
         nullptr, "dietary_restrictions: se esperaba un texto y llegó una lista"},
        {"a client without a name", client, R"({"id":1,"phone":"600"})", nullptr, "name: falta la clave"},

        {"a category of id and name only", category,
         R"({"id":1,"name":"Entrantes"})", R"({"id":1,"name":"Entrantes"})"},
        {"an id given as text", category,
         R"({"id":"1","name":"Entrantes"})", nullptr, "id: se esperaba un número entero"},
        {"allergens in order, an unavailable item", item,
         R"({"id":1,"name":"Croquetas","allergens":["gluten","lácteos"],"available":0,"price":8.5})",
         R"({"id":1,"name":"Croquetas","allergens":["gluten","lácteos"],"available":0,"price":8.5})"},
        {"no allergens given", item, R"({"id":1,"name":"Pan","allergens":null})", R"({"id":1,"name":"Pan"})"},
        {"an empty allergen list stays", item, R"({"id":1,"name":"Agua","allergens":[]})",
         R"({"id":1,"name":"Agua","allergens":[]})"},
        {"a number among the allergens", item, R"({"id":1,"name":"Pan","allergens":["gluten",3]})", nullptr,
         "allergens[1]: se esperaba un texto y llegó un número"},
        {"a null among the allergens", item, R"({"id":1,"name":"Pan","allergens":[null]})", nullptr, "allergens[0]"},
        {"allergens as one text", item, R"({"id":1,"name":"Pan","allergens":"gluten"})", nullptr,
         "allergens: se esperaba una lista"},
    });
}

// Covers the six salon records. The status rows show that matching is exact: the JSON word
// in_progress is accepted, while the enumerator name inProgress and the capitals CANCELLED are
// not.
TEST(SalonRecords, DecodeWriteBackAndRoundTrip)
{
    // date, start_time and status are required; client, worker and service may be missing. The
    // unknown key room is dropped, so the output of the full row is one key shorter than its
    // input.
    const auto appointment = &written<SalonAppointment>;
    // Only the missing name is shown to fail a service. price and price_max take whole or
    // fractional numbers, and 28 comes back as 28 without a decimal part.
    const auto service = &written<SalonService>;
    // id and name are enough here too, and nothing is added to the output for members that were
    // not given.
    const auto category = &written<SalonServiceCategory>;
    // specialties is one text, so a list fails even when its elements are texts.
    const auto worker = &written<SalonWorker>;
    // last_visit goes through a date and comes back character for character when it arrives in the
    // form with milliseconds and a +0000 offset. total_spent may be fractional, but total_visits
    // must be whole, so 2.5 fails.
    const auto client = &written<SalonClient>;
    // Each group is optional, and an empty group is still a group: {"clients":{}} comes back as it
    // was and not as {}. A bad figure inside a group fails the whole dashboard, with a dotted path
    // such as revenue.total.
    const auto stats = &written<SalonStats>;
    // The rows expected to fail carry a fault in one member each, so the reported path does not
    // depend on the order in which members are read.
    check({
        {"in_progress reads and writes back", appointment,
         R"({"id":201,"date":"2025-03-04","start_time":"10:00","status":"in_progress"})",
         R"({"id":201,"date":"2025-03-04","start_time":"10:00","status":"in_progress"})"},
        {"every member of an appointment", appointment,
         R"({"id":201,"client_id":1,"client_name":"Sara","client_phone":"611","worker_id":1,"worker_name":"Nerea",
             "service_id":2,"service_name":"Tinte","date":"2025-03-04","start_time":"10:00","end_time":"11:00",
             "status":"no_show","price":42,"discount_pct":10,"notes":"n","source":"app","room":"2"})",
         R"({"id":201,"client_id":1,"client_name":"Sara","client_phone":"611","worker_id":1,"worker_name":"Nerea",
             "service_id":2,"service_name":"Tinte","date":"2025-03-04","start_time":"10:00","end_time":"11:00",
             "status":"no_show","price":42,"discount_pct":10,"notes":"n","source":"app"})"},
        {"no status", appointment, R"({"id":1,"date":"d","start_time":"t"})", nullptr, "status: falta la clave"},
        {"a null status", appointment, R"({"id":1,"date":"d","start_time":"t","status":null})", nullptr,
         "status: falta el valor"},
        {"a status outside the table", appointment, R"({"id":1,"date":"d","start_time":"t","status":"done"})", nullptr,
         "status: valor desconocido"},
        {"the case name inProgress", appointment, R"({"id":1,"date":"d","start_time":"t","status":"inProgress"})",
         nullptr, "status: valor desconocido"},
        {"the case name noShow", appointment, R"({"id":1,"date":"d","start_time":"t","status":"noShow"})", nullptr,
         "status: valor desconocido"},
        {"a status in capitals", appointment, R"({"id":1,"date":"d","start_time":"t","status":"CANCELLED"})", nullptr,
         "status: valor desconocido"},
        {"no date", appointment, R"({"id":1,"start_time":"t","status":"pending"})", nullptr, "date: falta la clave"},
        {"no start time", appointment, R"({"id":1,"date":"d","status":"pending"})", nullptr,
         "start_time: falta la clave"},
        {"an id given as text", appointment, R"({"id":"1","date":"d","start_time":"t","status":"arrived"})", nullptr,
         "id: se esperaba un número entero"},

        {"a service and its key table", service,
         R"({"id":1,"category_id":2,"name":"Corte","duration_minutes":45,"price":28,"price_max":35.5,"color":"#F48FB1",
             "bookable_online":1,"description":"d"})",
         R"({"id":1,"category_id":2,"name":"Corte","duration_minutes":45,"price":28,"price_max":35.5,"color":"#F48FB1",
             "bookable_online":1,"description":"d"})"},
        {"a service without a name", service, R"({"id":1,"price":28})", nullptr, "name: falta la clave"},
        {"a category of id and name only", category, R"({"id":1,"name":"Peluquería"})",
         R"({"id":1,"name":"Peluquería"})"},
        {"a worker without a name", worker, R"({"id":1,"role":"Estilista"})", nullptr, "name: falta la clave"},
        {"specialties are one text", worker, R"({"id":1,"name":"Nerea","specialties":["color"]})", nullptr,
         "specialties: se esperaba un texto"},
        {"a client and its last visit", client,
         R"({"id":1,"name":"Sara","total_visits":14,"total_spent":612.4,"loyalty_points":120,
             "last_visit":"2025-02-18T16:30:00.000+0000","preferred_worker_id":1,"notes":"n","email":"e","phone":"p"})",
         R"({"id":1,"name":"Sara","total_visits":14,"total_spent":612.4,"loyalty_points":120,
             "last_visit":"2025-02-18T16:30:00.000+0000","preferred_worker_id":1,"notes":"n","email":"e",
             "phone":"p"})"},
        {"a client without a name", client, R"({"id":1})", nullptr, "name: falta la clave"},
        {"a fractional visit count", client, R"({"id":1,"name":"Sara","total_visits":2.5})", nullptr,
         "total_visits: se esperaba un número entero"},

        {"an empty dashboard", stats, R"({})", R"({})"},
        {"an empty group is a group", stats, R"({"clients":{}})", R"({"clients":{}})"},
        {"every group", stats,
         R"({"appointments":{"total":5},"revenue":{"services":1240.5,"products":186,"total":1426.5},
             "clients":{"new":2,"total":3}})",
         R"({"appointments":{"total":5},"revenue":{"services":1240.5,"products":186,"total":1426.5},
             "clients":{"new":2,"total":3}})"},
        {"a bad figure fails the dashboard", stats, R"({"revenue":{"total":"1426.5"}})", nullptr,
         "revenue.total: se esperaba un número y llegó un texto"},
        {"a group that is not an object", stats, R"({"appointments":5})", nullptr, "appointments"},
    });
}

// Covers the seven dental records, where a key called status follows two different rules: a fixed
// set of words for appointments and any text for treatment plans.
TEST(DentalRecords, DecodeWriteBackAndRoundTrip)
{
    // "aceptado" is refused as a status because it is not among the appointment words. End time,
    // room and clinical notes are optional and are left out of the output when they were not
    // given.
    const auto appointment = &written<DentalAppointment>;
    // requires_xray is an integer flag and refuses true. code must be text, so a code that looks
    // like a number, such as 1.1, has to arrive in quotes.
    const auto treatment = &written<DentalTreatment>;
    // birth_date comes back as the bare day it arrived as, 1985-04-12, while last_visit uses the
    // full form with time and offset. allergies and medications are single texts, and a list in
    // place of allergies fails.
    const auto patient = &written<DentalPatient>;
    // tooth_number and condition_code are both required. The tooth must be a JSON number: 36
    // passes and "36" fails.
    const auto tooth = &written<OdontogramEntry>;
    // title and status are required, but the status is kept word for word, so "en curso, fase 2"
    // survives the round trip. Turning it into a set of words would make such plans fail to
    // decode.
    const auto plan = &written<DentalTreatmentPlan>;
    // The id alone is enough. tooth_number is optional here, unlike in OdontogramEntry, where a
    // missing tooth is an error.
    const auto entry = &written<DentalClinicalEntry>;
    // The third group is called patients. A clients group, as the salon has it, is an unknown key
    // here and is ignored without an error, which leaves an empty dashboard.
    const auto stats = &written<DentalStats>;
    check({
        {"an appointment without end, room or clinical notes", appointment,
         R"({"id":301,"date":"2025-03-04","start_time":"09:30","status":"no_show"})",
         R"({"id":301,"date":"2025-03-04","start_time":"09:30","status":"no_show"})"},
        {"every member of an appointment", appointment,
         R"({"id":301,"patient_id":1,"patient_name":"Andrés","patient_phone":"699","worker_id":1,"worker_name":"Marta",
             "treatment_id":3,"treatment_name":"Endodoncia","date":"2025-03-04","start_time":"09:30","end_time":"11:00",
             "status":"confirmed","urgency":"alta","consultation_room":"Gabinete 1","price":180,"notes":"n",
             "clinical_notes":"Pieza 36"})",
         R"({"id":301,"patient_id":1,"patient_name":"Andrés","patient_phone":"699","worker_id":1,"worker_name":"Marta",
             "treatment_id":3,"treatment_name":"Endodoncia","date":"2025-03-04","start_time":"09:30","end_time":"11:00",
             "status":"confirmed","urgency":"alta","consultation_room":"Gabinete 1","price":180,"notes":"n",
             "clinical_notes":"Pieza 36"})"},
        {"no status", appointment, R"({"id":1,"date":"d","start_time":"t"})", nullptr, "status: falta la clave"},
        {"a null status", appointment, R"({"id":1,"date":"d","start_time":"t","status":null})", nullptr,
         "status: falta el valor"},
        {"a status outside the table", appointment, R"({"id":1,"date":"d","start_time":"t","status":"aceptado"})",
         nullptr, "status: valor desconocido"},
        {"no date", appointment, R"({"id":1,"start_time":"t","status":"pending"})", nullptr, "date: falta la clave"},
        {"no start time", appointment, R"({"id":1,"date":"d","status":"pending"})", nullptr,
         "start_time: falta la clave"},

        {"an integer X-ray flag", treatment,
         R"({"id":3,"code":"END01","name":"Endodoncia","requires_xray":1,"price":180})",
         R"({"id":3,"code":"END01","name":"Endodoncia","requires_xray":1,"price":180})"},
        {"a Boolean X-ray flag", treatment, R"({"id":3,"name":"Endodoncia","requires_xray":true})", nullptr,
         "requires_xray: se esperaba un número entero y llegó un booleano"},
        {"a code given as a number", treatment, R"({"id":3,"code":1.1,"name":"Endodoncia"})", nullptr,
         "code: se esperaba un texto"},

        {"a patient's identity members", patient,
         R"({"id":1,"name":"Andrés","dni_nif":"12345678Z","birth_date":"1985-04-12","insurance_company":"Sanitas",
             "insurance_number":"S-1","medical_notes":"m","gender":"masculino","allergies":"Penicilina",
             "medications":"Ibuprofeno","total_visits":7,"total_spent":845,
             "last_visit":"2025-01-20T09:30:00.000+0000"})",
         R"({"id":1,"name":"Andrés","dni_nif":"12345678Z","birth_date":"1985-04-12","insurance_company":"Sanitas",
             "insurance_number":"S-1","medical_notes":"m","gender":"masculino","allergies":"Penicilina",
             "medications":"Ibuprofeno","total_visits":7,"total_spent":845,
             "last_visit":"2025-01-20T09:30:00.000+0000"})"},
        {"a patient without a name", patient, R"({"id":1,"phone":"699"})", nullptr, "name: falta la clave"},
        {"allergies are one text", patient, R"({"id":1,"name":"Andrés","allergies":["penicilina"]})", nullptr,
         "allergies: se esperaba un texto y llegó una lista"},
        {"a fractional visit count", patient, R"({"id":1,"name":"Andrés","total_visits":1.5})", nullptr,
         "total_visits: se esperaba un número entero"},

        {"an odontogram entry's required members alone", tooth,
         R"({"id":1,"tooth_number":36,"condition_code":"caries"})",
         R"({"id":1,"tooth_number":36,"condition_code":"caries"})"},
        {"an entry without its tooth", tooth, R"({"id":1,"condition_code":"caries"})", nullptr,
         "tooth_number: falta la clave"},
        {"a tooth given as text", tooth, R"({"id":1,"tooth_number":"36","condition_code":"caries"})", nullptr,
         "tooth_number: se esperaba un número entero"},
        {"an entry without its condition", tooth, R"({"id":1,"tooth_number":36})", nullptr,
         "condition_code: falta la clave"},

        {"a plan keeps its own status text", plan, R"({"id":1,"title":"Ortodoncia","status":"en curso, fase 2"})",
         R"({"id":1,"title":"Ortodoncia","status":"en curso, fase 2"})"},
        {"a plan without a title", plan, R"({"id":1,"status":"aceptado"})", nullptr, "title: falta la clave"},
        {"a plan without a status", plan, R"({"id":1,"title":"Ortodoncia"})", nullptr, "status: falta la clave"},
        {"a plan with a null status", plan, R"({"id":1,"title":"Ortodoncia","status":null})", nullptr,
         "status: falta el valor"},

        {"a clinical entry of its id alone", entry, R"({"id":9})", R"({"id":9})"},
        {"a clinical entry's tooth and date", entry,
         R"({"id":9,"tooth_number":36,"diagnosis":"Pulpitis","created_at":"2025-01-20T09:25:00.000+0000"})",
         R"({"id":9,"tooth_number":36,"diagnosis":"Pulpitis","created_at":"2025-01-20T09:25:00.000+0000"})"},

        {"an empty dashboard", stats, R"({})", R"({})"},
        {"an empty patient group", stats, R"({"patients":{}})", R"({"patients":{}})"},
        {"every group", stats,
         R"({"appointments":{"total":4},"revenue":{"total":3120},"patients":{"new":1,"total":3}})",
         R"({"appointments":{"total":4},"revenue":{"total":3120},"patients":{"new":1,"total":3}})"},
        {"the salon's client group is not the patients", stats, R"({"clients":{"new":1,"total":3}})", R"({})"},
        {"a revenue total given as text", stats, R"({"revenue":{"total":"3120"}})", nullptr, "revenue.total"},
    });
}

// Covers the eleven vet records. Species and owners hold lists of other records, so their rows
// also check that an error deep inside a list carries its full path.
TEST(VetRecords, DecodeWriteBackAndRoundTrip)
{
    // The day is read from appointment_date and not from date as in the salon and dental records.
    // A payload with date instead fails with appointment_date missing, because the unknown key is
    // skipped.
    const auto appointment = &written<VetAppointment>;
    // active is an integer and is written back as 1.
    const auto worker = &written<VetWorker>;
    // The price is a whole number in this row and must come back as 35, with no decimal part.
    const auto service = &written<VetService>;
    // breeds holds full VetBreed records. The unknown origin inside a breed is dropped, and a
    // breed without its id fails the species at breeds[0].id.
    const auto species = &written<VetSpecies>;
    // species_id may be missing, so a breed can be read on its own, outside the list of its
    // species.
    const auto breed = &written<VetBreed>;
    // An absent and a null pets list both mean no list and write nothing, while an empty list is
    // written as one. total_visits is not derived from the pets: 9 is accepted beside an empty
    // list.
    const auto owner = &written<VetOwner>;
    // The same record serves alone and as an element of an owner's pets, so a stricter rule here
    // would also make owners fail. weight_kg must be a number, and "31.4" is not converted.
    const auto patient = &written<VetPatient>;
    // visit_date and next_visit_date come back as bare days, exactly as they arrived, with no time
    // or offset added.
    const auto visit = &written<VetClinicalEntry>;
    // vaccine_name is required, but patient_id is not: the second vaccination row leaves it out
    // and still decodes.
    const auto vaccination = &written<VetVaccination>;
    // product_type does not stand in for product_name, which is the required one.
    const auto deworming = &written<VetDeworming>;
    // No figure is required, so the empty dashboard is valid. The last row pins the exact spelling
    // of vaccines_due_30d in both directions.
    const auto stats = &written<VetStats>;
    check({
        {"an appointment without an end", appointment,
         R"({"id":401,"appointment_date":"2025-03-04","start_time":"09:15","status":"arrived"})",
         R"({"id":401,"appointment_date":"2025-03-04","start_time":"09:15","status":"arrived"})"},
        {"every member of an appointment", appointment,
         R"({"id":401,"patient_id":1,"patient_name":"Toby","owner_id":1,"owner_name":"Beatriz","owner_phone":"600",
             "worker_id":1,"worker_name":"Paula","service_id":2,"service_name":"Vacunación",
             "appointment_date":"2025-03-04","start_time":"09:15","end_time":"09:30","status":"completed",
             "urgency":"normal","reason":"Rabia","notes":"n","weight_at_visit":31.4,"price":45})",
         R"({"id":401,"patient_id":1,"patient_name":"Toby","owner_id":1,"owner_name":"Beatriz","owner_phone":"600",
             "worker_id":1,"worker_name":"Paula","service_id":2,"service_name":"Vacunación",
             "appointment_date":"2025-03-04","start_time":"09:15","end_time":"09:30","status":"completed",
             "urgency":"normal","reason":"Rabia","notes":"n","weight_at_visit":31.4,"price":45})"},
        {"no status", appointment, R"({"id":1,"appointment_date":"d","start_time":"t"})", nullptr,
         "status: falta la clave"},
        {"a null status", appointment, R"({"id":1,"appointment_date":"d","start_time":"t","status":null})", nullptr,
         "status: falta el valor"},
        {"a status outside the table", appointment,
         R"({"id":1,"appointment_date":"d","start_time":"t","status":"urgent"})", nullptr, "status: valor desconocido"},
        {"no day", appointment, R"({"id":1,"date":"d","start_time":"t","status":"pending"})", nullptr,
         "appointment_date: falta la clave"},
        {"no start time", appointment, R"({"id":1,"appointment_date":"d","status":"pending"})", nullptr,
         "start_time: falta la clave"},

        {"a worker's licence", worker, R"({"id":1,"name":"Paula","license_number":"COLVET-1","active":1})",
         R"({"id":1,"name":"Paula","license_number":"COLVET-1","active":1})"},
        {"a whole price", service, R"({"id":1,"name":"Consulta","price":35,"duration_minutes":20,"category_id":1})",
         R"({"id":1,"name":"Consulta","price":35,"duration_minutes":20,"category_id":1})"},
        {"a species and its breeds", species,
         R"({"id":1,"name":"Perro","icon":"dog","breeds":[{"id":1,"name":"Labrador","species_id":1,"origin":"x"}]})",
         R"({"id":1,"name":"Perro","icon":"dog","breeds":[{"id":1,"name":"Labrador","species_id":1}]})"},
        {"a breed without an id fails its species", species,
         R"({"id":1,"name":"Perro","breeds":[{"name":"Labrador"}]})",
         nullptr, "breeds[0].id: falta la clave"},
        {"a breed of id and name only", breed, R"({"id":4,"name":"Siamés"})", R"({"id":4,"name":"Siamés"})"},

        {"an owner without pets", owner, R"({"id":1,"name":"Beatriz","phone2":"916","city":null})",
         R"({"id":1,"name":"Beatriz","phone2":"916"})"},
        {"an owner with a null pet list", owner, R"({"id":1,"name":"Beatriz","pets":null})",
         R"({"id":1,"name":"Beatriz"})"},
        {"an owner whose pet list is empty", owner, R"({"id":1,"name":"Beatriz","pets":[],"total_visits":9})",
         R"({"id":1,"name":"Beatriz","pets":[],"total_visits":9})"},
        {"an owner's pets are full patients", owner,
         R"({"id":1,"name":"Beatriz","pets":[{"id":1,"name":"Toby","weight_kg":31.4,"sterilized":1}]})",
         R"({"id":1,"name":"Beatriz","pets":[{"id":1,"name":"Toby","weight_kg":31.4,"sterilized":1}]})"},
        {"a pet without a name fails its owner", owner, R"({"id":1,"name":"Beatriz","pets":[{"id":1}]})", nullptr,
         "pets[0].name: falta la clave"},
        {"a fractional visit count", owner, R"({"id":1,"name":"Beatriz","total_visits":2.5})", nullptr,
         "total_visits: se esperaba un número entero"},

        {"a weight given as text", patient, R"({"id":1,"name":"Toby","weight_kg":"31.4"})", nullptr,
         "weight_kg: se esperaba un número y llegó un texto"},
        {"an id given as text", patient, R"({"id":"1","name":"Toby"})", nullptr, "id: se esperaba un número entero"},
        {"a visit", visit,
         R"({"id":1,"patient_id":1,"visit_date":"2024-11-08","temperature":38.6,"weight_kg":31,
         "next_visit_date":"2025-05-08"})",
         R"({"id":1,"patient_id":1,"visit_date":"2024-11-08","temperature":38.6,"weight_kg":31,
         "next_visit_date":"2025-05-08"})"},
        {"a vaccination without its vaccine", vaccination, R"({"id":1,"patient_id":1})", nullptr,
         "vaccine_name: falta la clave"},
        {"a vaccination", vaccination, R"({"id":1,"vaccine_name":"Rabia","batch_number":"A123","worker_id":1})",
         R"({"id":1,"vaccine_name":"Rabia","batch_number":"A123","worker_id":1})"},
        {"a deworming without its product", deworming, R"({"id":1,"product_type":"interna"})", nullptr,
         "product_name: falta la clave"},

        {"an empty dashboard", stats, R"({})", R"({})"},
        {"vaccines due within 30 days", stats, R"({"vaccines_due_30d":2,"emergencies_week":1})",
         R"({"vaccines_due_30d":2,"emergencies_week":1})"},
    });
}

// Covers the three FAQ records, whose main distinction is between tags, a list of texts, and
// keywords, one text.
TEST(FAQRecords, DecodeWriteBackAndRoundTrip)
{
    // slug is required for a company. The unknown theme is dropped on decoding, so it is missing
    // from the output.
    const auto company = &written<FAQCompany>;
    // Unlike a company, a category decodes without a slug.
    const auto category = &written<FAQCategory>;
    // question and answer are both required. Null tags vanish and empty tags stay, but a null
    // inside the list is an error at tags[0], since an element has no absent state to fall back
    // on.
    const auto article = &written<FAQArticle>;
    // The tags ["b","a"] must come back in that order. Object keys are sorted before comparison
    // but arrays are not, so a record that sorted its tags would fail this row.
    check({
        {"a company and its key table", company,
         R"({"id":1,"slug":"corvalto","name":"Corvalto","logo_url":"https://x/logo.png","total_articles":3,
             "total_categories":2,"description":"d","theme":"dark"})",
         R"({"id":1,"slug":"corvalto","name":"Corvalto","logo_url":"https://x/logo.png","total_articles":3,
             "total_categories":2,"description":"d"})"},
        {"a company without a slug", company, R"({"id":1,"name":"Corvalto"})", nullptr, "slug: falta la clave"},
        {"a category needs no slug", category, R"({"id":3,"name":"Reservas","company_id":2,"article_count":2})",
         R"({"id":3,"name":"Reservas","company_id":2,"article_count":2})"},
        {"an article of its required members alone", article, R"({"id":1,"question":"¿Qué?","answer":"Esto."})",
         R"({"id":1,"question":"¿Qué?","answer":"Esto."})"},
        {"an article without a question", article, R"({"id":1,"answer":"Esto."})", nullptr, "question: falta la clave"},
        {"an article without an answer", article, R"({"id":1,"question":"¿Qué?"})", nullptr, "answer: falta la clave"},
        {"an empty tag list stays", article, R"({"id":1,"question":"q","answer":"a","tags":[]})",
         R"({"id":1,"question":"q","answer":"a","tags":[]})"},
        {"null tags are none", article, R"({"id":1,"question":"q","answer":"a","tags":null})",
         R"({"id":1,"question":"q","answer":"a"})"},
        {"tags in order, with the counts", article,
         R"({"id":1,"question":"q","answer":"a","tags":["b","a"],"helpful_yes":40,"helpful_no":3,"views":152,
             "company_id":1,"category_id":1,"category_name":"Llamadas","keywords":"transferir, desviar"})",
         R"({"id":1,"question":"q","answer":"a","tags":["b","a"],"helpful_yes":40,"helpful_no":3,"views":152,
             "company_id":1,"category_id":1,"category_name":"Llamadas","keywords":"transferir, desviar"})"},
        {"a number among the tags", article, R"({"id":1,"question":"q","answer":"a","tags":["a",1]})", nullptr,
         "tags[1]: se esperaba un texto y llegó un número"},
        {"a null among the tags", article, R"({"id":1,"question":"q","answer":"a","tags":[null]})", nullptr,
         "tags[0]: se esperaba un texto y llegó null"},
        {"tags as one text", article, R"({"id":1,"question":"q","answer":"a","tags":"a"})", nullptr,
         "tags: se esperaba una lista"},
        {"keywords are one text", article, R"({"id":1,"question":"q","answer":"a","keywords":["a"]})", nullptr,
         "keywords: se esperaba un texto"},
        {"an id given as text", article, R"({"id":"1","question":"q","answer":"a"})", nullptr,
         "id: se esperaba un número entero"},
        {"a fractional view count", article, R"({"id":1,"question":"q","answer":"a","views":1.5})", nullptr,
         "views: se esperaba un número entero"},
    });
}

// Members whose C++ name is not their key, and values whose C++ form is not
// their JSON one, read into the right member.
TEST(ModuleRecords, MembersReadFromTheirKeys)
{
    const auto reservation = RestaurantReservation::fromJson(parsed(
        R"({"id":7,"date":"d","start_time":"t","party_size":2,"status":"no_show","table_number":"12",
            "created_at":"2025-03-01 20:15:00"})"));
    // Each result is asserted before its members are read, because using -> on a failed result is
    // undefined behaviour.
    ASSERT_TRUE(reservation);
    // The member is tableName but its key is table_number; a payload with table_name is ignored,
    // as a row of the restaurant table shows.
    EXPECT_EQ(reservation->tableName, u"12"_s);
    // The JSON word no_show maps to the enumerator noShow. The two spellings are not
    // interchangeable in the input.
    EXPECT_EQ(reservation->status, ReservationStatus::noShow);
    // The zoneless backend form is a time of this computer's zone.
    EXPECT_EQ(reservation->createdAt, QDateTime(QDate(2025, 3, 1), QTime(20, 15)));

    const auto table = RestaurantTable::fromJson(
        parsed(R"({"id":1,"table_number":"1","max_capacity":2,"status":"available","position_x":120})"));
    ASSERT_TRUE(table);
    // An integer in the JSON must land in a floating-point member, so that 120 and 60.5 are both
    // possible positions.
    EXPECT_EQ(table->positionX, 120.0);

    const auto client = RestaurantClient::fromJson(parsed(R"({"id":1,"name":"Lucía","is_vip":1})"));
    ASSERT_TRUE(client);
    // The flag keeps the integer from the JSON and is not turned into a bool, which is what allows
    // it to be written back as 1.
    EXPECT_EQ(client->_isVip, 1);

    const auto item = RestaurantMenuItem::fromJson(parsed(R"({"id":1,"name":"Pan","available":0})"));
    ASSERT_TRUE(item);
    // A stored 0 is a real value and differs from an absent key, so an item marked unavailable
    // stays so when it is written back.
    EXPECT_EQ(item->_available, 0);

    const auto salon = SalonStats::fromJson(parsed(R"({"clients":{"new":2,"total":3}})"));
    // Two things can be missing here: the decoded result and, inside it, the optional group. Both
    // are tested before clients is dereferenced.
    ASSERT_TRUE(salon && salon->clients);
    // The key is new, a C++ keyword, so the member needs another name and the pair has to be
    // mapped by hand.
    EXPECT_EQ(salon->clients->newClients, 2);
    EXPECT_EQ(salon->clients->total, 3);

    const auto dental = DentalStats::fromJson(parsed(R"({"patients":{"new":1}})"));
    ASSERT_TRUE(dental && dental->patients);
    // The same key new fills newPatients here, while in the salon's clients group it fills
    // newClients.
    EXPECT_EQ(dental->patients->newPatients, 1);
    // A figure that is missing inside a present group stays unset and does not become 0, so "not
    // sent" and "none" can be told apart.
    EXPECT_EQ(dental->patients->total, std::nullopt);

    const auto vet = VetStats::fromJson(parsed(R"({"vaccines_due_30d":2})"));
    ASSERT_TRUE(vet);
    EXPECT_EQ(vet->vaccinesDue30d, 2);

    const auto owner = VetOwner::fromJson(parsed(R"({"id":1,"name":"Beatriz","phone2":"916 001 122"})"));
    ASSERT_TRUE(owner);
    // The text is kept as it came, inner blanks included; the number is not reformatted.
    EXPECT_EQ(owner->phone2, u"916 001 122"_s);

    const auto appointment = SalonAppointment::fromJson(
        parsed(R"({"id":1,"date":"d","start_time":"t","status":"in_progress"})"));
    ASSERT_TRUE(appointment);
    // The enumerator belongs to AppointmentStatus, a type separate from the ReservationStatus used
    // by the restaurant.
    EXPECT_EQ(appointment->status, AppointmentStatus::inProgress);
}
