#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Media of the seeded demo inbox, made from nothing. Pure and deterministic:
// the same call always gives the same bytes. Safe on any thread.
namespace DemoMedia {

// 7.2 s of a voice-like tone as Ogg Opus at 24 kbit/s.
std::optional<QByteArray> makeDemoVoiceNote();
// A 960 × 720 landscape as JPEG (quality 85).
std::optional<QByteArray> makeDemoPhoto();
// One A4 page with the title in 28-point Helvetica-Bold at (60, 760).
std::optional<QByteArray> makeDemoPDF(const QString &title);

// The voice note and the photo cost tens of milliseconds; these keep the first
// good result for the process so later callers (often under a backend lock)
// get them at once. A failure is not kept.
std::optional<QByteArray> voiceNote();
std::optional<QByteArray> photo();

// The samples the voice note encodes (mono, 48 kHz).
std::vector<float> voiceNoteSamples();

} // namespace DemoMedia
