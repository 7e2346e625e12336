/*
 * Builds a voice-like recording, a landscape photo and a one-page PDF in memory, from arithmetic
 * and drawing calls alone. The recording goes from voiceNoteSamples through the Opus encoder, the
 * photo is painted on a QImage and written as JPEG through a QBuffer, and the PDF is joined by
 * hand from byte strings. voiceNote and photo put their makers behind a locked slot that holds the
 * first success, while makeDemoPDF runs anew on each call because its result depends on the title.
 */
#include "demo/DemoMedia.h"

#include "chat/WAOggOpus.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

namespace DemoMedia {

namespace {

// Fixed so that two encodes of the note are byte-identical.
constexpr quint32 kVoiceSerial = 0x436F7276;

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// WinAnsi text for a PDF string literal: Latin-1 as octal escapes, the rest "?".
QByteArray pdfString(const QString &text)
{
    QByteArray out = "(";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // A bare parenthesis or backslash could end or alter the literal, so these are caught
        // before the plain ASCII range that also contains them.
        if (c == u'(' || c == u')' || c == u'\\') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u >= 0xA0 && u <= 0xFF) {
            out += '\\';
            // 0xA0 to 0xFF give octal 240 to 377, so "í" (0xED) becomes \355. The full three
            // digits keep a digit that follows in the title out of the escape.
            out += QByteArray::number(u, 8).rightJustified(3, '0');
        } else {
            out += '?';
        }
    }
    out += ')';
    return out;
}

template <typename Maker>
std::optional<QByteArray> remembered(std::mutex &lock, std::optional<QByteArray> &slot, Maker make)
{
    // Held while make runs, so callers that arrive together wait for one result instead of
    // building several.
    std::lock_guard guard(lock);
    if (!slot)
        slot = make();
    return slot;
}

} // namespace

std::vector<float> voiceNoteSamples()
{
    constexpr int frames = 345'600;
    std::vector<float> samples(frames);
    double phi = 0.0;
    for (int n = 0; n < frames; ++n) {
        const double t = double(n) / 48000.0;
        // The phase is summed sample by sample because the pitch swings between 120 and 180 Hz;
        // multiplying a changing frequency by t would distort the glide.
        phi = phi + (150.0 + 30.0 * std::sin(5.654866776461628 * t)) * 6.283185307179586 / 48000.0;
        double voice = std::sin(phi) + 0.5 * std::sin(2.0 * phi) + 0.25 * std::sin(3.0 * phi);
        voice = voice + 0.12 * std::sin(5.0 * phi);
        const double wave = std::sin(9.738937226128359 * t);
        const double syllables = wave >= 0.0 ? wave : 0.0;
        const double swell = 0.6 + 0.4 * std::sin(2.199114857512855 * t);
        // The last 0.4 s of each 2.4 s phrase drops to a tenth, and three phrases fill the 7.2 s.
        const double pause = std::fmod(t, 2.4) > 2.0 ? 0.1 : 1.0;
        // The four harmonics add up to at most 1.87 and the envelopes to at most 1, so samples
        // stay within about ±0.41 and cannot clip.
        samples[size_t(n)] = float(((0.22 * voice) * (swell * syllables)) * pause);
    }
    return samples;
}

std::optional<QByteArray> makeDemoVoiceNote()
{
    PcmBuffer pcm;
    pcm.sampleRate = 48000;
    pcm.channelData.push_back(voiceNoteSamples());
    auto bytes = WAOggOpus::encode(pcm, 24000, kVoiceSerial);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}

std::optional<QByteArray> makeDemoPhoto()
{
    QImage image(960, 720, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    {
        // The inner block ends the painter before the image is written out.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn with the origin at the bottom-left corner, y growing upwards.
        p.translate(0, 720);
        // Together with the translate this maps y to 720 - y: the disc at y 380 to 530 lands 190
        // to 340 pixels below the top edge.
        p.scale(1, -1);
        p.setPen(Qt::NoPen);

        QLinearGradient sky(QPointF(0, 260), QPointF(0, 720));
        sky.setColorAt(0, rgb(0.98, 0.72, 0.48));
        sky.setColorAt(1, rgb(0.55, 0.62, 0.86));
        sky.setSpread(QGradient::PadSpread);
        p.fillRect(QRectF(0, 0, 960, 720), sky);

        p.setBrush(rgb(1, 0.93, 0.7, 0.95));
        p.drawEllipse(QRectF(610, 380, 150, 150));

        const QPointF mountains[] = {{0, 220}, {260, 470}, {470, 260}, {700, 520}, {960, 250}, {960, 0}, {0, 0}};
        p.setBrush(rgb(0.3, 0.36, 0.52));
        p.drawPolygon(mountains, 7, Qt::WindingFill);

        QPainterPath hills;
        hills.setFillRule(Qt::WindingFill);
        hills.moveTo(0, 140);
        hills.cubicTo(320, 260, 640, 60, 960, 170);
        hills.lineTo(960, 0);
        hills.lineTo(0, 0);
        hills.closeSubpath();
        p.setBrush(rgb(0.2, 0.42, 0.36));
        p.drawPath(hills);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> makeDemoPDF(const QString &title)
{
    const QByteArray content = "BT /F1 28 Tf 60 760 Td " + pdfString(title) + " Tj ET\n";
    // The order is fixed: the object at index i is numbered i + 1, and references such as "5 0 R"
    // are written out by hand.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position of its "N 0 obj" line;
        // the first is 15, the length of the two header lines.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

std::optional<QByteArray> voiceNote()
{
    static std::mutex lock;
    static std::optional<QByteArray> slot;
    return remembered(lock, slot, makeDemoVoiceNote);
}

std::optional<QByteArray> photo()
{
    static std::mutex lock;
    static std::optional<QByteArray> slot;
    return remembered(lock, slot, makeDemoPhoto);
}

} // namespace DemoMedia
