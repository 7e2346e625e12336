// The seeded inbox of the simulated conversation backend: thirteen
// conversations, their messages, four attachments and four agents, all timed
// from the moment of seeding.
#include "demo/WADemoData.h"

#include "chat/WATempFiles.h"
#include "demo/DemoMedia.h"

#include <QUrl>

namespace {

// The people of the demo contact list (ids 1 to 8), same names and numbers.
struct Person {
    const char16_t *name;
    const char16_t *phone;
};
// The slot for id 0 is blank so that a contact id is its own index, and the last valid index is 8.
// Adding a contact means raising the array size as well.
constexpr Person kContacts[9] = {
    {u"", u""},
    {u"Marta Iglesias", u"+34 611 204 318"},
    {u"Javier Ortega", u"+34 622 518 904"},
    {u"Carmen Ruiz", u"+34 633 702 145"},
    {u"Andrés Molina", u"+34 644 390 276"},
    {u"Lucas Navarro", u"+34 655 871 032"},
    {u"Elena Castro", u"+34 666 125 489"},
    {u"Pablo Serrano", u"+34 677 934 610"},
    {u"Rosa Delgado", u"+34 688 407 253"},
};
// Conversation 92's contact is in no list; conversation 10 has a number only.
constexpr Person kStranger92 = {u"Gonzalo Ibáñez", u"+34 699 214 587"};
constexpr char16_t kNumberOnly10[] = u"+34 610 558 903";
constexpr char16_t kWebVisitor[] = u"Visitante web";
constexpr char16_t kAssistant[] = u"Asistente IA";

// Reads up to the terminating zero, so it suits null-terminated literals such as the constants
// above. The result owns a copy and does not point back at the literal.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

// The clock is kept as a pointer and has to outlive this object. The folder and the operators must
// be settled before seed() runs, because seed() builds media URLs from the first and takes agent
// names from the second.
WADemoData::WADemoData(const Clock &clock, QString mediaFolder)
    : m_clock(&clock), m_mediaFolder(std::move(mediaFolder))
{
    if (m_mediaFolder.isEmpty()) {
        const QString base = wa::temporaryDirectory();
        // An empty base leaves the folder empty too; appending to it regardless would give
        // "/wa-demo" at the root of the file system.
        m_mediaFolder = base.isEmpty() ? QString() : base + QStringLiteral("/wa-demo");
    }
    // Ids run from 1 without gaps in list order, because seed() uses id - 1 as the index. A new
    // agent therefore goes at the end with the next id. seed() does not refill this list, so
    // seeding again leaves the agents as they are.
    operators = {{1, QStringLiteral("Lucía Ferrer"), QStringLiteral("100"), true},
                 {2, QStringLiteral("Diego"), QStringLiteral("101"), true},
                 {3, QStringLiteral("Inés"), QStringLiteral("102"), true},
                 {4, QStringLiteral("Sergio"), QStringLiteral("103"), false}};
    start = now();
    seed();
}

// Takes whichever agent stands first in the list, so reordering operators changes the result; an
// empty list gives an empty name.
QString WADemoData::demoOperatorName() const
{
    return operators.isEmpty() ? QString() : operators.first().name;
}

QString WADemoData::mediaURL(const QString &fileName) const
{
    // On the wire a URL is percent-encoded: "nota-de-voz-Andr%C3%A9s.ogg",
    // and a space in the folder's path as "%20".
    return QUrl::fromLocalFile(m_mediaFolder + QLatin1Char('/') + fileName).toString(QUrl::FullyEncoded);
}

// Rebuilds the whole inbox and can be run again: each container it fills is replaced or cleared
// first, and the times move to the new moment. Conversations have to be filled before messages,
// since who() looks customer names up in them.
void WADemoData::seed()
{
    start = now();
    // Starts above the ids of the seeded messages, the highest of which is 922.
    nextId = 5000;
    autoReplied.clear();
    uploadsByRef.clear();

    // These names go into the media URLs of messages 67, 73 and 922. The attachment entries below
    // hold their own, simpler file names, so changing one side does not change the other.
    const QString voiceFile = QStringLiteral("nota-de-voz-Andrés.ogg");
    const QString photoFile = QStringLiteral("foto-Carmen.jpg");
    const QString quoteFile = QStringLiteral("Presupuesto-Ibáñez.pdf");

    // The second and third values of each entry are the conversation and the message it belongs
    // to: 7001 goes with message 24 of conversation 2. They must match the ids used in the add()
    // calls below. The contents are given as functions, so no PDF, audio or image is produced
    // while seeding.
    attachmentList = {
        {7001, 2, 24, 0, QStringLiteral("outbound"), QStringLiteral("document"), QStringLiteral("application/pdf"),
         QStringLiteral("Menu-degustacion.pdf"), std::nullopt,
         [] { return DemoMedia::makeDemoPDF(QStringLiteral("Menú degustación")); }, QStringLiteral("stored"),
         std::nullopt},
        {7002, 6, 67, 0, QStringLiteral("inbound"), QStringLiteral("audio"), QStringLiteral("audio/ogg"),
         QStringLiteral("nota-de-voz.ogg"), std::nullopt, &DemoMedia::voiceNote, QStringLiteral("stored"), std::nullopt},
        {7003, 7, 73, 0, QStringLiteral("inbound"), QStringLiteral("image"), QStringLiteral("image/jpeg"),
         QStringLiteral("foto.jpg"), std::nullopt, &DemoMedia::photo, QStringLiteral("pending"), std::nullopt},
        {7004, 92, 922, 0, QStringLiteral("outbound"), QStringLiteral("document"), QStringLiteral("application/pdf"),
         QStringLiteral("Presupuesto.pdf"), std::nullopt,
         [] { return DemoMedia::makeDemoPDF(QStringLiteral("Presupuesto")); }, QStringLiteral("stored"), std::nullopt},
    };

    // One reading shared by every conversation as updatedAt, whatever its age: conversation 92,
    // last active five days back, gets the same stamp as conversation 1.
    const QDateTime stamp = now();
    // Offsets are seconds from start, negative for the past: -180 is three minutes ago and -86400
    // a full day. It reads start when called, so start must be set by then.
    const auto at = [this](qint64 offset) { return start.addSecs(offset); };
    // Turns an agent id into a list position, so agent(2) reads index 1. The id must be between 1
    // and the number of operators; 0, which the table uses for "no agent", must not reach it.
    const auto agent = [this](int id) { return operators.at(id - 1).name; };

    // One row of the table below. An op of 0 means that no agent is assigned, and lastAt and
    // createdAt are offsets for at(), not times.
    struct ConvSeed {
        qint64 id;
        const char16_t *channel;
        std::optional<QString> name, phone;
        const char16_t *status;
        int op;
        qint64 unread;
        QString lastMessage;
        qint64 lastAt, createdAt;
        bool english;
        bool windowOpen;
    };
    // Takes a contact id from 1 to 8 and returns name and phone already wrapped as optionals, the
    // form the rows of the table need.
    const auto contact = [](int n) { return std::pair{std::optional(s(kContacts[n].name)), std::optional(s(kContacts[n].phone))}; };

    // Message texts that the conversation table quotes as previews.
    const QString m16 = QStringLiteral("¿Tendríais hueco el jueves por la tarde?");
    const QString m26 = QStringLiteral("¡Muchas gracias, nos vemos el sábado!");
    const QString m34 = QStringLiteral("An agent will take over your chat right away.");
    const QString m42 = QStringLiteral("¿Cuál es vuestro horario de apertura?");
    const QString m82 = QStringLiteral("Ok, recibido. Allí estaré.");
    const QString m103 = QStringLiteral("Te mando la ubicación 📍");
    const QString m903 = QStringLiteral("Genial, gracias 👍");
    const QString m913 = QStringLiteral("Perfecto, muchas gracias. ¡Hasta luego!");

    QList<ConvSeed> convs;
    {
        // The number here is the contact id, which often differs from the conversation id: contact
        // 4 owns conversation 6 and contact 5 owns conversation 3. Contact 1 appears twice, in
        // conversations 1 and 9.
        auto [n1, p1] = contact(1);
        auto [n2, p2] = contact(2);
        auto [n4, p4] = contact(4);
        auto [n5, p5] = contact(5);
        auto [n3, p3] = contact(3);
        auto [n7, p7] = contact(7);
        auto [n6, p6] = contact(6);
        auto [n8, p8] = contact(8);
        // The eight open conversations come first and the five closed ones last. Within these
        // groups the rows are not sorted by time: conversation 4 (-600) follows conversation 3
        // (-2400). Previews of audio, image and document messages give the type in brackets, and
        // conversation 6 is the one row with its window closed.
        convs = {
            {1, u"whatsapp", n1, p1, u"waiting", 0, 2, m16, -180, -90000, false, true},
            {2, u"whatsapp", n2, p2, u"active", 1, 0, m26, -900, -10800, false, true},
            {6, u"whatsapp", n4, p4, u"active", 1, 3, QStringLiteral("[audio]"), -1500, -200000, false, false},
            {3, u"whatsapp", n5, p5, u"ai", 0, 1, m34, -2400, -12000, true, true},
            {4, u"webchat", s(kWebVisitor), std::nullopt, u"waiting", 0, 1, m42, -600, -3600, false, true},
            {7, u"whatsapp", n3, p3, u"active", 2, 0, QStringLiteral("[image]"), -7200, -30000, false, true},
            {8, u"sms", n7, p7, u"active", 1, 0, m82, -100000, -100500, false, true},
            {10, u"whatsapp", std::nullopt, s(kNumberOnly10), u"active", 3, 0, m103, -260000, -270000, false, true},
            {5, u"voice", n6, p6, u"closed", 1, 0, QStringLiteral("Transcripción de llamada disponible"), -28800, -28800,
             false, true},
            {9, u"voice", n1, p1, u"closed", 0, 1, QStringLiteral("Llamada atendida por el asistente IA"), -95000, -95200,
             false, true},
            {90, u"whatsapp", n8, p8, u"closed", 1, 0, m903, -86400, -90000, false, true},
            {91, u"webchat", s(kWebVisitor), std::nullopt, u"closed", 0, 0, m913, -172800, -176400, false, true},
            {92, u"whatsapp", s(kStranger92.name), s(kStranger92.phone), u"closed", 2, 0, QStringLiteral("[document]"),
             -432000, -440000, false, true},
        };
    }
    // Without this a second seed() would append the same conversations again.
    conversations.clear();
    for (const ConvSeed &c : convs) {
        Conv conv;
        conv.id = c.id;
        conv.channel = s(c.channel);
        conv.name = c.name;
        conv.phone = c.phone;
        conv.status = s(c.status);
        // With op 0 both operator fields keep their defaults, as in conversation 1, which is still
        // waiting.
        if (c.op > 0) {
            conv.operatorId = c.op;
            conv.operatorName = agent(c.op);
        }
        conv.unread = c.unread;
        conv.lastMessage = c.lastMessage;
        conv.lastAt = at(c.lastAt);
        conv.createdAt = at(c.createdAt);
        // Set for conversation 3 alone; the others keep the default language of Conv.
        if (c.english)
            conv.language = QStringLiteral("en");
        conv.windowOpen = c.windowOpen;
        conv.updatedAt = stamp;
        conversations.append(conv);
    }

    // One message: conversation, id, offset, direction, sender, type, status,
    // sender name, text.
    messages.clear();
    // Builds a message, appends it to its conversation and returns the stored copy, so that a
    // caller can add the rarer fields (media, error, translation) without more parameters.
    const auto add = [&](qint64 conv, qint64 id, qint64 offset, const char *direction, const char *sender,
                         const char *type, std::optional<QString> status, std::optional<QString> name,
                         const QString &text) -> Msg & {
        Msg m;
        m.id = id;
        m.conv = conv;
        m.direction = QLatin1String(direction);
        m.sender = QLatin1String(sender);
        m.type = QLatin1String(type);
        m.status = std::move(status);
        m.name = std::move(name);
        m.text = text;
        m.at = at(offset);
        // The first message of a conversation creates its list. Nothing sorts afterwards, so the
        // calls below have to run from oldest to newest within each conversation.
        messages[conv].append(m);
        // The reference points into the list just appended to. Use it before the next add() for
        // the same conversation, which may move the elements.
        return messages[conv].last();
    };
    // Stands for an absent status or an absent sender name. Inbound messages carry no delivery
    // status, and neither do system notes or the lines of voice calls.
    const std::optional<QString> none;
    const auto read = std::optional<QString>(QStringLiteral("read"));
    const auto delivered = std::optional<QString>(QStringLiteral("delivered"));
    // Finds the name through the conversation table, so messages and list agree on it. The result
    // is empty for an unknown id and also for a conversation without a name. The const view keeps
    // the loop from detaching the list.
    const auto who = [this](qint64 conv) {
        for (const Conv &c : std::as_const(conversations))
            if (c.id == conv)
                return c.name;
        return std::optional<QString>();
    };
    const auto ai = std::optional<QString>(s(kAssistant));
    const auto web = std::optional<QString>(s(kWebVisitor));

    // A message id is the conversation id followed by a digit for its place, so conversation 9 has
    // 91 to 93 and conversation 91 has 911 to 913 with no clash. Keep to this when adding
    // messages.
    add(1, 10, -90000, "outbound", "system", "text", none, none, QStringLiteral("Conversación iniciada desde WhatsApp"));
    add(1, 11, -89000, "inbound", "customer", "text", none, who(1), QStringLiteral("¡Hola! Buenos días 😊"));
    add(1, 12, -88900, "inbound", "customer", "text", none, who(1),
        QStringLiteral("Quería pedir cita para una limpieza dental."));
    add(1, 13, -88000, "outbound", "operator", "text", read, agent(1),
        QStringLiteral("¡Claro, Marta! ¿Qué día te vendría mejor?"));
    add(1, 14, -87000, "inbound", "customer", "text", none, who(1),
        QStringLiteral("Lo miro con calma y te digo algo."));
    // Messages 15 and 16 are the two that the table counts as unread. The last one shares its text
    // and its offset of -180 with the table row.
    add(1, 15, -240, "inbound", "customer", "text", none, who(1), QStringLiteral("¡Ya lo tengo!"));
    add(1, 16, -180, "inbound", "customer", "text", none, who(1), m16);

    add(2, 21, -10800, "outbound", "operator", "template", read, agent(1),
        QStringLiteral("Hola Javier, te recordamos tu reserva de hoy a las 21:00. Responde a este mensaje si "
                       "necesitas cambiarla."));
    add(2, 22, -2000, "inbound", "customer", "text", none, who(2),
        QStringLiteral("¿Podríamos ser seis en lugar de cuatro?"));
    add(2, 23, -1500, "outbound", "operator", "text", read, agent(1),
        QStringLiteral("Sin problema, os pasamos a una mesa más grande."));
    // The fields are filled in at once, before message 25 is added to the same conversation.
    // Attachment 7001 refers to this message by its id.
    Msg &menu = add(2, 24, -1470, "outbound", "operator", "document", read, agent(1), QStringLiteral("Menú degustación"));
    menu.mediaURL = mediaURL(QStringLiteral("Menu-degustacion.pdf"));
    menu.mediaType = QStringLiteral("application/pdf");
    add(2, 25, -1440, "outbound", "operator", "text", delivered, agent(1),
        QStringLiteral("Reserva actualizada: sábado, 21:00, 6 personas."));
    add(2, 26, -900, "inbound", "customer", "text", none, who(2), m26);

    add(6, 61, -200000, "inbound", "customer", "text", none, who(6), QStringLiteral("¿Abrís el sábado?"));
    add(6, 62, -199900, "outbound", "ai", "text", read, ai,
        QStringLiteral("¡Hola! Los sábados abrimos de 10:00 a 14:00."));
    add(6, 63, -3000, "outbound", "system", "text", none, none, agent(1) + QStringLiteral(" se ha asignado la conversación"));
    // The customer last wrote at -200000 and this attempt is at -2000, a gap of 198000 seconds or
    // 55 hours, well past the 24 hours named in the error text.
    Msg &failed = add(6, 64, -2000, "outbound", "operator", "text", std::optional<QString>(QStringLiteral("failed")),
                      agent(1), QStringLiteral("Te confirmo la cita del sábado a las 11:00."));
    failed.error = QStringLiteral("[63016] Fuera de la ventana de 24 h: usa una plantilla");
    add(6, 65, -1700, "inbound", "customer", "text", none, who(6), QStringLiteral("Voy a llegar un poco tarde."));
    add(6, 66, -1600, "inbound", "customer", "text", none, who(6), QStringLiteral("Unos diez minutos."));
    // Audio has no text of its own; the "[audio]" preview exists only in the table. Together with
    // 65 and 66 this makes the three unread messages of conversation 6.
    Msg &voice = add(6, 67, -1500, "inbound", "customer", "audio", none, who(6), QString());
    voice.mediaURL = mediaURL(voiceFile);
    voice.mediaType = QStringLiteral("audio/ogg");

    // Adds a text to conversation 3 along with its Spanish version. Conversation and type are
    // fixed here, so it cannot serve another conversation as it stands.
    const auto english = [&](qint64 id, qint64 offset, const char *direction, const char *sender,
                             std::optional<QString> status, std::optional<QString> name, const QString &text,
                             const QString &spanish) {
        add(3, id, offset, direction, sender, "text", std::move(status), std::move(name), text).spanish = spanish;
    };
    english(31, -12000, "inbound", "customer", none, who(3),
            QStringLiteral("Hi! I'm visiting next week. Do you have any availability on Saturday?"),
            QStringLiteral("¡Hola! Voy de visita la semana que viene. ¿Tenéis disponibilidad el sábado?"));
    english(32, -11900, "outbound", "ai", read, ai, QStringLiteral("Sure! We can offer Saturday at 10:30 in the morning."),
            QStringLiteral("¡Claro! Podemos ofrecerle el sábado a las 10:30 de la mañana."));
    english(33, -2500, "inbound", "customer", none, who(3),
            QStringLiteral("Perfect, I'll take it. Can I bring my dog?"),
            QStringLiteral("Perfecto, me lo quedo. ¿Puedo llevar a mi perro?"));
    english(34, -2400, "outbound", "ai", delivered, ai, m34,
            QStringLiteral("Un agente se hará cargo de su chat enseguida."));

    // Web chat messages use the sender "visitor" instead of "customer". Their name comes from the
    // same constant as the conversation's name, so the two match.
    add(4, 41, -660, "inbound", "visitor", "text", none, web, QStringLiteral("Hola 👋"));
    add(4, 42, -600, "inbound", "visitor", "text", none, web, m42);

    add(7, 71, -8000, "outbound", "operator", "text", read, agent(2),
        QStringLiteral("Si quieres, mándanos una foto del peinado que te gusta."));
    add(7, 72, -7300, "inbound", "customer", "text", none, who(7), QStringLiteral("¡Vale! Te la mando ahora."));
    // Attachment 7003 points at this message and is the only one of the four seeded as "pending";
    // the rest are "stored".
    Msg &photo = add(7, 73, -7200, "inbound", "customer", "image", none, who(7), QString());
    photo.mediaURL = mediaURL(photoFile);
    photo.mediaType = QStringLiteral("image/jpeg");

    add(8, 81, -100500, "outbound", "operator", "text", delivered, agent(1),
        QStringLiteral("Recordatorio: tiene cita mañana a las 9:30. Responda OK para confirmar."));
    add(8, 82, -100000, "inbound", "customer", "text", none, who(8), m82);

    // Conversation 10 has no name, only a number, so its inbound messages are given none; who(10)
    // would yield the same empty value.
    add(10, 101, -270000, "inbound", "customer", "text", none, none,
        QStringLiteral("Buenas, ¿me podéis hacer un presupuesto sin compromiso?"));
    add(10, 102, -265000, "outbound", "operator", "text", read, agent(3),
        QStringLiteral("¡Claro! Pásate cuando quieras por la calle Mayor 14, Valencia."));
    add(10, 103, -260100, "inbound", "customer", "text", none, none, m103);
    // The address travels as plain text; no coordinates are set.
    add(10, 104, -260000, "inbound", "customer", "location", none, none,
        QStringLiteral("Calle de Colón 22, 46004 Valencia"));

    // A call's transcript is stored as ordinary text messages, one per turn and seconds apart:
    // from -28800 to -28680 it spans two minutes.
    add(5, 51, -28800, "inbound", "customer", "text", none, who(5),
        QStringLiteral("Llamo porque me habéis cobrado dos veces la última factura."));
    add(5, 52, -28780, "outbound", "operator", "text", none, agent(1),
        QStringLiteral("Lo revisamos ahora mismo. ¿Me indica el número de factura?"));
    add(5, 53, -28760, "inbound", "customer", "text", none, who(5), QStringLiteral("Es la F-2024-0815."));
    add(5, 54, -28700, "outbound", "operator", "text", none, agent(1),
        QStringLiteral("Confirmado, está duplicada. Le devolvemos el importe en unos días."));
    add(5, 55, -28680, "inbound", "customer", "text", none, who(5), QStringLiteral("Muchas gracias."));

    add(9, 91, -95200, "outbound", "ai", "text", none, ai,
        QStringLiteral("Hola, ha llamado a Clínica Dental Sonrisa. Soy el asistente virtual, ¿en qué puedo ayudarle?"));
    add(9, 92, -95150, "inbound", "customer", "text", none, who(9),
        QStringLiteral("Quería una cita para una revisión esta semana."));
    add(9, 93, -95100, "outbound", "ai", "text", none, ai,
        QStringLiteral("Tengo hueco el miércoles a las 17:00. Le enviaré la confirmación por WhatsApp."));

    add(90, 901, -90000, "inbound", "customer", "text", none, who(90), QStringLiteral("¿Está ya listo el coche?"));
    add(90, 902, -88000, "outbound", "operator", "text", read, agent(1),
        QStringLiteral("Sí, puede pasar a recogerlo a partir de las 18:00."));
    add(90, 903, -86400, "inbound", "customer", "text", none, who(90), m903);
    // This note comes 400 seconds after the conversation's lastAt of -86400, so the preview and
    // time in the list stay those of message 903.
    add(90, 904, -86000, "outbound", "system", "text", none, none, QStringLiteral("Conversación cerrada por ") + agent(1));

    add(91, 911, -176000, "inbound", "visitor", "text", none, web, QStringLiteral("¿Hacéis envíos a Canarias?"));
    add(91, 912, -175900, "outbound", "ai", "text", read, ai,
        QStringLiteral("Sí, enviamos a Canarias en 3 a 5 días laborables."));
    add(91, 913, -172800, "inbound", "visitor", "text", none, web, m913);

    add(92, 921, -440000, "inbound", "customer", "text", none, who(92),
        QStringLiteral("¿Me podéis enviar el presupuesto por aquí?"));
    // The URL uses the accented file name from quoteFile, which mediaURL() encodes, whereas
    // attachment 7004 lists the document as "Presupuesto.pdf".
    Msg &quote = add(92, 922, -432000, "outbound", "operator", "document", read, agent(2), QStringLiteral("Presupuesto"));
    quote.mediaURL = mediaURL(quoteFile);
    quote.mediaType = QStringLiteral("application/pdf");
}
