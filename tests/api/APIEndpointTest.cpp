/*
 * Pins the request line of the API: which HTTP method, path and query string each endpoint
 * produces, and which host they are joined to. A table of endpoints with literal expected paths
 * drives the main test, which also counts the distinct cases so that a missing one is noticed.
 * Smaller tests then cover how values are escaped, how arguments are read back by name, how the
 * generic make function rejects a wrong argument list, and how the base address is chosen. The
 * expected strings are written out in full, so a change in parameter order or spelling fails here.
 */
#include "api/APIEndpoint.h"

#include "BuildConfig.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every reserved character a value could use to add or override a query
// parameter, plus a space and a non-ASCII letter.
const QString kAwkward = u"a b&c=d+e/f?g#é"_s;

// One expectation: an endpoint built through its factory function, and the method and path it must
// report. Endpoints that take an optional argument have two rows, one with the value and one
// without.
struct Row {
    APIEndpoint endpoint;
    const char *method;
    // Holds the path together with its query string, starting at the slash and without a host,
    // because the base address is worked out separately.
    QString path;
};

// Numeric arguments are mostly -7, with 42 or 20 for a second or optional number. Two different
// numbers make a swap visible: conversationMessagesAfter(-7, 42) must give
// conversation_id=-7&after_id=42, not the reverse. Text arguments use kAwkward, so in
// extensionByNumber the space becomes %20, the ampersand %26, the equals sign %3D and the plus
// %2B, and the whole text stays inside the number parameter.
const std::vector<Row> &table()
{
    // Built once, on the first call from a test body, when kAwkward has already been initialised.
    // Being static, it stays alive after the return, so handing out a reference is valid.
    static const std::vector<Row> rows = {
    {APIEndpoint::login(), "POST", u"/auth.php?action=login"_s},
    {APIEndpoint::verifyOTP(), "POST", u"/auth.php?action=verify-otp"_s},
    {APIEndpoint::logout(), "GET", u"/auth.php?action=logout"_s},
    {APIEndpoint::me(), "GET", u"/auth.php?action=me"_s},
    {APIEndpoint::extensions(), "GET", u"/extensions.php"_s},
    {APIEndpoint::extensionByNumber(kAwkward), "GET", u"/extensions.php?action=by_number&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::extensionDetail(qint64(-7)), "GET", u"/extensions.php?action=get&id=-7"_s},
    {APIEndpoint::extensionForwarding(qint64(-7)), "GET", u"/extensions.php?action=forwarding&id=-7"_s},
    {APIEndpoint::updateForwarding(qint64(-7)), "PUT", u"/extensions.php?action=update_forwarding&id=-7"_s},
    {APIEndpoint::voipnowForwarding(qint64(-7)), "GET", u"/extensions.php?action=voipnow_forwarding&id=-7"_s},
    {APIEndpoint::updateVoipnowForwarding(qint64(-7)), "PUT", u"/extensions.php?action=update_voipnow_forwarding&id=-7"_s},
    {APIEndpoint::voipnowSettings(qint64(-7)), "GET", u"/extensions.php?action=voipnow_settings&id=-7"_s},
    {APIEndpoint::updateGeneral(qint64(-7)), "PUT", u"/extensions.php?action=update_general&id=-7"_s},
    {APIEndpoint::updateVoicemail(qint64(-7)), "PUT", u"/extensions.php?action=update_voicemail&id=-7"_s},
    {APIEndpoint::updateRecording(qint64(-7)), "PUT", u"/extensions.php?action=update_recording&id=-7"_s},
    {APIEndpoint::updateSip(qint64(-7)), "PUT", u"/extensions.php?action=update_sip&id=-7"_s},
    {APIEndpoint::bridgeStatus(kAwkward), "GET", u"/voipnow_bridge.php?action=status&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::bridgeSetDND(kAwkward), "POST", u"/voipnow_bridge.php?action=set_dnd&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::bridgeSetForwarding(kAwkward), "POST", u"/voipnow_bridge.php?action=set_forwarding&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::bridgeSaveAll(kAwkward), "POST", u"/voipnow_bridge.php?action=save_all&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::callHistory(), "GET", u"/calls"_s},
    {APIEndpoint::callDetail(qint64(-7)), "GET", u"/calls/-7"_s},
    {APIEndpoint::makeCall(), "POST", u"/calls/make"_s},
    {APIEndpoint::transferCall(), "POST", u"/calls/transfer"_s},
    {APIEndpoint::operatorPanel(), "GET", u"/operator.php?action=panel"_s},
    {APIEndpoint::operatorTransfer(), "POST", u"/operator.php?action=transfer"_s},
    {APIEndpoint::operatorHangup(), "POST", u"/operator.php?action=hangup"_s},
    {APIEndpoint::operatorHold(), "POST", u"/operator.php?action=hold"_s},
    {APIEndpoint::operatorResume(), "POST", u"/operator.php?action=resume"_s},
    {APIEndpoint::operatorPark(), "POST", u"/operator.php?action=park"_s},
    {APIEndpoint::operatorRetrievePark(), "POST", u"/operator.php?action=retrieve_park"_s},
    {APIEndpoint::operatorPickup(), "POST", u"/operator.php?action=pickup"_s},
    {APIEndpoint::operatorOriginate(), "POST", u"/operator.php?action=originate"_s},
    {APIEndpoint::operatorMonitor(), "POST", u"/operator.php?action=monitor"_s},
    {APIEndpoint::operatorSetDND(), "POST", u"/operator.php?action=set_dnd"_s},
    {APIEndpoint::operatorQueueAgent(), "POST", u"/operator.php?action=queue_agent"_s},
    {APIEndpoint::operatorExtensionCalls(kAwkward, qint64(20)), "GET", u"/operator.php?action=extension_calls&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9&limit=20"_s},
    {APIEndpoint::operatorExtensionCalls(kAwkward, std::nullopt), "GET", u"/operator.php?action=extension_calls&number=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::operatorCopilot(kAwkward), "GET", u"/operator.php?action=copilot&call_id=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::contacts(), "GET", u"/contacts.php?action=list"_s},
    {APIEndpoint::contactCreate(), "POST", u"/contacts.php?action=create"_s},
    {APIEndpoint::contactDetail(qint64(-7)), "GET", u"/contacts.php?action=get&id=-7"_s},
    {APIEndpoint::contactSearch(kAwkward), "GET", u"/contacts.php?action=search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::conversations(), "GET", u"/conversations.php?action=conversations"_s},
    {APIEndpoint::conversationsFiltered(kAwkward), "GET", u"/conversations.php?action=conversations&status=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::conversationsByChannel(kAwkward), "GET", u"/conversations.php?action=conversations&channel=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::conversationsCompact(kAwkward), "GET", u"/conversations.php?action=conversations&compact=1&updated_since=a%20b%26c%3Dd%2Be%2Ff%3Fg%23é"_s},
    {APIEndpoint::conversationsCompact(std::nullopt), "GET", u"/conversations.php?action=conversations&compact=1"_s},
    {APIEndpoint::conversationsClosed(kAwkward, qint64(42)), "GET", u"/conversations.php?action=conversations&status=closed&channel=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9&limit=42&compact=1"_s},
    {APIEndpoint::conversationMessages(qint64(-7)), "GET", u"/conversations.php?action=messages&conversation_id=-7"_s},
    {APIEndpoint::conversationMessagesAfter(qint64(-7), qint64(42)), "GET", u"/conversations.php?action=messages&conversation_id=-7&after_id=42"_s},
    {APIEndpoint::conversationSendMessage(qint64(-7)), "POST", u"/conversations.php?action=send&conversation_id=-7"_s},
    {APIEndpoint::conversationUploadMedia(qint64(-7)), "POST", u"/conversations.php?action=upload_media&conversation_id=-7"_s},
    {APIEndpoint::conversationClose(qint64(-7)), "POST", u"/conversations.php?action=close&conversation_id=-7"_s},
    {APIEndpoint::conversationTransfer(qint64(-7)), "POST", u"/conversations.php?action=transfer&conversation_id=-7"_s},
    {APIEndpoint::conversationTransferToAI(qint64(-7)), "POST", u"/conversations.php?action=transfer_to_ai&conversation_id=-7"_s},
    {APIEndpoint::conversationWindowStatus(qint64(-7)), "GET", u"/conversations.php?action=window_status&conversation_id=-7"_s},
    {APIEndpoint::translateMessage(qint64(-7), kAwkward), "GET", u"/conversations.php?action=translate_message&message_id=-7&target_language=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::translateConversation(qint64(-7)), "POST", u"/conversations.php?action=translate_conversation&conversation_id=-7"_s},
    {APIEndpoint::setCustomerLanguage(qint64(-7)), "POST", u"/conversations.php?action=set_customer_language&conversation_id=-7"_s},
    {APIEndpoint::conversationAgents(), "GET", u"/conversations.php?action=agents"_s},
    {APIEndpoint::conversationTake(), "POST", u"/conversations.php?action=take"_s},
    {APIEndpoint::whatsappTemplates(), "GET", u"/conversations.php?action=templates_list&with_approval=1&page_size=50"_s},
    {APIEndpoint::whatsappStart(), "POST", u"/conversations.php?action=start_whatsapp"_s},
    {APIEndpoint::detectLanguage(), "GET", u"/conversations.php?action=detect_language"_s},
    {APIEndpoint::registerPushToken(), "POST", u"/devices.php?action=register_push"_s},
    {APIEndpoint::unregisterPushToken(), "POST", u"/devices.php?action=unregister_push"_s},
    {APIEndpoint::settings(), "GET", u"/settings"_s},
    {APIEndpoint::updateSettings(), "PUT", u"/settings"_s},
    {APIEndpoint::restaurantReservations(kAwkward), "GET", u"/restaurant.php?action=reservations&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::restaurantReservation(qint64(-7)), "GET", u"/restaurant.php?action=reservation&id=-7"_s},
    {APIEndpoint::restaurantReservationCreate(), "POST", u"/restaurant.php?action=reservation_create"_s},
    {APIEndpoint::restaurantReservationUpdate(qint64(-7)), "POST", u"/restaurant.php?action=reservation_update&id=-7"_s},
    {APIEndpoint::restaurantReservationStatus(qint64(-7)), "POST", u"/restaurant.php?action=reservation_status&id=-7"_s},
    {APIEndpoint::restaurantReservationCancel(qint64(-7)), "POST", u"/restaurant.php?action=reservation_cancel&id=-7"_s},
    {APIEndpoint::restaurantAvailability(kAwkward, qint64(42), kAwkward), "GET", u"/restaurant.php?action=availability&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9&party_size=42&shift=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::restaurantTableStatus(qint64(-7)), "POST", u"/restaurant.php?action=table_status&id=-7"_s},
    {APIEndpoint::restaurantClientSearch(kAwkward), "GET", u"/restaurant.php?action=client_search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::restaurantMenuItems(qint64(20)), "GET", u"/restaurant.php?action=menu_items&category_id=20"_s},
    {APIEndpoint::restaurantMenuItems(std::nullopt), "GET", u"/restaurant.php?action=menu_items"_s},
    {APIEndpoint::restaurantZones(), "GET", u"/restaurant.php?action=zones"_s},
    {APIEndpoint::restaurantTables(), "GET", u"/restaurant.php?action=tables"_s},
    {APIEndpoint::restaurantFloorMap(), "GET", u"/restaurant.php?action=floor_map"_s},
    {APIEndpoint::restaurantClients(), "GET", u"/restaurant.php?action=clients"_s},
    {APIEndpoint::restaurantClientCreate(), "POST", u"/restaurant.php?action=client_create"_s},
    {APIEndpoint::restaurantStats(), "GET", u"/restaurant.php?action=stats"_s},
    {APIEndpoint::restaurantSettings(), "GET", u"/restaurant.php?action=settings"_s},
    {APIEndpoint::restaurantMenuCategories(), "GET", u"/restaurant.php?action=menu_categories"_s},
    {APIEndpoint::salonAppointments(kAwkward), "GET", u"/salon.php?action=appointments&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::salonAppointment(qint64(-7)), "GET", u"/salon.php?action=appointment&id=-7"_s},
    {APIEndpoint::salonAppointmentCreate(), "POST", u"/salon.php?action=appointment_create"_s},
    {APIEndpoint::salonAppointmentStatus(qint64(-7)), "POST", u"/salon.php?action=appointment_status&id=-7"_s},
    {APIEndpoint::salonAppointmentCancel(qint64(-7)), "POST", u"/salon.php?action=appointment_cancel&id=-7"_s},
    {APIEndpoint::salonAvailability(qint64(-7), qint64(42), kAwkward), "GET", u"/salon.php?action=availability&worker_id=-7&service_id=42&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::salonWorker(qint64(-7)), "GET", u"/salon.php?action=worker&id=-7"_s},
    {APIEndpoint::salonWorkers(), "GET", u"/salon.php?action=workers"_s},
    {APIEndpoint::salonServices(), "GET", u"/salon.php?action=services"_s},
    {APIEndpoint::salonServiceCategories(), "GET", u"/salon.php?action=service_categories"_s},
    {APIEndpoint::salonClients(), "GET", u"/salon.php?action=clients"_s},
    {APIEndpoint::salonClientSearch(kAwkward), "GET", u"/salon.php?action=client_search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::salonClientCreate(), "POST", u"/salon.php?action=client_create"_s},
    {APIEndpoint::salonStats(), "GET", u"/salon.php?action=stats"_s},
    {APIEndpoint::dentalAppointments(kAwkward), "GET", u"/dental.php?action=appointments&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::dentalAppointment(qint64(-7)), "GET", u"/dental.php?action=appointment&id=-7"_s},
    {APIEndpoint::dentalAppointmentCreate(), "POST", u"/dental.php?action=appointment_create"_s},
    {APIEndpoint::dentalAppointmentStatus(qint64(-7)), "POST", u"/dental.php?action=appointment_status&id=-7"_s},
    {APIEndpoint::dentalAppointmentCancel(qint64(-7)), "POST", u"/dental.php?action=appointment_cancel&id=-7"_s},
    {APIEndpoint::dentalPatientSearch(kAwkward), "GET", u"/dental.php?action=patient_search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::dentalPatient(qint64(-7)), "GET", u"/dental.php?action=patient&id=-7"_s},
    {APIEndpoint::dentalPatients(), "GET", u"/dental.php?action=patients"_s},
    {APIEndpoint::dentalPatientCreate(), "POST", u"/dental.php?action=patient_create"_s},
    {APIEndpoint::dentalOdontogram(qint64(-7)), "GET", u"/dental.php?action=odontogram&patient_id=-7"_s},
    {APIEndpoint::dentalOdontogramSave(), "POST", u"/dental.php?action=odontogram_save"_s},
    {APIEndpoint::dentalTreatmentPlans(qint64(-7)), "GET", u"/dental.php?action=treatment_plans&patient_id=-7"_s},
    {APIEndpoint::dentalClinicalHistory(qint64(-7)), "GET", u"/dental.php?action=clinical_history&patient_id=-7"_s},
    {APIEndpoint::dentalTreatments(), "GET", u"/dental.php?action=treatments"_s},
    {APIEndpoint::dentalTreatmentCategories(), "GET", u"/dental.php?action=treatment_categories"_s},
    {APIEndpoint::dentalWorkers(), "GET", u"/dental.php?action=workers"_s},
    {APIEndpoint::dentalStats(), "GET", u"/dental.php?action=stats"_s},
    {APIEndpoint::vetAppointments(kAwkward), "GET", u"/veterinary.php?action=appointments&date=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::vetAppointmentStatus(qint64(-7)), "POST", u"/veterinary.php?action=appointment_status&id=-7"_s},
    {APIEndpoint::vetAppointmentSave(), "POST", u"/veterinary.php?action=appointment_save"_s},
    {APIEndpoint::vetOwner(qint64(-7)), "GET", u"/veterinary.php?action=owner_detail&id=-7"_s},
    {APIEndpoint::vetOwners(), "GET", u"/veterinary.php?action=owners"_s},
    {APIEndpoint::vetOwnerSave(), "POST", u"/veterinary.php?action=owner_save"_s},
    {APIEndpoint::vetPatient(qint64(-7)), "GET", u"/veterinary.php?action=patient_detail&id=-7"_s},
    {APIEndpoint::vetPatients(), "GET", u"/veterinary.php?action=patients"_s},
    {APIEndpoint::vetPatientSave(), "POST", u"/veterinary.php?action=patient_save"_s},
    {APIEndpoint::vetClinicalHistory(qint64(-7)), "GET", u"/veterinary.php?action=clinical_history&patient_id=-7"_s},
    {APIEndpoint::vetClinicalHistorySave(), "POST", u"/veterinary.php?action=clinical_history_save"_s},
    {APIEndpoint::vetVaccinations(qint64(-7)), "GET", u"/veterinary.php?action=vaccinations&patient_id=-7"_s},
    {APIEndpoint::vetVaccinationSave(), "POST", u"/veterinary.php?action=vaccination_save"_s},
    {APIEndpoint::vetDewormings(qint64(-7)), "GET", u"/veterinary.php?action=dewormings&patient_id=-7"_s},
    {APIEndpoint::vetDewormingSave(), "POST", u"/veterinary.php?action=deworming_save"_s},
    {APIEndpoint::vetWorkers(), "GET", u"/veterinary.php?action=workers"_s},
    {APIEndpoint::vetServices(), "GET", u"/veterinary.php?action=services"_s},
    {APIEndpoint::vetSpecies(), "GET", u"/veterinary.php?action=species"_s},
    {APIEndpoint::vetStats(), "GET", u"/veterinary.php?action=stats"_s},
    {APIEndpoint::faqCompanies(), "GET", u"/faq.php?action=companies"_s},
    {APIEndpoint::faqCategories(kAwkward), "GET", u"/faq.php?action=categories&company=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::faqArticles(kAwkward), "GET", u"/faq.php?action=articles&company=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::faqArticle(qint64(-7)), "GET", u"/faq.php?action=article&id=-7"_s},
    {APIEndpoint::faqSearch(kAwkward, kAwkward), "GET", u"/faq.php?action=search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9&company=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::faqSearch(kAwkward, std::nullopt), "GET", u"/faq.php?action=search&q=a%20b%26c%3Dd%2Be%2Ff%3Fg%23%C3%A9"_s},
    {APIEndpoint::faqVote(), "POST", u"/faq.php?action=vote"_s},
    };
    return rows;
}

} // namespace

// Runs each row through the endpoint's accessors, then checks that the table covers the full set
// of cases. Adding an endpoint means adding a row and raising the matching total at the end of
// this test.
TEST(APIEndpoint, EveryCaseHasItsMethodAndPath)
{
    // Collects the kinds met so far, since the table has more rows than kinds: 145 rows give 141
    // kinds, because operatorExtensionCalls, conversationsCompact, restaurantMenuItems and
    // faqSearch appear twice, with and without their optional argument.
    std::set<APIEndpoint::Case> seen;
    int get = 0, post = 0, put = 0;
    for (const Row &row : table()) {
        // Names the endpoint in a failure message, as the loop would otherwise not show which row
        // was being checked.
        SCOPED_TRACE(row.endpoint.name().toString().toStdString());
        EXPECT_EQ(row.endpoint.methodName(), QByteArray(row.method));
        EXPECT_EQ(row.endpoint.path(), row.path);
        // Ties the body to the method: POST and PUT endpoints must say they carry one, GET
        // endpoints must say they do not. This holds even for a POST whose arguments all travel in
        // the query, such as conversationClose.
        EXPECT_EQ(row.endpoint.carriesBody(), QByteArray(row.method) != "GET");
        // The second member of the insert result is true only the first time a kind is added, so a
        // repeated kind is tallied once. The 85 GET rows therefore count as 81.
        if (seen.insert(row.endpoint.kind()).second) {
            // The comparison yields a bool, which adds one or zero to the tally.
            get += row.endpoint.method() == APIEndpoint::Method::get;
            post += row.endpoint.method() == APIEndpoint::Method::post;
            put += row.endpoint.method() == APIEndpoint::Method::put;
        }
    }
    // Fails when caseCount includes a kind that has no row above, which the loop alone could not
    // notice.
    EXPECT_EQ(int(seen.size()), APIEndpoint::caseCount);
    // The three totals add up to 141, the number of distinct kinds. Unlike the row checks they do
    // not depend on the method written beside an endpoint, so changing an endpoint and its row
    // together still shows up here.
    EXPECT_EQ(get, 81);
    EXPECT_EQ(post, 53);
    EXPECT_EQ(put, 7);
}

// A value given by the caller must stay inside its own parameter. The text x&action=logout has to
// arrive as the search term x%26action%3Dlogout; left unescaped, it would add a second action to
// the query.
TEST(APIEndpoint, ValuesAreEncodedAsOneQueryValue)
{
    struct Case {
        APIEndpoint endpoint;
        QString path;
    };
    // Besides reserved characters, these cases fix the edges. An empty text keeps its parameter
    // with nothing after the equals sign, while an omitted optional drops the parameter: faqSearch
    // with an empty company ends in &company=, and restaurantMenuItems() has no category_id at
    // all. The updated_since timestamps have their own expected form, with colons left as they are
    // and the dot written as %2E, whereas the dots in the copilot call id stay. The smallest
    // 64-bit id must print with all its digits and its sign.
    const Case cases[] = {
        // A leading plus must not turn into a space on the server.
        {APIEndpoint::contactSearch(u"+34 600"_s), u"/contacts.php?action=search&q=%2B34%20600"_s},
        {APIEndpoint::contactSearch(u"café 2"_s), u"/contacts.php?action=search&q=caf%C3%A9%202"_s},
        {APIEndpoint::contactSearch(u"x&action=logout"_s), u"/contacts.php?action=search&q=x%26action%3Dlogout"_s},
        {APIEndpoint::contactSearch(QString()), u"/contacts.php?action=search&q="_s},
        {APIEndpoint::operatorCopilot(u"abc/../1?x=2"_s), u"/operator.php?action=copilot&call_id=abc%2F..%2F1%3Fx%3D2"_s},
        // Plain words, digits and dates stay as they are.
        {APIEndpoint::conversationsFiltered(u"open"_s), u"/conversations.php?action=conversations&status=open"_s},
        {APIEndpoint::restaurantReservations(u"2025-03-01"_s), u"/restaurant.php?action=reservations&date=2025-03-01"_s},
        {APIEndpoint::faqCategories(u"acme&x=1"_s), u"/faq.php?action=categories&company=acme%26x%3D1"_s},
        {APIEndpoint::conversationsCompact(u"2025-03-01 08:15:00"_s),
         u"/conversations.php?action=conversations&compact=1&updated_since=2025-03-01%2008:15:00"_s},
        {APIEndpoint::conversationsCompact(u"2025-03-01T08:15:00.250+01:00"_s),
         u"/conversations.php?action=conversations&compact=1&updated_since=2025-03-01T08:15:00%2E250%2B01:00"_s},
        {APIEndpoint::contactDetail(-1), u"/contacts.php?action=get&id=-1"_s},
        {APIEndpoint::contactDetail(0), u"/contacts.php?action=get&id=0"_s},
        {APIEndpoint::contactDetail(std::numeric_limits<qint64>::min()),
         u"/contacts.php?action=get&id=-9223372036854775808"_s},
        {APIEndpoint::operatorExtensionCalls(u"205"_s), u"/operator.php?action=extension_calls&number=205"_s},
        {APIEndpoint::restaurantMenuItems(), u"/restaurant.php?action=menu_items"_s},
        {APIEndpoint::faqSearch(u"hora"_s, QString()), u"/faq.php?action=search&q=hora&company="_s},
    };
    // Several cases share an endpoint name, contactSearch among them, so the name narrows a
    // failure down and the two printed paths identify the exact case.
    for (const Case &c : cases)
        EXPECT_EQ(c.endpoint.path(), c.path) << c.endpoint.name().toString().toStdString();
}

// Reading and writing the settings use the same address, so the method is the one thing in the
// request line that tells them apart. A check on the path alone would not notice the two being
// mixed up.
TEST(APIEndpoint, SettingsShareAPathAndDifferInMethod)
{
    EXPECT_EQ(APIEndpoint::settings().path(), APIEndpoint::updateSettings().path());
    EXPECT_EQ(APIEndpoint::settings().methodName(), "GET");
    EXPECT_EQ(APIEndpoint::updateSettings().methodName(), "PUT");
    // Logging out is a GET here, so by the rule checked over the table it carries no body.
    EXPECT_EQ(APIEndpoint::logout().methodName(), "GET");
}

// Arguments are looked up by their parameter name, which is not the name used in the query:
// conversationId here is conversation_id in the path. The lookup is typed, with one accessor for
// numbers and one for text, and a lookup that finds nothing gives an empty optional.
TEST(APIEndpoint, ArgumentsAreReadableByParameterName)
{
    const auto e = APIEndpoint::conversationMessagesAfter(12, 340);
    EXPECT_EQ(e.integer("conversationId"_L1), 12);
    EXPECT_EQ(e.integer("afterId"_L1), 340);
    // This endpoint has no limit parameter, so an unknown name gives an empty result and not an
    // error.
    EXPECT_EQ(e.integer("limit"_L1), std::nullopt);
    // The name exists but holds a number. The text accessor does not convert it to "12"; asking
    // for the wrong type looks the same as asking for a missing argument.
    EXPECT_EQ(e.text("conversationId"_L1), std::nullopt);

    const auto calls = APIEndpoint::operatorExtensionCalls(u"205"_s);
    EXPECT_EQ(calls.text("number"_L1), u"205"_s);
    // Here limit is a real parameter that was left out of the call. The result equals that for an
    // unknown name, so a caller cannot tell the two apart through this accessor.
    EXPECT_EQ(calls.integer("limit"_L1), std::nullopt);
}

// Building an endpoint from a case and a plain argument list bypasses the compile-time checks of
// the factory functions, so make has to check number, order and type at run time. A list that does
// not fit yields a false result and no endpoint.
TEST(APIEndpoint, MakeChecksTheArgumentsAgainstTheCase)
{
    using Arg = APIEndpoint::Arg;
    // The arguments are positional: worker, service, then date. With 1 and 2 as the numbers, the
    // path below shows that each landed in its own parameter.
    const auto ok = APIEndpoint::make(APIEndpoint::Case::salonAvailability, {Arg{qint64(1)}, Arg{qint64(2)}, Arg{u"2025-03-01"_s}});
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->path(), u"/salon.php?action=availability&worker_id=1&service_id=2&date=2025-03-01"_s);
    // An empty Arg stands for an optional argument that is not given. It still takes its place in
    // the list, so both faqSearch arguments are present.
    EXPECT_TRUE(APIEndpoint::make(APIEndpoint::Case::faqSearch, {Arg{u"q"_s}, Arg{}}));
    // The same search with the second place missing is refused: the list must have full length
    // even when the last argument is optional.
    EXPECT_FALSE(APIEndpoint::make(APIEndpoint::Case::faqSearch, {Arg{u"q"_s}}));
    // The text "7" is not parsed into a number; an id has to be passed as an integer.
    EXPECT_FALSE(APIEndpoint::make(APIEndpoint::Case::contactDetail, {Arg{u"7"_s}}));
    // An empty Arg is accepted only where the parameter is optional, and the id of contactDetail
    // is required.
    EXPECT_FALSE(APIEndpoint::make(APIEndpoint::Case::contactDetail, {Arg{}}));
    // Surplus arguments are refused too, not ignored: this case takes none.
    EXPECT_FALSE(APIEndpoint::make(APIEndpoint::Case::me, {Arg{qint64(1)}}));
}

// Fixes the order of choice for the host: a provisioned server first, then the tenant's subdomain
// under the vendor domain. The https scheme is put in front in both forms.
TEST(APIEndpoint, BaseAddressFollowsServerThenSubdomain)
{
    // Taken from the build configuration, so the expectations hold for whichever vendor domain the
    // build was given.
    const QString vendor = QLatin1StringView(corvalto::build::vendorDomain);
    struct Case {
        std::optional<QString> server;
        std::optional<QString> subdomain;
        QString expected;
    };
    const Case cases[] = {
        {u"pbx.acme.test:8443"_s, u"acme"_s, u"https://pbx.acme.test:8443"_s},
        {u""_s, u"acme"_s, u"https://acme."_s + vendor},
        {std::nullopt, u"acme"_s, u"https://acme."_s + vendor},
        {std::nullopt, std::nullopt, u"https://."_s + vendor},
    };
    for (const Case &c : cases)
        EXPECT_EQ(APIEndpoint::baseURL(c.server, c.subdomain), c.expected);
}
