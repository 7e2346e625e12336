/*
 * Turns a named backend call and its arguments into an HTTP method and an escaped path, driven by
 * one constant table with a row for each case. The factories, or make() with its run-time checks,
 * fix the case and put up to three arguments into slots; path() then walks the row and joins
 * prefix, filled segments and suffix. The other lookups read the same row, so table and
 * enumeration must keep the same order, and arguments the order of the row's parameters. Apart
 * from that, baseURL() chooses the server address, from a provisioned host or the tenant's
 * subdomain.
 */
#include "api/APIEndpoint.h"

#include "BuildConfig.h"
#include "api/APICredentials.h"

#include <QByteArray>
#include <QUrl>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// How a text argument is written into the path. `component` escapes all but unreserved characters,
// `timestamp` also leaves colons and the letters of any script; a qint64 argument is written as
// digits whichever is set.
enum class Encoding : unsigned char { integer, component, timestamp };

// One piece of a path: a literal followed by an argument. Both are left out together when the
// argument is empty, which is how an optional query parameter disappears.
struct Segment {
    // Carries its own separators, such as "&limit=", since path() puts nothing between pieces. A
    // required first argument has the whole start of the path here.
    QLatin1StringView key;
    // Index into the row's `parameters` and equally into the endpoint's argument slots; path()
    // uses it unchecked, so it must stay below `parameterCount`.
    int parameter;
    Encoding encoding;
};

// One row of the table: what a case is called, what it takes and how its path is put together. The
// limit of three parameters is also the size of the slot array in make(), so a fourth needs both
// to grow.
struct CaseInfo {
    // For callers that ask caseName(); it has no part in the URL.
    QLatin1StringView name;
    APIEndpoint::Method method;
    // The names here are the ones integer() and text() look up, not the URL's keys: "callId" is
    // sent as "call_id".
    APIEndpoint::Parameter parameters[3];
    // Must equal the number of parameters written in the row. Entries past it are blank fillers,
    // and make() demands exactly this many arguments.
    int parameterCount;
    // Written whatever the arguments are. A row whose first argument is optional needs its path
    // here: in a segment's key it would vanish with the argument.
    QLatin1StringView prefix;
    Segment segments[3];
    // The number of segments path() visits; one written beyond it would be silently ignored.
    int segmentCount;
    // Written after the segments, filled or not; conversationsClosed uses it to end in
    // "&compact=1".
    QLatin1StringView suffix;
};

using ParamType = APIEndpoint::ParamType;
using Method = APIEndpoint::Method;

