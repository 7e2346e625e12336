/*
 * Checks the generated PDF, photo and voice note against fixed expectations. Each test makes its
 * item twice and compares the bytes, so a result that depended on time or chance would fail. It
 * then takes the item apart: the PDF as text, the photo as decoded pixels, the voice note first as
 * raw samples and then as an Ogg Opus stream.
 */
#include "chat/WAOggOpus.h"
#include "demo/DemoMedia.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <cmath>

TEST(DemoMedia, PdfIsOneFixedA4PageWithTheTitle)
{
    const auto pdf = DemoMedia::makeDemoPDF(QStringLiteral("Presupuesto"));
    ASSERT_TRUE(pdf.has_value());
    EXPECT_EQ(*DemoMedia::makeDemoPDF(QStringLiteral("Presupuesto")), *pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF-1.4"));
    EXPECT_TRUE(pdf->endsWith("%%EOF\n"));
    EXPECT_TRUE(pdf->contains("/MediaBox [0 0 595 842]"));
    EXPECT_TRUE(pdf->contains("/BaseFont /Helvetica-Bold"));
    EXPECT_TRUE(pdf->contains("BT /F1 28 Tf 60 760 Td (Presupuesto) Tj ET"));
    EXPECT_EQ(pdf->count("/Type /Page "), 1);

    // The cross-reference table points at each object exactly.
    const qsizetype xref = pdf->lastIndexOf("startxref\n") + 10;
    const qsizetype table = pdf->mid(xref, pdf->indexOf('\n', xref) - xref).toLongLong();
    EXPECT_TRUE(pdf->mid(table).startsWith("xref\n0 6\n"));
    const QList<QByteArray> lines = pdf->mid(table).split('\n');
    for (int object = 1; object <= 5; ++object) {
        const qsizetype offset = lines[2 + object].left(10).toLongLong();
        EXPECT_TRUE(pdf->mid(offset).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }
    // Accents go out in WinAnsi; parentheses are escaped.
    EXPECT_TRUE(DemoMedia::makeDemoPDF(QStringLiteral("Menú (1)"))->contains("(Men\\372 \\(1\\)) Tj"));
}

TEST(DemoMedia, PhotoIsTheLandscape)
{
    const auto jpeg = DemoMedia::makeDemoPhoto();
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(*DemoMedia::makeDemoPhoto(), *jpeg);
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(image.size(), QSize(960, 720));
    // JPEG is lossy, so colours are compared within 0.06 of full scale, about 15 of 255 levels.
    const auto near = [](QColor c, double r, double g, double b) {
        return std::abs(c.redF() - r) < 0.06 && std::abs(c.greenF() - g) < 0.06 && std::abs(c.blueF() - b) < 0.06;
    };
    EXPECT_TRUE(near(image.pixelColor(2, 2), 0.55, 0.62, 0.86));  // upper sky
    for (int x : {5, 300, 480, 700, 955})
        EXPECT_TRUE(near(image.pixelColor(x, 717), 0.2, 0.42, 0.36)) << x;  // hills along the bottom
    EXPECT_TRUE(near(image.pixelColor(650, 720 - 515), 1.0, 0.93, 0.7));    // sun, above the ridge
}

TEST(DemoMedia, VoiceNoteSignalAndStream)
{
    const std::vector<float> samples = DemoMedia::voiceNoteSamples();
    // 7.2 s at 48000 samples a second.
    ASSERT_EQ(samples.size(), 345'600u);
    EXPECT_EQ(samples[0], 0.0f);
    float peak = 0;
    for (const float v : samples)
        peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 0.42f);
    // A negative half-period of the 1.55 Hz syllable wave is silent.
    const int silentFrom = int(48000 * (0.5 / 1.55)) + 10, silentTo = int(48000 * (1.0 / 1.55)) - 10;
    // The bounds come to 15493 and 30957; the ten samples cut off at each end keep rounding at the
    // zero crossings out of the check.
    for (int n = silentFrom; n < silentTo; ++n)
        ASSERT_EQ(samples[size_t(n)], 0.0f) << n;
    // Between 2.0 and 2.4 s everything is one tenth of the formula's level.
    float pausePeak = 0, loudPeak = 0;
    // 2.0 s is sample 96000 and 2.4 s is 115200, so this stays 100 samples inside the pause.
    for (int n = 96'100; n < 115'100; ++n)
        pausePeak = std::max(pausePeak, std::abs(samples[size_t(n)]));
    for (int n = 0; n < 96'000; ++n)
        loudPeak = std::max(loudPeak, std::abs(samples[size_t(n)]));
    EXPECT_LT(pausePeak, loudPeak * 0.2f);
    EXPECT_GT(pausePeak, 0.0f);

    const auto note = DemoMedia::makeDemoVoiceNote();
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*DemoMedia::makeDemoVoiceNote(), *note);
    const auto stream = OggOpusDemuxer::demux(*note);
    ASSERT_TRUE(stream.has_value());
    // An Ogg Opus granule position also counts the pre-skip, so it is 312 above the decoded length
    // checked below.
    EXPECT_EQ(stream->finalGranule, 312 + 345'600);
    EXPECT_EQ(WAOggOpus::decode(*note)->frameLength(), 345'600);  // 7.2 s
}
