// The pure rules of the attachment API: MIME types, the checks before a
// WhatsApp send with their exact texts, safe file names, merging, the path
// guard and the multipart body byte by byte.
#include "chat/ChatAttachment.h"
#include "chat/WAOggOpus.h"
#include "chat/data/AttachmentFiles.h"
#include "chat/data/AttachmentMime.h"
#include "chat/data/AttachmentRequest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Leading bytes are enough for these three: the type checks look at the start of the content, and
// nothing here decodes the files.
const QByteArray kJpeg = QByteArrayLiteral("\xFF\xD8\xFF\xE0 jfif");
const QByteArray kPng = QByteArrayLiteral("\x89PNG\r\n\x1A\n....");
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.7 ...");

// Encodes 48000 / 5 = 9600 samples of a sine with the program's own encoder, so the accepted OGG
// case below runs on real Opus output instead of hand-written bytes. If encoding fails, the
// expectation records it and an empty array comes back, which cannot pass as a voice note either.
QByteArray voiceNote()
{
    PcmBuffer pcm;
    pcm.channelData.push_back(std::vector<float>(48000 / 5));
    for (std::size_t i = 0; i < pcm.channelData[0].size(); ++i)
        pcm.channelData[0][i] = float(0.3 * std::sin(double(i) / 10.0));
    auto encoded = WAOggOpus::encode(pcm, 24000, 7);
    EXPECT_TRUE(encoded.has_value());
    return encoded.value_or(QByteArray());
}

// Sets the three numbers that merging works with, plus a name to tell two records with the same id
// apart.
ChatAttachment record(qint64 id, qint64 messageId, qint64 index, const QString &name = u"Adjunto"_s)
{
    ChatAttachment a;
    a.id = id;
    a.messageId = messageId;
    a.index = index;
    a.name = name;
    return a;
}

} // namespace

// The extension is tried first, the leading bytes second, and application/octet-stream is what
// remains. "captura.bmp" shows the middle step: its extension settles nothing, so the PNG
// signature in its content does. "archivo.zip" fails both steps and gets the generic type.
TEST(AttachmentRules, MimeTypeByExtensionThenLeadingBytes)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *mime;
    };
    const Case cases[] = {
        {"FOTO.JPG", kPng, "image/jpeg"}, // the extension wins over the content
        {"nota.opus", {}, "audio/ogg"},
        {"hoja.XLSX", {}, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"tarjeta.vcf", {}, "text/vcard"},
        {"sin-extension", kPdf, "application/pdf"},
        {"sin-extension", kJpeg, "image/jpeg"},
        {"captura.bmp", kPng, "image/png"},
        {"corto", QByteArrayLiteral("\x89PNG"), "application/octet-stream"}, // shorter than the pattern
        {"archivo.zip", QByteArrayLiteral("PK\x03\x04"), "application/octet-stream"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mimeType(QString::fromUtf8(c.name), c.bytes), QLatin1String(c.mime)) << c.name;
    // Pins the size of the accepted list, so that adding or dropping a type has to be done here as
    // well.
    EXPECT_EQ(whatsAppMimeTypes().size(), 19);
}

