/*
 * Writes ready-made JSON replies for a demo contact list, user and call history, as UTF-8 bytes.
 * Rows come from two constant tables, where calls refer to contacts by position; member collects
 * the key and value pairs of an object and envelope wraps the finished data as a successful reply.
 * Times are stored as seconds before the moment passed in, so the data looks equally recent
 * whenever it is requested.
 */
#include "api/CannedResponses.h"

#include <QLocale>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace canned {
namespace {

// The views do not own their text, which works because the table below fills them from string
// literals that live as long as the program.
struct DemoContact {
    int id;
    QStringView firstName;
    QStringView lastName;
    QStringView company;   // empty: left out
    QStringView email;     // empty: left out
    QStringView mobile;
    QStringView work;      // empty: left out
    QStringView home;      // empty: left out
    qint64 createdSecondsAgo;
};

// Order matters: calls find their contact by position, so inserting or moving a row changes who
// they refer to. The last column is an age in seconds, for example 432'000 for five days.
constexpr DemoContact kContacts[] = {
    {1, u"Marta", u"Iglesias", u"Clínica Dental Sonrisa", u"marta@clinicasonrisa.example", u"+34 611 204 318", u"+34 912 447 100", {}, 3'456'000},
    {2, u"Javier", u"Ortega", u"Restaurante El Olivo", u"javier@elolivo.example", u"+34 622 518 904", {}, {}, 3'024'000},
    {3, u"Carmen", u"Ruiz", u"Peluquería Bucles", u"carmen@bucles.example", u"+34 633 702 145", {}, {}, 2'592'000},
    {4, u"Andrés", u"Molina", u"Clínica Veterinaria Huellas", {}, u"+34 644 390 276", u"+34 913 208 554", {}, 2'419'200},
    {5, u"Lucas", u"Navarro", {}, {}, u"+34 655 871 032", {}, {}, 1'728'000},
    {6, u"Elena", u"Castro", u"Asesoría Castro y Vidal", u"elena@castrovidal.example", u"+34 666 125 489", {}, {}, 1'296'000},
    {7, u"Pablo", u"Serrano", {}, {}, u"+34 677 934 610", {}, u"+34 915 662 780", 864'000},
    {8, u"Rosa", u"Delgado", u"Talleres Delgado", {}, u"+34 688 407 253", {}, {}, 432'000},
};

struct DemoCall {
    int id;
    bool inbound;
    bool answered;
    int contact; // index into kContacts + 1
    // When false, the name on the demo user's own side of the call is left out; the contact's name
    // is always written.
    bool ownNameGiven;
    // For answered calls this must be larger than endAgo, as the duration is their difference.
    qint64 startAgo;
    qint64 endAgo; // ignored for missed calls
};

constexpr DemoCall kCalls[] = {
    {2001, true, true, 1, true, 1'800, 1'710},
    {2002, false, true, 2, true, 5'400, 5'160},
    {2003, true, false, 5, false, 9'000, 0},
    {2004, false, true, 3, true, 14'400, 14'280},
    {2005, true, true, 6, false, 28'800, 28'620},
    {2006, true, false, 4, false, 43'200, 0},
    {2007, false, true, 7, true, 90'000, 89'700},
};

QString quoted(QStringView text)
{
    QString out = u"\""_s;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            out += u"\\u%1"_s.arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString dateAgo(const QDateTime &now, qint64 seconds)
{
    // The C locale keeps digits and layout independent of the user's settings. The result is local
    // time with no offset written.
    return quoted(QLocale::c().toString(now.addSecs(-seconds).toLocalTime(), u"yyyy-MM-dd HH:mm:ss"_s));
}

// Only the key is quoted here. The value must already be valid JSON, so text has to go through
// quoted first, while numbers and null are passed bare.
void member(QStringList &members, QStringView key, const QString &jsonValue)
{
    members.push_back(quoted(key) + u':' + jsonValue);
}

QByteArray envelope(const QString &data)
{
    return (u"{\"success\":true,\"data\":"_s + data + u'}').toUtf8();
}

} // namespace

QByteArray contacts(const QDateTime &now)
{
    QStringList rows;
    for (const DemoContact &c : kContacts) {
        QStringList m;
        member(m, u"id", QString::number(c.id));
        member(m, u"tenant_id", u"1"_s);
        member(m, u"first_name", quoted(c.firstName));
        member(m, u"last_name", quoted(c.lastName));
        // Empty optional fields lose their key altogether instead of being sent as an empty
        // string.
        if (!c.company.isEmpty())
            member(m, u"company", quoted(c.company));
        if (!c.email.isEmpty())
            member(m, u"email", quoted(c.email));
        member(m, u"phone_mobile", quoted(c.mobile));
        if (!c.work.isEmpty())
            member(m, u"phone_work", quoted(c.work));
        if (!c.home.isEmpty())
            member(m, u"phone_home", quoted(c.home));
        member(m, u"created_at", dateAgo(now, c.createdSecondsAgo));
        rows.push_back(u'{' + m.join(u',') + u'}');
    }
    return envelope(u"[\n"_s + rows.join(u",\n"_s) + u"\n]"_s);
}

QByteArray user()
{
    QStringList m;
    member(m, u"id", u"1"_s);
    member(m, u"tenant_id", u"1"_s);
    member(m, u"email", quoted(demoUserEmail));
    member(m, u"name", quoted(demoUserName));
    member(m, u"role", quoted(u"admin"));
    member(m, u"extension_number", quoted(demoUserExtension));
    member(m, u"status", quoted(u"online"));
    // The data is a single object here, not an array as in the two lists.
    return envelope(u'{' + m.join(u',') + u'}');
}

QByteArray callHistory(const QDateTime &now)
{
    QStringList rows;
    for (const DemoCall &call : kCalls) {
        // Contact numbers start at 1, so 6 picks kContacts[5], Elena Castro. A value of 0 or
        // beyond the table would read outside it.
        const DemoContact &c = kContacts[call.contact - 1];
        const QString contactName = quoted(c.firstName.toString() + u' ' + c.lastName.toString());
        const QString contactNumber = quoted(c.mobile);
        const QString own = quoted(demoUserExtension);
        QStringList m;
        member(m, u"id", QString::number(call.id));
        member(m, u"tenant_id", u"1"_s);
        // The direction decides which side the contact takes: caller for inbound calls, callee for
        // outbound ones. The demo user's extension fills the other side.
        if (call.inbound) {
            member(m, u"caller_number", contactNumber);
            member(m, u"caller_name", contactName);
            member(m, u"callee_number", own);
            if (call.ownNameGiven)
                member(m, u"callee_name", quoted(demoUserName));
        } else {
            member(m, u"caller_number", own);
            if (call.ownNameGiven)
                member(m, u"caller_name", quoted(demoUserName));
            member(m, u"callee_number", contactNumber);
            member(m, u"callee_name", contactName);
        }
        member(m, u"direction", quoted(call.inbound ? u"inbound" : u"outbound"));
        member(m, u"status", quoted(call.answered ? u"answered" : u"missed"));
        member(m, u"start_time", dateAgo(now, call.startAgo));
        if (call.answered) {
            member(m, u"end_time", dateAgo(now, call.endAgo));
            // Start and end are both ages, so start minus end is the length: call 2001 gives 1'800
            // - 1'710 = 90 seconds.
            member(m, u"duration", QString::number(call.startAgo - call.endAgo));
        } else {
            // A missed call keeps both keys with an explicit null, whereas an own name that is not
            // given has no key at all.
            member(m, u"end_time", u"null"_s);
            member(m, u"duration", u"null"_s);
        }
        rows.push_back(u'{' + m.join(u',') + u'}');
    }
    return envelope(u"[\n"_s + rows.join(u",\n"_s) + u"\n]"_s);
}

// APIResponse reads a null "data" as absent, so this decodes as a success without a payload for
// any T.
QByteArray emptySuccess()
{
    return QByteArrayLiteral("{\"success\":true,\"data\":null}");
}

} // namespace canned