// Indexed by APIEndpoint::Case; the order must follow the enumeration.
constexpr CaseInfo kCases[] = {
    {"login"_L1, Method::post, {}, 0, "/auth.php?action=login"_L1, {}, 0, ""_L1},
    {"verifyOTP"_L1, Method::post, {}, 0, "/auth.php?action=verify-otp"_L1, {}, 0, ""_L1},
    {"logout"_L1, Method::get, {}, 0, "/auth.php?action=logout"_L1, {}, 0, ""_L1},
    {"me"_L1, Method::get, {}, 0, "/auth.php?action=me"_L1, {}, 0, ""_L1},
    {"extensions"_L1, Method::get, {}, 0, "/extensions.php"_L1, {}, 0, ""_L1},
    {"extensionByNumber"_L1, Method::get, {{"number"_L1, ParamType::text}}, 1, ""_L1, {{"/extensions.php?action=by_number&number="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"extensionDetail"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=get&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"extensionForwarding"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=forwarding&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateForwarding"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_forwarding&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"voipnowForwarding"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=voipnow_forwarding&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateVoipnowForwarding"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_voipnow_forwarding&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"voipnowSettings"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=voipnow_settings&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateGeneral"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_general&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateVoicemail"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_voicemail&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateRecording"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_recording&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"updateSip"_L1, Method::put, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/extensions.php?action=update_sip&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"bridgeStatus"_L1, Method::get, {{"number"_L1, ParamType::text}}, 1, ""_L1, {{"/voipnow_bridge.php?action=status&number="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"bridgeSetDND"_L1, Method::post, {{"number"_L1, ParamType::text}}, 1, ""_L1, {{"/voipnow_bridge.php?action=set_dnd&number="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"bridgeSetForwarding"_L1, Method::post, {{"number"_L1, ParamType::text}}, 1, ""_L1, {{"/voipnow_bridge.php?action=set_forwarding&number="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"bridgeSaveAll"_L1, Method::post, {{"number"_L1, ParamType::text}}, 1, ""_L1, {{"/voipnow_bridge.php?action=save_all&number="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"callHistory"_L1, Method::get, {}, 0, "/calls"_L1, {}, 0, ""_L1},
    {"callDetail"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/calls/"_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"makeCall"_L1, Method::post, {}, 0, "/calls/make"_L1, {}, 0, ""_L1},
    {"transferCall"_L1, Method::post, {}, 0, "/calls/transfer"_L1, {}, 0, ""_L1},
    {"operatorPanel"_L1, Method::get, {}, 0, "/operator.php?action=panel"_L1, {}, 0, ""_L1},
    {"operatorTransfer"_L1, Method::post, {}, 0, "/operator.php?action=transfer"_L1, {}, 0, ""_L1},
    {"operatorHangup"_L1, Method::post, {}, 0, "/operator.php?action=hangup"_L1, {}, 0, ""_L1},
    {"operatorHold"_L1, Method::post, {}, 0, "/operator.php?action=hold"_L1, {}, 0, ""_L1},
    {"operatorResume"_L1, Method::post, {}, 0, "/operator.php?action=resume"_L1, {}, 0, ""_L1},
    {"operatorPark"_L1, Method::post, {}, 0, "/operator.php?action=park"_L1, {}, 0, ""_L1},
    {"operatorRetrievePark"_L1, Method::post, {}, 0, "/operator.php?action=retrieve_park"_L1, {}, 0, ""_L1},
    {"operatorPickup"_L1, Method::post, {}, 0, "/operator.php?action=pickup"_L1, {}, 0, ""_L1},
    {"operatorOriginate"_L1, Method::post, {}, 0, "/operator.php?action=originate"_L1, {}, 0, ""_L1},
    {"operatorMonitor"_L1, Method::post, {}, 0, "/operator.php?action=monitor"_L1, {}, 0, ""_L1},
    {"operatorSetDND"_L1, Method::post, {}, 0, "/operator.php?action=set_dnd"_L1, {}, 0, ""_L1},
    {"operatorQueueAgent"_L1, Method::post, {}, 0, "/operator.php?action=queue_agent"_L1, {}, 0, ""_L1},
    {"operatorExtensionCalls"_L1, Method::get, {{"number"_L1, ParamType::text}, {"limit"_L1, ParamType::optionalInteger}}, 2, ""_L1, {{"/operator.php?action=extension_calls&number="_L1, 0, Encoding::component}, {"&limit="_L1, 1, Encoding::integer}}, 2, ""_L1},
    {"operatorCopilot"_L1, Method::get, {{"callId"_L1, ParamType::text}}, 1, ""_L1, {{"/operator.php?action=copilot&call_id="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"contacts"_L1, Method::get, {}, 0, "/contacts.php?action=list"_L1, {}, 0, ""_L1},
    {"contactCreate"_L1, Method::post, {}, 0, "/contacts.php?action=create"_L1, {}, 0, ""_L1},
    {"contactDetail"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/contacts.php?action=get&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"contactSearch"_L1, Method::get, {{"query"_L1, ParamType::text}}, 1, ""_L1, {{"/contacts.php?action=search&q="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"conversations"_L1, Method::get, {}, 0, "/conversations.php?action=conversations"_L1, {}, 0, ""_L1},
    {"conversationsFiltered"_L1, Method::get, {{"status"_L1, ParamType::text}}, 1, ""_L1, {{"/conversations.php?action=conversations&status="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"conversationsByChannel"_L1, Method::get, {{"channel"_L1, ParamType::text}}, 1, ""_L1, {{"/conversations.php?action=conversations&channel="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"conversationsCompact"_L1, Method::get, {{"updatedSince"_L1, ParamType::optionalText}}, 1, "/conversations.php?action=conversations&compact=1"_L1, {{"&updated_since="_L1, 0, Encoding::timestamp}}, 1, ""_L1},
    {"conversationsClosed"_L1, Method::get, {{"channel"_L1, ParamType::text}, {"limit"_L1, ParamType::integer}}, 2, ""_L1, {{"/conversations.php?action=conversations&status=closed&channel="_L1, 0, Encoding::component}, {"&limit="_L1, 1, Encoding::integer}}, 2, "&compact=1"_L1},
    {"conversationMessages"_L1, Method::get, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=messages&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationMessagesAfter"_L1, Method::get, {{"conversationId"_L1, ParamType::integer}, {"afterId"_L1, ParamType::integer}}, 2, ""_L1, {{"/conversations.php?action=messages&conversation_id="_L1, 0, Encoding::integer}, {"&after_id="_L1, 1, Encoding::integer}}, 2, ""_L1},
    {"conversationSendMessage"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=send&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationUploadMedia"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=upload_media&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationClose"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=close&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationTransfer"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=transfer&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationTransferToAI"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=transfer_to_ai&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationWindowStatus"_L1, Method::get, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=window_status&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"translateMessage"_L1, Method::get, {{"messageId"_L1, ParamType::integer}, {"targetLanguage"_L1, ParamType::text}}, 2, ""_L1, {{"/conversations.php?action=translate_message&message_id="_L1, 0, Encoding::integer}, {"&target_language="_L1, 1, Encoding::component}}, 2, ""_L1},
    {"translateConversation"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=translate_conversation&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"setCustomerLanguage"_L1, Method::post, {{"conversationId"_L1, ParamType::integer}}, 1, ""_L1, {{"/conversations.php?action=set_customer_language&conversation_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"conversationAgents"_L1, Method::get, {}, 0, "/conversations.php?action=agents"_L1, {}, 0, ""_L1},
    {"conversationTake"_L1, Method::post, {}, 0, "/conversations.php?action=take"_L1, {}, 0, ""_L1},
    {"whatsappTemplates"_L1, Method::get, {}, 0, "/conversations.php?action=templates_list&with_approval=1&page_size=50"_L1, {}, 0, ""_L1},
    {"whatsappStart"_L1, Method::post, {}, 0, "/conversations.php?action=start_whatsapp"_L1, {}, 0, ""_L1},
    {"detectLanguage"_L1, Method::get, {}, 0, "/conversations.php?action=detect_language"_L1, {}, 0, ""_L1},
    {"registerPushToken"_L1, Method::post, {}, 0, "/devices.php?action=register_push"_L1, {}, 0, ""_L1},
    {"unregisterPushToken"_L1, Method::post, {}, 0, "/devices.php?action=unregister_push"_L1, {}, 0, ""_L1},
    {"settings"_L1, Method::get, {}, 0, "/settings"_L1, {}, 0, ""_L1},
    {"updateSettings"_L1, Method::put, {}, 0, "/settings"_L1, {}, 0, ""_L1},
    {"restaurantReservations"_L1, Method::get, {{"date"_L1, ParamType::text}}, 1, ""_L1, {{"/restaurant.php?action=reservations&date="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"restaurantReservation"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/restaurant.php?action=reservation&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantReservationCreate"_L1, Method::post, {}, 0, "/restaurant.php?action=reservation_create"_L1, {}, 0, ""_L1},
    {"restaurantReservationUpdate"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/restaurant.php?action=reservation_update&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantReservationStatus"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/restaurant.php?action=reservation_status&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantReservationCancel"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/restaurant.php?action=reservation_cancel&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantAvailability"_L1, Method::get, {{"date"_L1, ParamType::text}, {"partySize"_L1, ParamType::integer}, {"shift"_L1, ParamType::text}}, 3, ""_L1, {{"/restaurant.php?action=availability&date="_L1, 0, Encoding::component}, {"&party_size="_L1, 1, Encoding::integer}, {"&shift="_L1, 2, Encoding::component}}, 3, ""_L1},
    {"restaurantTableStatus"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/restaurant.php?action=table_status&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantClientSearch"_L1, Method::get, {{"query"_L1, ParamType::text}}, 1, ""_L1, {{"/restaurant.php?action=client_search&q="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"restaurantMenuItems"_L1, Method::get, {{"categoryId"_L1, ParamType::optionalInteger}}, 1, "/restaurant.php?action=menu_items"_L1, {{"&category_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"restaurantZones"_L1, Method::get, {}, 0, "/restaurant.php?action=zones"_L1, {}, 0, ""_L1},
    {"restaurantTables"_L1, Method::get, {}, 0, "/restaurant.php?action=tables"_L1, {}, 0, ""_L1},
    {"restaurantFloorMap"_L1, Method::get, {}, 0, "/restaurant.php?action=floor_map"_L1, {}, 0, ""_L1},
    {"restaurantClients"_L1, Method::get, {}, 0, "/restaurant.php?action=clients"_L1, {}, 0, ""_L1},
    {"restaurantClientCreate"_L1, Method::post, {}, 0, "/restaurant.php?action=client_create"_L1, {}, 0, ""_L1},
    {"restaurantStats"_L1, Method::get, {}, 0, "/restaurant.php?action=stats"_L1, {}, 0, ""_L1},
    {"restaurantSettings"_L1, Method::get, {}, 0, "/restaurant.php?action=settings"_L1, {}, 0, ""_L1},
    {"restaurantMenuCategories"_L1, Method::get, {}, 0, "/restaurant.php?action=menu_categories"_L1, {}, 0, ""_L1},
    {"salonAppointments"_L1, Method::get, {{"date"_L1, ParamType::text}}, 1, ""_L1, {{"/salon.php?action=appointments&date="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"salonAppointment"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/salon.php?action=appointment&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"salonAppointmentCreate"_L1, Method::post, {}, 0, "/salon.php?action=appointment_create"_L1, {}, 0, ""_L1},
    {"salonAppointmentStatus"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/salon.php?action=appointment_status&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"salonAppointmentCancel"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/salon.php?action=appointment_cancel&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"salonAvailability"_L1, Method::get, {{"workerId"_L1, ParamType::integer}, {"serviceId"_L1, ParamType::integer}, {"date"_L1, ParamType::text}}, 3, ""_L1, {{"/salon.php?action=availability&worker_id="_L1, 0, Encoding::integer}, {"&service_id="_L1, 1, Encoding::integer}, {"&date="_L1, 2, Encoding::component}}, 3, ""_L1},
    {"salonWorker"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/salon.php?action=worker&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"salonWorkers"_L1, Method::get, {}, 0, "/salon.php?action=workers"_L1, {}, 0, ""_L1},
    {"salonServices"_L1, Method::get, {}, 0, "/salon.php?action=services"_L1, {}, 0, ""_L1},
    {"salonServiceCategories"_L1, Method::get, {}, 0, "/salon.php?action=service_categories"_L1, {}, 0, ""_L1},
    {"salonClients"_L1, Method::get, {}, 0, "/salon.php?action=clients"_L1, {}, 0, ""_L1},
    {"salonClientSearch"_L1, Method::get, {{"query"_L1, ParamType::text}}, 1, ""_L1, {{"/salon.php?action=client_search&q="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"salonClientCreate"_L1, Method::post, {}, 0, "/salon.php?action=client_create"_L1, {}, 0, ""_L1},
    {"salonStats"_L1, Method::get, {}, 0, "/salon.php?action=stats"_L1, {}, 0, ""_L1},
    {"dentalAppointments"_L1, Method::get, {{"date"_L1, ParamType::text}}, 1, ""_L1, {{"/dental.php?action=appointments&date="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"dentalAppointment"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=appointment&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalAppointmentCreate"_L1, Method::post, {}, 0, "/dental.php?action=appointment_create"_L1, {}, 0, ""_L1},
    {"dentalAppointmentStatus"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=appointment_status&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalAppointmentCancel"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=appointment_cancel&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalPatientSearch"_L1, Method::get, {{"query"_L1, ParamType::text}}, 1, ""_L1, {{"/dental.php?action=patient_search&q="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"dentalPatient"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=patient&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalPatients"_L1, Method::get, {}, 0, "/dental.php?action=patients"_L1, {}, 0, ""_L1},
    {"dentalPatientCreate"_L1, Method::post, {}, 0, "/dental.php?action=patient_create"_L1, {}, 0, ""_L1},
    {"dentalOdontogram"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=odontogram&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalOdontogramSave"_L1, Method::post, {}, 0, "/dental.php?action=odontogram_save"_L1, {}, 0, ""_L1},
    {"dentalTreatmentPlans"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=treatment_plans&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalClinicalHistory"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/dental.php?action=clinical_history&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"dentalTreatments"_L1, Method::get, {}, 0, "/dental.php?action=treatments"_L1, {}, 0, ""_L1},
    {"dentalTreatmentCategories"_L1, Method::get, {}, 0, "/dental.php?action=treatment_categories"_L1, {}, 0, ""_L1},
    {"dentalWorkers"_L1, Method::get, {}, 0, "/dental.php?action=workers"_L1, {}, 0, ""_L1},
    {"dentalStats"_L1, Method::get, {}, 0, "/dental.php?action=stats"_L1, {}, 0, ""_L1},
    {"vetAppointments"_L1, Method::get, {{"date"_L1, ParamType::text}}, 1, ""_L1, {{"/veterinary.php?action=appointments&date="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"vetAppointmentStatus"_L1, Method::post, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=appointment_status&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetAppointmentSave"_L1, Method::post, {}, 0, "/veterinary.php?action=appointment_save"_L1, {}, 0, ""_L1},
    {"vetOwner"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=owner_detail&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetOwners"_L1, Method::get, {}, 0, "/veterinary.php?action=owners"_L1, {}, 0, ""_L1},
    {"vetOwnerSave"_L1, Method::post, {}, 0, "/veterinary.php?action=owner_save"_L1, {}, 0, ""_L1},
    {"vetPatient"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=patient_detail&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetPatients"_L1, Method::get, {}, 0, "/veterinary.php?action=patients"_L1, {}, 0, ""_L1},
    {"vetPatientSave"_L1, Method::post, {}, 0, "/veterinary.php?action=patient_save"_L1, {}, 0, ""_L1},
    {"vetClinicalHistory"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=clinical_history&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetClinicalHistorySave"_L1, Method::post, {}, 0, "/veterinary.php?action=clinical_history_save"_L1, {}, 0, ""_L1},
    {"vetVaccinations"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=vaccinations&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetVaccinationSave"_L1, Method::post, {}, 0, "/veterinary.php?action=vaccination_save"_L1, {}, 0, ""_L1},
    {"vetDewormings"_L1, Method::get, {{"patientId"_L1, ParamType::integer}}, 1, ""_L1, {{"/veterinary.php?action=dewormings&patient_id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"vetDewormingSave"_L1, Method::post, {}, 0, "/veterinary.php?action=deworming_save"_L1, {}, 0, ""_L1},
    {"vetWorkers"_L1, Method::get, {}, 0, "/veterinary.php?action=workers"_L1, {}, 0, ""_L1},
    {"vetServices"_L1, Method::get, {}, 0, "/veterinary.php?action=services"_L1, {}, 0, ""_L1},
    {"vetSpecies"_L1, Method::get, {}, 0, "/veterinary.php?action=species"_L1, {}, 0, ""_L1},
    {"vetStats"_L1, Method::get, {}, 0, "/veterinary.php?action=stats"_L1, {}, 0, ""_L1},
    {"faqCompanies"_L1, Method::get, {}, 0, "/faq.php?action=companies"_L1, {}, 0, ""_L1},
    {"faqCategories"_L1, Method::get, {{"company"_L1, ParamType::text}}, 1, ""_L1, {{"/faq.php?action=categories&company="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"faqArticles"_L1, Method::get, {{"company"_L1, ParamType::text}}, 1, ""_L1, {{"/faq.php?action=articles&company="_L1, 0, Encoding::component}}, 1, ""_L1},
    {"faqArticle"_L1, Method::get, {{"id"_L1, ParamType::integer}}, 1, ""_L1, {{"/faq.php?action=article&id="_L1, 0, Encoding::integer}}, 1, ""_L1},
    {"faqSearch"_L1, Method::get, {{"query"_L1, ParamType::text}, {"company"_L1, ParamType::optionalText}}, 2, ""_L1, {{"/faq.php?action=search&q="_L1, 0, Encoding::component}, {"&company="_L1, 1, Encoding::component}}, 2, ""_L1},
    {"faqVote"_L1, Method::post, {}, 0, "/faq.php?action=vote"_L1, {}, 0, ""_L1},
};
// Catches a row too many or too few, but not two rows swapped: those would compile and send one
// call to the other's address.
static_assert(std::size(kCases) == APIEndpoint::caseCount);

// Indexes without a check, so the case must be a real enumerator; make() tests the range itself
// before it touches the table.
const CaseInfo &info(APIEndpoint::Case kind)
{
    return kCases[static_cast<int>(kind)];
}

// Writes each UTF-8 byte as "%" and two hex digits, plain letters included: "é" is the bytes C3 A9
// and becomes "%C3%A9".
void appendPercent(QString &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        // Plain char may be signed; without the cast, a byte above 0x7F could give a negative
        // index into `hex`.
        const auto b = static_cast<unsigned char>(c);
        out += u'%';
        // High half first: "+" is 0x2B, so the digits are "2" and then "B".
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 0xF]);
    }
}

// Letters, marks and digits of any script, "-" and ":" stay; the rest is
// percent-encoded, so zone offsets ("+01:00") and fractions survive a query.
QString timestampEncoded(const QString &text)
{
    QString out;
    // Three places per character suffice for ASCII text, where the longest result is "%XX"; other
    // text may make the string grow.
    out.reserve(text.size() * 3);
    // Goes by code point rather than UTF-16 unit, so a character outside the basic plane is
    // classified and encoded whole, not as two surrogates.
    for (const char32_t cp : text.toUcs4()) {
        const auto category = QChar::category(cp);
        // Relies on the order of QChar's categories: marks and numbers come first, up to
        // Number_Other, and the letters form a later run of their own. "T03:04:05.5+01:00" thus
        // becomes "T03:04:05%2E5%2B01:00".
        const bool keep = cp == U'-' || cp == U':'
            || category <= QChar::Number_Other
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (keep)
            out += QString::fromUcs4(&cp, 1);
        else
            appendPercent(out, QString::fromUcs4(&cp, 1));
    }
    return out;
}

// Gives the text that follows a segment's key. The argument must not be empty: std::get would
// throw, which is why path() skips such arguments first.
QString encoded(const APIEndpoint::Arg &arg, Encoding encoding)
{
    // Digits and a minus sign need no escaping, so the encoding is not consulted for a number.
    if (const auto *number = std::get_if<qint64>(&arg))
        return QString::number(*number);
    const QString &text = std::get<QString>(arg);
    switch (encoding) {
    // Text under either of the other encodings goes through full percent-encoding: "a&b c" becomes
    // "a%26b%20c".
    case Encoding::timestamp:
        return timestampEncoded(text);
    case Encoding::integer:
    case Encoding::component:
        break;
    }
    // Every reserved character is escaped: a value can never add or override
    // another query parameter ("+34 600" must not arrive as " 34 600").
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Used by make() on arguments whose kind the compiler has not checked. A required type asks for
// exactly its own kind; an optional one refuses just the opposite kind, so an empty argument
// passes.
bool fits(const APIEndpoint::Arg &arg, ParamType type)
{
    switch (type) {
    case ParamType::integer:
        return std::holds_alternative<qint64>(arg);
    case ParamType::optionalInteger:
        return !std::holds_alternative<QString>(arg);
    case ParamType::text:
        return std::holds_alternative<QString>(arg);
    case ParamType::optionalText:
        return !std::holds_alternative<qint64>(arg);
    }
    // Reached only with a value outside the enumeration, which fits nothing.
    return false;
}

// The position found is also the argument's slot. The comparison is case-sensitive and a name the
// case does not have gives -1, which callers must test before indexing.
int parameterIndex(const CaseInfo &c, QLatin1StringView name)
{
    for (int i = 0; i < c.parameterCount; ++i) {
        if (c.parameters[i].name == name)
            return i;
    }
    return -1;
}

} // namespace

// This and the factories below call the constructor directly, without make()'s checks. Their
// signatures fix the kinds, but the order of the arguments has to follow the row's parameters by
// hand.
APIEndpoint APIEndpoint::login()
{
    return APIEndpoint(Case::login, {});
}

APIEndpoint APIEndpoint::verifyOTP()
{
    return APIEndpoint(Case::verifyOTP, {});
}

// Sent as GET, like the reads around it; the method comes from the table row, not from anything
// here.
APIEndpoint APIEndpoint::logout()
{
    return APIEndpoint(Case::logout, {});
}

APIEndpoint APIEndpoint::me()
{
    return APIEndpoint(Case::me, {});
}

APIEndpoint APIEndpoint::extensions()
{
    return APIEndpoint(Case::extensions, {});
}

// The number is text, so leading zeros and a plus sign are kept: "+34 600" is sent as
// "number=%2B34%20600".
APIEndpoint APIEndpoint::extensionByNumber(QString number)
{
    return APIEndpoint(Case::extensionByNumber, {Arg{std::move(number)}});
}

// For id 42 the path is "/extensions.php?action=get&id=42". The id's range is not checked; zero or
// a negative number is written as it is.
APIEndpoint APIEndpoint::extensionDetail(qint64 id)
{
    return APIEndpoint(Case::extensionDetail, {Arg{id}});
}

APIEndpoint APIEndpoint::extensionForwarding(qint64 id)
{
    return APIEndpoint(Case::extensionForwarding, {Arg{id}});
}

// A PUT whose path holds just the id; the new values are no part of the endpoint and have to be
// given with the request.
APIEndpoint APIEndpoint::updateForwarding(qint64 id)
{
    return APIEndpoint(Case::updateForwarding, {Arg{id}});
}

APIEndpoint APIEndpoint::voipnowForwarding(qint64 id)
{
    return APIEndpoint(Case::voipnowForwarding, {Arg{id}});
}

// Differs from updateForwarding() in the action alone. Both take a bare id, so the compiler will
// not notice one used for the other.
APIEndpoint APIEndpoint::updateVoipnowForwarding(qint64 id)
{
    return APIEndpoint(Case::updateVoipnowForwarding, {Arg{id}});
}

APIEndpoint APIEndpoint::voipnowSettings(qint64 id)
{
    return APIEndpoint(Case::voipnowSettings, {Arg{id}});
}

// The four updates from here to updateSip() share one shape, PUT with the id in the query, and are
// told apart by their action.
APIEndpoint APIEndpoint::updateGeneral(qint64 id)
{
    return APIEndpoint(Case::updateGeneral, {Arg{id}});
}

APIEndpoint APIEndpoint::updateVoicemail(qint64 id)
{
    return APIEndpoint(Case::updateVoicemail, {Arg{id}});
}

APIEndpoint APIEndpoint::updateRecording(qint64 id)
{
    return APIEndpoint(Case::updateRecording, {Arg{id}});
}

APIEndpoint APIEndpoint::updateSip(qint64 id)
{
    return APIEndpoint(Case::updateSip, {Arg{id}});
}

// The bridge calls identify their target by a number as text, where the calls above take an
// integer id. This one is a GET; the three after it are POSTs to the same script.
APIEndpoint APIEndpoint::bridgeStatus(QString number)
{
    return APIEndpoint(Case::bridgeStatus, {Arg{std::move(number)}});
}

APIEndpoint APIEndpoint::bridgeSetDND(QString number)
{
    return APIEndpoint(Case::bridgeSetDND, {Arg{std::move(number)}});
}

APIEndpoint APIEndpoint::bridgeSetForwarding(QString number)
{
    return APIEndpoint(Case::bridgeSetForwarding, {Arg{std::move(number)}});
}

APIEndpoint APIEndpoint::bridgeSaveAll(QString number)
{
    return APIEndpoint(Case::bridgeSaveAll, {Arg{std::move(number)}});
}

// Has no parameters, so any filter must come through the query map that APIClient::request()
// accepts.
APIEndpoint APIEndpoint::callHistory()
{
    return APIEndpoint(Case::callHistory, {});
}

// The id is part of the path itself, not of a query: the segment's key is "/calls/", so id 42
// gives "/calls/42".
APIEndpoint APIEndpoint::callDetail(qint64 id)
{
    return APIEndpoint(Case::callDetail, {Arg{id}});
}

APIEndpoint APIEndpoint::makeCall()
{
    return APIEndpoint(Case::makeCall, {});
}

APIEndpoint APIEndpoint::transferCall()
{
    return APIEndpoint(Case::transferCall, {});
}

// The path is the same on every call, so successive polls ask for the same thing and their replies
// can be compared byte for byte.
APIEndpoint APIEndpoint::operatorPanel()
{
    return APIEndpoint(Case::operatorPanel, {});
}

// From here to operatorQueueAgent() the operator actions are POSTs without arguments. Their paths
// do not say which call or extension is meant; that has to travel in the request body.
APIEndpoint APIEndpoint::operatorTransfer()
{
    return APIEndpoint(Case::operatorTransfer, {});
}

APIEndpoint APIEndpoint::operatorHangup()
{
    return APIEndpoint(Case::operatorHangup, {});
}

APIEndpoint APIEndpoint::operatorHold()
{
    return APIEndpoint(Case::operatorHold, {});
}

APIEndpoint APIEndpoint::operatorResume()
{
    return APIEndpoint(Case::operatorResume, {});
}

APIEndpoint APIEndpoint::operatorPark()
{
    return APIEndpoint(Case::operatorPark, {});
}

APIEndpoint APIEndpoint::operatorRetrievePark()
{
    return APIEndpoint(Case::operatorRetrievePark, {});
}

APIEndpoint APIEndpoint::operatorPickup()
{
    return APIEndpoint(Case::operatorPickup, {});
}

APIEndpoint APIEndpoint::operatorOriginate()
{
    return APIEndpoint(Case::operatorOriginate, {});
}

APIEndpoint APIEndpoint::operatorMonitor()
{
    return APIEndpoint(Case::operatorMonitor, {});
}

APIEndpoint APIEndpoint::operatorSetDND()
{
    return APIEndpoint(Case::operatorSetDND, {});
}

APIEndpoint APIEndpoint::operatorQueueAgent()
{
    return APIEndpoint(Case::operatorQueueAgent, {});
}

// For "101" and 20 the path ends in "&number=101&limit=20"; without a limit it ends in
// "&number=101". A limit of 0 is a value like another and is sent as "&limit=0".
APIEndpoint APIEndpoint::operatorExtensionCalls(QString number, std::optional<qint64> limit)
{
    return APIEndpoint(Case::operatorExtensionCalls, {Arg{std::move(number)}, optionalArg(std::move(limit))});
}

// The id is text here, unlike callDetail()'s integer, so it is read back with text() and not with
// integer().
APIEndpoint APIEndpoint::operatorCopilot(QString callId)
{
    return APIEndpoint(Case::operatorCopilot, {Arg{std::move(callId)}});
}

APIEndpoint APIEndpoint::contacts()
{
    return APIEndpoint(Case::contacts, {});
}

APIEndpoint APIEndpoint::contactCreate()
{
    return APIEndpoint(Case::contactCreate, {});
}

APIEndpoint APIEndpoint::contactDetail(qint64 id)
{
    return APIEndpoint(Case::contactDetail, {Arg{id}});
}

// An empty query is still an argument: the path then ends in "&q=" rather than losing the key.
APIEndpoint APIEndpoint::contactSearch(QString query)
{
    return APIEndpoint(Case::contactSearch, {Arg{std::move(query)}});
}

APIEndpoint APIEndpoint::conversations()
{
    return APIEndpoint(Case::conversations, {});
}

// Adds a status to the list that conversations() asks for. The value is passed on unchecked, so a
// misspelt status is left for the server to judge.
APIEndpoint APIEndpoint::conversationsFiltered(QString status)
{
    return APIEndpoint(Case::conversationsFiltered, {Arg{std::move(status)}});
}

// Filters by channel alone; a status cannot be added here. conversationsClosed() is the case that
// sends both.
APIEndpoint APIEndpoint::conversationsByChannel(QString channel)
{
    return APIEndpoint(Case::conversationsByChannel, {Arg{std::move(channel)}});
}

// Without a time the path is the prefix, ending in "&compact=1". With one, "&updated_since=" and
// the time follow, the plus sign of a zone offset escaped so that it does not arrive as a space.
APIEndpoint APIEndpoint::conversationsCompact(std::optional<QString> updatedSince)
{
    return APIEndpoint(Case::conversationsCompact, {optionalArg(std::move(updatedSince))});
}

// For "web" and 50 the query reads
// "action=conversations&status=closed&channel=web&limit=50&compact=1". The status is fixed in the
// row, and the limit is required, unlike operatorExtensionCalls()'s.
APIEndpoint APIEndpoint::conversationsClosed(QString channel, qint64 limit)
{
    return APIEndpoint(Case::conversationsClosed, {Arg{std::move(channel)}, Arg{limit}});
}

APIEndpoint APIEndpoint::conversationMessages(qint64 conversationId)
{
    return APIEndpoint(Case::conversationMessages, {Arg{conversationId}});
}

// Both arguments are qint64, so swapping them compiles. The conversation comes first: 7 and 120
// give "&conversation_id=7&after_id=120".
APIEndpoint APIEndpoint::conversationMessagesAfter(qint64 conversationId, qint64 afterId)
{
    return APIEndpoint(Case::conversationMessagesAfter, {Arg{conversationId}, Arg{afterId}});
}

APIEndpoint APIEndpoint::conversationSendMessage(qint64 conversationId)
{
    return APIEndpoint(Case::conversationSendMessage, {Arg{conversationId}});
}

// APIClient::uploadMultipart() posts to whatever path it is handed without looking at the method;
// this row says POST as well, so the two agree.
APIEndpoint APIEndpoint::conversationUploadMedia(qint64 conversationId)
{
    return APIEndpoint(Case::conversationUploadMedia, {Arg{conversationId}});
}

APIEndpoint APIEndpoint::conversationClose(qint64 conversationId)
{
    return APIEndpoint(Case::conversationClose, {Arg{conversationId}});
}

// Names the conversation but not who receives it; the receiver has to be given in the request
// body.
APIEndpoint APIEndpoint::conversationTransfer(qint64 conversationId)
{
    return APIEndpoint(Case::conversationTransfer, {Arg{conversationId}});
}

APIEndpoint APIEndpoint::conversationTransferToAI(qint64 conversationId)
{
    return APIEndpoint(Case::conversationTransferToAI, {Arg{conversationId}});
}

APIEndpoint APIEndpoint::conversationWindowStatus(qint64 conversationId)
{
    return APIEndpoint(Case::conversationWindowStatus, {Arg{conversationId}});
}

// Mixes the two kinds, so a swap would not compile. For 9 and "en" the path ends in
// "&message_id=9&target_language=en", and the request is a GET.
APIEndpoint APIEndpoint::translateMessage(qint64 messageId, QString targetLanguage)
{
    return APIEndpoint(Case::translateMessage, {Arg{messageId}, Arg{std::move(targetLanguage)}});
}

// Unlike translateMessage() this is a POST, and the path holds no target language.
APIEndpoint APIEndpoint::translateConversation(qint64 conversationId)
{
    return APIEndpoint(Case::translateConversation, {Arg{conversationId}});
}

APIEndpoint APIEndpoint::setCustomerLanguage(qint64 conversationId)
{
    return APIEndpoint(Case::setCustomerLanguage, {Arg{conversationId}});
}

APIEndpoint APIEndpoint::conversationAgents()
{
    return APIEndpoint(Case::conversationAgents, {});
}

// Unlike closing or transferring, taking has no conversation id in its path, so
// integer("conversationId") finds nothing on this endpoint.
APIEndpoint APIEndpoint::conversationTake()
{
    return APIEndpoint(Case::conversationTake, {});
}

// The approval flag and the page size of 50 are fixed in the row's prefix; a caller cannot change
// them through the endpoint.
APIEndpoint APIEndpoint::whatsappTemplates()
{
    return APIEndpoint(Case::whatsappTemplates, {});
}

APIEndpoint APIEndpoint::whatsappStart()
{
    return APIEndpoint(Case::whatsappStart, {});
}

// A GET without parameters: the text to examine is not part of the endpoint and has to be added to
// the request.
APIEndpoint APIEndpoint::detectLanguage()
{
    return APIEndpoint(Case::detectLanguage, {});
}

APIEndpoint APIEndpoint::registerPushToken()
{
    return APIEndpoint(Case::registerPushToken, {});
}

APIEndpoint APIEndpoint::unregisterPushToken()
{
    return APIEndpoint(Case::unregisterPushToken, {});
}

// Shares the path "/settings" with updateSettings(). Only the method, GET here and PUT there,
// tells the two apart, so a log or cache keyed by path alone would confuse them.
APIEndpoint APIEndpoint::settings()
{
    return APIEndpoint(Case::settings, {});
}

APIEndpoint APIEndpoint::updateSettings()
{
    return APIEndpoint(Case::updateSettings, {});
}

// Nothing becomes an empty Arg, which path() skips together with its key. Zero is not nothing: it
// is kept and written.
APIEndpoint::Arg APIEndpoint::optionalArg(std::optional<qint64> value)
{
    return value ? Arg{*value} : Arg{};
}

// A present but empty string stays a string, so its key is sent without a value; pass no value at
// all to drop the key.
APIEndpoint::Arg APIEndpoint::optionalArg(std::optional<QString> value)
{
    return value ? Arg{std::move(*value)} : Arg{};
}

// Builds an endpoint from a case and arguments known only at run time. An unknown case, a wrong
// number of arguments or one of the wrong kind gives nothing, without saying which it was.
std::optional<APIEndpoint> APIEndpoint::make(Case kind, std::vector<Arg> args)
{
    // As an unsigned number a negative case becomes a huge one, so the single comparison below
    // refuses both ends.
    const auto index = static_cast<std::size_t>(kind);
    if (index >= std::size(kCases))
        return std::nullopt;
    const CaseInfo &c = kCases[index];
    // Compares an unsigned size with a signed count without converting either. An optional
    // parameter still takes its place: conversationsCompact needs one Arg, possibly empty, and an
    // empty list is refused.
    if (std::cmp_not_equal(args.size(), c.parameterCount))
        return std::nullopt;
    // Slots past the case's parameters stay empty. The count test above must come first, since the
    // loop indexes `args` up to that count.
    std::array<Arg, 3> slots;
    for (int i = 0; i < c.parameterCount; ++i) {
        // Checked before the move, while the argument still holds its value. The vector is this
        // function's own, so giving up halfway leaves nothing half built.
        if (!fits(args[i], c.parameters[i].type))
            return std::nullopt;
        slots[i] = std::move(args[i]);
    }
    return APIEndpoint(kind, std::move(slots));
}

// A view into the constant table: it stays valid for the whole run and needs no copy. The count
// trims the blank entries, so a case without parameters gives an empty span.
std::span<const APIEndpoint::Parameter> APIEndpoint::parameters(Case kind)
{
    const CaseInfo &c = info(kind);
    return std::span<const Parameter>(c.parameters, static_cast<std::size_t>(c.parameterCount));
}

// The view points at a string literal, so it may be kept for as long as the program runs.
QLatin1StringView APIEndpoint::caseName(Case kind)
{
    return info(kind).name;
}

APIEndpoint::Method APIEndpoint::method(Case kind)
{
    return info(kind).method;
}

// The verb as it stands in an HTTP request line, in capitals.
QByteArray APIEndpoint::methodName() const
{
    switch (method()) {
    case Method::get:
        return QByteArrayLiteral("GET");
    case Method::post:
        return QByteArrayLiteral("POST");
    case Method::put:
        return QByteArrayLiteral("PUT");
    }
    // Reached only if the method is not one of the enumerators; it gives a value on every way out
    // of the function.
    return QByteArrayLiteral("GET");
}

// Text values in the result are already escaped; escaping it again would turn "%2B" into "%252B".
// For faqSearch with "visa" and no company it gives "/faq.php?action=search&q=visa".
QString APIEndpoint::path() const
{
    const CaseInfo &c = info(m_kind);
    QString out = c.prefix;
    for (int i = 0; i < c.segmentCount; ++i) {
        const Segment &s = c.segments[i];
        const Arg &arg = m_args[s.parameter];
        // Skips the key along with the missing value, and keeps encoded() from being asked for
        // text that is not there.
        if (std::holds_alternative<std::monostate>(arg))
            continue;
        out += s.key;
        out += encoded(arg, s.encoding);
    }
    // Comes last even when segments were skipped, so a suffix must make sense right after the
    // prefix.
    out += c.suffix;
    return out;
}

// Nothing means any of three things: the case has no such parameter, its optional value was left
// out, or it holds text. A caller that must tell them apart can ask parameters().
std::optional<qint64> APIEndpoint::integer(QLatin1StringView parameter) const
{
    const int i = parameterIndex(info(m_kind), parameter);
    if (i < 0)
        return std::nullopt;
    if (const auto *v = std::get_if<qint64>(&m_args[i]))
        return *v;
    return std::nullopt;
}

// The counterpart for text. It gives a copy of the value as it was passed in, before the escaping
// that path() applies.
std::optional<QString> APIEndpoint::text(QLatin1StringView parameter) const
{
    const int i = parameterIndex(info(m_kind), parameter);
    if (i < 0)
        return std::nullopt;
    if (const auto *v = std::get_if<QString>(&m_args[i]))
        return *v;
    return std::nullopt;
}

QString APIEndpoint::baseURL(const std::optional<QString> &provisionedServer,
                             const std::optional<QString> &tenantSubdomain)
{
    if (provisionedServer && !provisionedServer->isEmpty())
        return u"https://"_s + *provisionedServer;
    return u"https://"_s + tenantSubdomain.value_or(QString()) + u'.'
        + QLatin1StringView(corvalto::build::vendorDomain);
}

QString APIEndpoint::baseURL(const APICredentials *credentials)
{
    // Without credentials neither source is known, and the other overload falls back to the vendor
    // domain.
    if (!credentials)
        return baseURL(std::nullopt, std::nullopt);
    // Read once and kept, so the value tested is the value used even if the stored one changes
    // meanwhile.
    const auto server = credentials->provisionedServer();
    // The same test as in the overload above, made here so that the subdomain is fetched only when
    // no provisioned server decides the matter.
    if (server && !server->isEmpty())
        return baseURL(server, std::nullopt);
    return baseURL(std::nullopt, credentials->tenantSubdomain());
}