// The order of the checks decides which text a file with two problems gets: an empty .zip is told
// about its type, not its size. The texts are compared whole, since they are shown to the user as
// they are.
TEST(AttachmentRules, WhatsAppChecksInOrderWithTheirTexts)
{
    const QString type = u"WhatsApp no admite este tipo de archivo. Se pueden enviar fotos JPG o PNG, audio, "
                         u"vídeo MP4, PDF y documentos de Office."_s;
    const QString empty = u"El archivo está vacío."_s;
    const QString photos = u"El archivo es demasiado grande para WhatsApp (máximo 5 MB en fotos)."_s;
    const QString card = u"El archivo es demasiado grande para WhatsApp (máximo 1 MB)."_s;
    const QString other = u"El archivo es demasiado grande para WhatsApp (máximo 16 MB)."_s;
    const QString ogg = u"WhatsApp solo admite audio OGG grabado con opus (el de las notas de voz)."_s;
    const QString document = u"WhatsApp no admite texto junto a un documento: envía el texto en un mensaje aparte."_s;
    // Limits are binary: 5 MB in the text means 5 * 1048576 = 5242880 bytes. That exact size
    // passes and one byte more is refused.
    constexpr qint64 MiB = 1024 * 1024;
    // An Ogg start that holds Vorbis instead of Opus. The literal keeps its embedded zero and is 6
    // bytes long; with 22 zeros after it, the codec's marker begins at byte 28, where the first
    // packet of a page with a single segment starts. Both .ogg and .opus names must be refused on
    // this content.
    const QByteArray vorbis = QByteArrayLiteral("OggS\0\x02") + QByteArray(22, '\0') + "\x01vorbis";
    struct Case {
        const char *name;
        QByteArray bytes;
        bool caption;
        std::optional<QString> text;
    };
    // The photo and card bodies are plain 'x' bytes and still pass, because a known extension
    // settles the type without a look at the content. The caption rule applies to documents: the
    // same PDF passes without a caption and is refused with one, while a photo, a contact card, a
    // voice note and an MP3 may carry it.
    const Case cases[] = {
        {"datos.zip", QByteArrayLiteral("PK\x03\x04"), false, type},
        {"vacio.zip", {}, false, type}, // the type comes first
        {"vacia.jpg", {}, false, empty},
        {"foto.jpg", QByteArray(5 * MiB, 'x'), true, std::nullopt}, // exactly the limit, caption allowed
        {"foto.png", QByteArray(5 * MiB + 1, 'x'), false, photos},
        {"tarjeta.vcf", QByteArray(1 * MiB, 'x'), true, std::nullopt},
        {"tarjeta.vcf", QByteArray(1 * MiB + 1, 'x'), false, card},
        {"video.mp4", QByteArray(16 * MiB + 1, 'x'), false, other},
        {"musica.ogg", vorbis, false, ogg},
        {"musica.opus", vorbis, false, ogg},
        {"nota.ogg", voiceNote(), true, std::nullopt},
        {"factura.pdf", kPdf, true, document},
        {"factura.pdf", kPdf, false, std::nullopt},
        {"informe.docx", QByteArrayLiteral("PK"), true, document},
        {"cancion.mp3", QByteArrayLiteral("ID3"), true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateForWhatsApp(QString::fromUtf8(c.name), c.bytes, c.caption), c.text)
            << c.name << " " << c.bytes.size();
}

TEST(AttachmentRules, SafeFileNames)
{
    // Repeats a flag, which is a pair of code points that must stay together: cutting between them
    // would leave half a flag.
    const auto flags = [](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += u"🇪🇸"_s;
        return text;
    };
    const QString longName(200, u'a');
    struct Case {
        QString name;
        QString fallback;
        QString safe;
    };
    // Separators and control characters become underscores first, then leading dots go, then a
    // missing extension is added. "../secreto" turns into ".._secreto", "_secreto" and
    // "_secreto.bin". "../../etc/passwd" keeps an inner "..", so it already counts as having an
    // extension and gets none. "..." loses everything and falls back to "archivo". The 200 letters
    // are cut at 120 by a limit on characters; the 130 flags are cut by bytes: (240 - 4) / 8
    // leaves 29 whole flags.
    const Case cases[] = {
        {u"informe.pdf"_s, u"bin"_s, u"informe.pdf"_s},
        {u"..."_s, u"pdf"_s, u"archivo.pdf"_s},
        {u""_s, u"bin"_s, u"archivo.bin"_s},
        {u"../../etc/passwd"_s, u"bin"_s, u"_.._etc_passwd"_s},
        {u"../secreto"_s, u"bin"_s, u"_secreto.bin"_s},
        {u"a/b:c.txt"_s, u"bin"_s, u"a_b_c.txt"_s},
        {u"C:\\dir\\x.doc"_s, u"bin"_s, u"C__dir_x.doc"_s},
        {u"línea\nnueva\r\0.jpg"_s, u"bin"_s, u"línea_nueva__.jpg"_s},
        {u".oculto"_s, u"txt"_s, u"oculto.txt"_s},
        {longName, u"bin"_s, QString(120, u'a') + u".bin"_s},
        // Flags of two code points (8 bytes) each: as many as fit in 240
        // bytes with ".bin", none split.
        {flags(130), u"bin"_s, flags(29) + u".bin"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizedFileName(c.name, c.fallback), c.safe) << c.name.toStdString();
    // A name kept at its length, one underscore for each slash or colon.
    EXPECT_EQ(sanitizedFileName(u"x/y:z.png"_s, u"bin"_s).size(), u"x/y:z.png"_s.size());
}

// Linux takes at most 255 bytes per name. A long name in a script of
// several bytes per character is cut to fit with room for a save's
// temporary suffix, between two characters, keeping its extension; the
// result can be created on disk.
TEST(AttachmentRules, SafeFileNamesFitALinuxFileName)
{
    // Builds long names from whole units, so the checks can later count units in what was kept.
    const auto times = [](const QString &unit, int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += unit;
        return text;
    };
    const QString family = u"👨‍👩‍👧‍👦"_s; // one character of 25 bytes
    const QString accent = u"á"_s;                  // "á" decomposed
    struct Case {
        const char *what;
        QString name;
        QString fallback;
        QString extension; // what the safe name ends with
        QString unit;      // what the kept stem is made of, whole
    };
    // Each name is over 240 bytes before the cut. For the CJK one, ".pdf" leaves 236 bytes, which
    // hold 78 characters of 3 bytes: 234 + 4 = 238, and one more would make 241. A family of 25
    // bytes fits 9 times: 225 + 4 = 229. An ending of 12 letters is kept as an extension, one of
    // 40 is not and gives way to the fallback, and a fallback of 60 letters is itself replaced by
    // "bin".
    const Case cases[] = {
        {"100 CJK characters", times(u"文"_s, 100) + u".pdf"_s, u"pdf"_s, u".pdf"_s, u"文"_s},
        {"70 emoji", times(u"😀"_s, 70) + u".jpg"_s, u"jpg"_s, u".jpg"_s, u"😀"_s},
        {"ZWJ families", times(family, 20) + u".png"_s, u"png"_s, u".png"_s, family},
        {"flags", times(u"🇪🇸"_s, 40) + u".docx"_s, u"docx"_s, u".docx"_s, u"🇪🇸"_s},
        {"200 decomposed accents", times(accent, 200) + u".txt"_s, u"txt"_s, u".txt"_s, accent},
        {"a long extension of its own", times(u"文"_s, 100) + u".presentacion"_s, u"presentacion"_s,
         u".presentacion"_s, u"文"_s},
        {"an extension too long to be one", times(u"文"_s, 100) + u"."_s + QString(40, u'e'), u"bin"_s, u".bin"_s,
         u"文"_s},
        {"no extension", times(u"😀"_s, 100), u"bin"_s, u".bin"_s, u"😀"_s},
        {"a fallback as long as a name", times(accent, 90), QString(60, u'x'), u".bin"_s, accent},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString safe = sanitizedFileName(c.name, c.fallback);
        const QByteArray bytes = safe.toUtf8();
        // The limit of 240 leaves 15 of the 255 bytes for the suffix that the save file adds while
        // it is being written.
        EXPECT_LE(bytes.size(), 240);
        // A surrogate pair cut in half would not survive the trip through UTF-8, so this
        // comparison would show it.
        EXPECT_EQ(QString::fromUtf8(bytes), safe) << "valid UTF-8";
        EXPECT_FALSE(safe.contains(QChar::ReplacementCharacter));
        ASSERT_TRUE(safe.endsWith(c.extension)) << safe.toStdString();
        const QString stem = safe.chopped(c.extension.size());
        // An empty stem would satisfy the comparisons that follow, which is why the case ends here
        // instead.
        ASSERT_FALSE(stem.isEmpty());
        // Whole characters only: the stem is the name's start, a run of whole units.
        EXPECT_TRUE(c.name.startsWith(stem));
        // Sizes count UTF-16 units, four for a flag and two for a simple emoji, so a remainder
        // means that a unit was cut.
        EXPECT_EQ(stem.size() % c.unit.size(), 0);
        EXPECT_EQ(stem, times(c.unit, int(stem.size() / c.unit.size())));
        // Asks Qt for the character boundaries of the uncut name, a measure that does not depend
        // on how the unit was written above.
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, c.name);
        boundaries.setPosition(stem.size());
        EXPECT_TRUE(boundaries.isAtBoundary());
        // As many as fit: one more character would not.
        EXPECT_GT((stem + c.unit + c.extension).toUtf8().size(), 240)
            << "cut shorter than needed: " << bytes.size() << " bytes";
        // Written through a save file, as downloads are, and read back.
        QSaveFile file(dir.filePath(safe));
        // Opening creates a temporary file with a longer name than the final one, and commit()
        // renames it, so the two steps test both lengths.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.write("contenido");
        ASSERT_TRUE(file.commit()) << file.errorString().toStdString();
        QFile back(dir.filePath(safe));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), "contenido");
    }
}

// Records are matched by id and ordered by message, then by index within the message. Seven
// records go in with five distinct ids: 1 belongs to message 9, 3 to message 10, and 7, 5 and 6 to
// message 12, where 7 has index 0 and the other two share index 1.
TEST(AttachmentRules, MergeKeepsTheIncomingRecordAndOrders)
{
    ChatAttachment changed = record(3, 10, 0);
    changed.status = u"stored"_s;
    ChatAttachment pending = record(3, 10, 0);
    pending.status = u"pending"_s;
    const QList<ChatAttachment> current = {record(5, 12, 1), pending, record(7, 12, 0), record(5, 12, 1, u"dup"_s)};
    const QList<ChatAttachment> incoming = {changed, record(1, 9, 0), record(6, 12, 1)};
    const QList<ChatAttachment> merged = mergeAttachments(current, incoming);
    QList<qint64> ids;
    for (const ChatAttachment &a : merged)
        ids.append(a.id);
    EXPECT_EQ(ids, (QList<qint64>{1, 3, 7, 5, 6}));
    // Id 3 is "pending" in the current list and "stored" in the incoming one; the incoming state
    // has to win, or a finished download would go on showing as pending.
    EXPECT_EQ(merged[1].status, u"stored"_s);
    EXPECT_EQ(merged[3].name, u"dup"_s); // a later duplicate of the current list wins
}

// The guard has to judge the path both as written and as decoded, since "%2e%2e" contains no dots
// until it is decoded. An accepted path keeps its query and is joined to the base with its port.
TEST(AttachmentRules, PathGuardChecksTheDecodedPathToo)
{
    const QString base = u"https://pbx.example.net:8443"_s;
    const auto accepted = attachmentURL(base, u"/api/v2/attachments/15?variant=thumb"_s);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->toString(), u"https://pbx.example.net:8443/api/v2/attachments/15?variant=thumb"_s);

    // The groups are: dot segments, plain and encoded; encoded or doubled slashes; backslashes;
    // encoded line breaks; and paths that do not start with /api/v2/ or that contain a space.
    const char *refused[] = {
        "/api/v2/../v1/secret",
        "/api/v2/attachments/%2e%2e/%2e%2e/secret",
        "/api/v2/attachments/%2E%2E/x",
        "/api/v2/attachments/.%2e/x",
        "/api/v2/attachments/%252e%252e/x", // still encoded once decoded
        "/api/v2/attachments/%2f%2fevil.example/x",
        "/api/v2//attachments/1",
        "/api/v2/attachments\\..\\x",
        "/api/v2/attachments/%5c..%5cx",
        "/api/v2/attachments/1%0d%0aX-Injected:%201",
        "/api/v1/attachments/1",
        "api/v2/attachments/1",
        "https://evil.example/api/v2/attachments/1",
        "/api/v2/attachments/1 2",
    };
    for (const char *path : refused)
        EXPECT_FALSE(attachmentURL(base, QString::fromUtf8(path)).has_value()) << path;
    // Only an https backend.
    EXPECT_FALSE(attachmentURL(u"http://pbx.example.net"_s, u"/api/v2/attachments/1"_s).has_value());
    // With no backend address there is nothing to join the path to, so the result is empty, not a
    // relative address.
    EXPECT_FALSE(attachmentURL(QString(), u"/api/v2/attachments/1"_s).has_value());
    // Whatever a path holds, the address stays on the backend's host.
    for (const char *path : {"/api/v2/@evil.example", "/api/v2/x?y=@evil.example", "/api/v2/#@evil.example"}) {
        // Refusing these paths is as good as accepting them; the rule is that, if an address comes
        // out, its host is still the base's.
        if (const auto url = attachmentURL(base, QString::fromUtf8(path))) {
            EXPECT_EQ(url->host(), u"pbx.example.net"_s) << path;
        }
    }
}

TEST(AttachmentRules, UploadBodyByteByByte)
{
    // The file bytes start with a zero, so their length is given explicitly; taken as a C string
    // they would be empty.
    const QByteArray body = uploadBody("ZQV-B", u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, u"Mira ñ"_s,
                                       u"foto.jpg"_s, u"image/jpeg"_s, QByteArray("\x00\x01", 2));
    // The order is reference, caption, file. Text goes out as UTF-8, so "ñ" is the two bytes C3
    // B1. The line break before the closing boundary belongs to the boundary, not to the file: the
    // two bytes of content must arrive as two.
    const QByteArray expected = QByteArrayLiteral("--ZQV-B\r\n"
                                                  "Content-Disposition: form-data; name=\"client_ref\"\r\n"
                                                  "\r\n"
                                                  "0f8fad5b-d9cb-469f-a165-70867728950e\r\n"
                                                  "--ZQV-B\r\n"
                                                  "Content-Disposition: form-data; name=\"caption\"\r\n"
                                                  "\r\n"
                                                  "Mira \xC3\xB1\r\n"
                                                  "--ZQV-B\r\n"
                                                  "Content-Disposition: form-data; name=\"file\"; "
                                                  "filename=\"foto.jpg\"\r\n"
                                                  "Content-Type: image/jpeg\r\n"
                                                  "\r\n")
        + QByteArray("\x00\x01", 2) + QByteArrayLiteral("\r\n--ZQV-B--\r\n");
    EXPECT_EQ(body, expected);
    // No caption field for none or an empty one.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_FALSE(uploadBody("B", u"r"_s, none, u"a.bin"_s, u"x/y"_s, "z").contains("caption"));
}
