// The voice-note view and its waveform, the recording bar and the composer's
// editor, drawn offscreen over a real player and recorder (a private
// PulseAudio whose default source plays a tone), kept as pictures at both
// scales.
#include "chat/WAOggOpus.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/WARecordingBar.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/WAWaveform.h"
#include "chat/voice/WAMediaTypes.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/Pictures.h"
#include "support/PulseAudioServer.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// A mono 330 Hz sine at 48 kHz, as an Ogg Opus note: 4 seconds are 192,000 samples with a peak of
// 0.3. value() throws if encoding fails, which ends the test there rather than giving it an empty
// note.
QByteArray toneNote(double seconds)
{
    PcmBuffer pcm;
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 330 * double(i) / 48000));
    pcm.channelData.push_back(std::move(samples));
    return WAOggOpus::encode(pcm, 24000).value();
}

// A chat bubble around a view, on the wallpaper.
QWidget *bubble(QWidget *content, const QString &fill, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    // A plain QWidget does not paint its palette's window colour unless this is set.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, ui::colorFromHex(fill));
    frame->setPalette(palette);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 6, 8, 6);
    // The layout makes the frame the parent of the content, so both are freed with `parent`.
    layout->addWidget(content);
    return frame;
}

// Has no parent, so the caller owns it; the tests hold it in a unique_ptr.
QWidget *wallpaper(QSize size)
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, ui::colorFromHex(u"EFEAE2"));
    w->setPalette(palette);
    w->resize(size);
    return w;
}

// Shows the window, makes it the active one and handles the pending events, so that layout and
// focus have settled before a test clicks or types. The active window is also set through
// QApplication, because keyboard focus depends on it.
void show(QWidget &w)
{
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

} // namespace

TEST(Waveform, BarsFollowTheSeed)
{
    // Fixed numbers instead of a second calculation: a change to the hash or to the height formula
    // fails here, and does not merely give existing notes other bars.
    EXPECT_EQ(WAWaveform::seedHash(u"abc"_s), 0xE71FA2190541574Bull);
    EXPECT_EQ(WAWaveform::seedHash(QString()), 14695981039346656037ull);
    const auto abc = WAWaveform::barHeights(u"abc"_s);
    // The expected heights are written to four decimals, so the tolerance is half a unit of the
    // last one. The height of 0.18 is the lower bound checked in the loop below and is compared as
    // it stands.
    EXPECT_NEAR(abc[0], 0.5028, 0.00005);
    EXPECT_DOUBLE_EQ(abc[1], 0.18);
    EXPECT_NEAR(abc[2], 0.5716, 0.00005);
    EXPECT_EQ(WAWaveform::barHeights(u"abc"_s), abc);
    for (const double h : WAWaveform::barHeights(u"nota-42"_s)) {
        EXPECT_GE(h, 0.18);
        EXPECT_LE(h, 1.0);
    }
    // By code point: é precomposed, é decomposed and its UTF-8 bytes all differ.
    const quint64 composed = WAWaveform::seedHash(QString(QChar(0xE9)));
    const quint64 decomposed = WAWaveform::seedHash(u"e\u0301"_s);
    // Latin-1 turns the two bytes into two characters, U+00C3 and U+00A9. A hash over UTF-8 would
    // feed C3 and A9 for the single é; a hash by code point feeds E9, so the two seeds must
    // differ.
    const quint64 bytes = WAWaveform::seedHash(QString::fromLatin1("\xC3\xA9"));
    EXPECT_NE(composed, decomposed);
    EXPECT_NE(composed, bytes);
}

TEST(Waveform, FillsUpToTheProgressAndSeeksByTheReleasePoint)
{
    const QColor played(0x34, 0xB7, 0xF1);
    const QColor unplayed(0x86, 0x96, 0xA0);
    QImage image(190, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&image);
        WAWaveform::paint(p, QRectF(0, 0, 190, 24), u"abc"_s, 0.5, played, unplayed);
    }
    // 17 / 34 is not below 0.5: bars 0 to 16 are heard, 17 to 33 not.
    EXPECT_TRUE(WAWaveform::isPlayed(16, 0.5));
    EXPECT_FALSE(WAWaveform::isPlayed(17, 0.5));
    // Bar i starts at i × (w + 2), w = 124 / 34; its centre row is always
    // inked. Bars 15 to 18 lie under the knob, which is in the played colour.
    const qreal w = (190.0 - 2 * 33) / 34;
    // With w about 3.65, bars are about 5.65 apart. Bar 5 starts at 28.2 and its middle is at
    // 30.06, so pixel 30 is read; bar 19 gives pixel 109. Row 12 is the middle of the 24.
    const auto centre = [&](int i) { return image.pixelColor(int(i * (w + 2) + w / 2), 12); };
    for (const int i : {0, 5, 14})
        EXPECT_EQ(centre(i), played) << i;
    for (const int i : {19, 25, 33})
        EXPECT_EQ(centre(i), unplayed) << i;

    // At 40 points wide every bar is still 1.5 points: nothing drawn past the edge.
    QImage narrow(60, 24, QImage::Format_ARGB32_Premultiplied);
    narrow.fill(Qt::white);
    {
        QPainter p(&narrow);
        WAWaveform::paint(p, QRectF(0, 0, 40, 24), u"abc"_s, 0, played, unplayed);
    }
    EXPECT_NE(narrow.pixelColor(33 * 3 + 1 - 40, 12), QColor(Qt::white));

    WAWaveform wave;
    // A value no seek reports, so a click that never reaches onSeek fails the comparison.
    double sought = -1;
    wave.onSeek = [&](double f) { sought = f; };
    // The widget is neither resized nor shown, so this also relies on its own width being 190: 95
    // / 190 is 0.5.
    QTest::mouseClick(&wave, Qt::LeftButton, {}, QPoint(95, 12));
    EXPECT_DOUBLE_EQ(sought, 0.5);
}

// Holds one PulseAudio server and one temporary folder for the whole suite, while the log and its
// clock are made anew for each test.
class VoiceViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = new QTemporaryDir;
        s_pulse = new PulseAudioServer;
        PcmBuffer pcm;
        std::vector<float> samples(48000 * 20);
        // A 440 Hz tone whose loudness follows a 3 Hz sine. The sine peaks in both directions, so
        // the tone swells and fades six times a second and the recorder's levels vary instead of
        // forming a flat line.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.4 * std::sin(2 * std::numbers::pi * 3 * double(i) / 48000))
                * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        pcm.channelData.push_back(std::move(samples));
        // The steps depend on each other and stop at the first that fails. The error is only
        // stored here; SetUp() then fails each test with its text.
        if (!s_pulse->start() || !s_pulse->keepSinkAwake() || !s_pulse->feedSource(WAOggOpus::wavBytes(pcm)))
            s_error = s_pulse->errorText();
    }
    static void TearDownTestSuite()
    {
        delete s_pulse;
        delete s_files;
        s_pulse = nullptr;
        s_files = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ui::loadBundledFonts();
        // Without animations a changed view is at its final look at once, so pictures and
        // positions do not catch it halfway. The setting outlives the test, so TearDown() turns it
        // on again.
        ui::setAnimationsEnabled(false);
    }
    void TearDown() override { ui::setAnimationsEnabled(true); }

    // Declared before the log, which is built with it.
    ManualClock logClock;
    ActivityLogManager log{s_files->filePath(u"registros.log"_s), logClock};
    static PulseAudioServer *s_pulse;
    static QTemporaryDir *s_files;
    static QString s_error;
};

PulseAudioServer *VoiceViews::s_pulse = nullptr;
QTemporaryDir *VoiceViews::s_files = nullptr;
QString VoiceViews::s_error;

// Three notes as a conversation shows them: one never heard, one being
// played (paused at 1,5×), one whose audio cannot be had.
TEST_F(VoiceViews, VoiceNoteViewShowsEachStateOfThePlayer)
{
    WAAudioPlayback::Collaborators c;
    c.callActive = [] { return false; };
    c.log = &log;
    // Declared before the screen, so the views that hold a reference to the player are destroyed
    // first.
    WAAudioPlayback player(c);
    // Audio that is not Ogg Opus (a WAV) is played as it is.
    PcmBuffer longNote;
    // 65.4 seconds, which the view shows as 1:05. Silence is enough, because this note is loaded
    // but never played.
    longNote.channelData.push_back(std::vector<float>(size_t(65.4 * 48000), 0.0f));
    const auto fresh = WAAudioPlayback::Source::local(WAOggOpus::wavBytes(longNote));
    const auto playing = WAAudioPlayback::Source::local(toneNote(4.0));
    // Neither Ogg Opus nor WAV. Loading it still works; only playing it uncovers the problem.
    const auto broken = WAAudioPlayback::Source::local("no es audio");

    std::unique_ptr<QWidget> screen(wallpaper(QSize(360, 250)));
    auto *column = new QVBoxLayout(screen.get());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *freshView = new WAVoiceNoteView(u"nota-entrante"_s, fresh, false, player);
    auto *playingView = new WAVoiceNoteView(u"nota-propia"_s, playing, true, player);
    auto *brokenView = new WAVoiceNoteView(u"nota-rota"_s, broken, false, player);
    column->addWidget(bubble(freshView, u"FFFFFF"_s, screen.get()), 0, Qt::AlignLeft);
    column->addWidget(bubble(playingView, u"D9FDD3"_s, screen.get()), 0, Qt::AlignRight);
    column->addWidget(bubble(brokenView, u"FFFFFF"_s, screen.get()), 0, Qt::AlignLeft);
    column->addStretch(1);
    show(*screen);

    // Shown: each preloads itself; the duration shows without a click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return freshView->timeText() == u"1:05"_s; }, 20'000))
        << freshView->timeText().toStdString();
    // Bytes that are no audio fail when played.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.fileOf(u"nota-rota"_s).has_value(); }, 20'000));
    // Having the bytes is not the same as knowing the duration: the file is there, yet the view
    // still shows its placeholder and reports no failure before the click.
    EXPECT_EQ(brokenView->timeText(), u"--:--"_s);
    QTest::mouseClick(brokenView->playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return brokenView->timeText() == u"Audio no disponible"_s; }, 20'000))
        << brokenView->timeText().toStdString();
    // Clears only the player's message. The view keeps its failed state, as the retry symbol
    // checked next shows.
    player.clearErrorMessage();
    EXPECT_EQ(brokenView->buttonSymbol(), u"arrow.clockwise"_s);
    EXPECT_EQ(freshView->buttonSymbol(), u"play.fill"_s);
    EXPECT_EQ(freshView->badgeColor(), ui::colorFromHex(u"1DAA61"));
    EXPECT_EQ(freshView->playedColor(), ui::colorFromHex(u"8696A0"));
    // The speed badge stays hidden on a note that is not current; on the playing note it is
    // visible further down.
    EXPECT_FALSE(freshView->speedBadge()->isVisible());

    // A click on the waveform of a note that is not current does nothing.
    QTest::mouseClick(freshView->waveform(), Qt::LeftButton, {}, QPoint(95, 12));
    // Also shows that the failed attempt on the broken note did not leave it as the current one.
    EXPECT_FALSE(player.currentKey().has_value());

    // The rate is changed while no note is current and must carry over to the one started next,
    // whose label is checked later as 1,5×.
    player.cycleRate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playingView->buttonSymbol() == u"play.fill"_s; }, 20'000));
    QTest::mouseClick(playingView->playButton(), Qt::LeftButton);
    // Waiting for progress past 0.1, which is 0.4 seconds of the 4, proves that sound is really
    // advancing and not just that the state changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.progress() > 0.1; }, 20'000));
    EXPECT_EQ(playingView->buttonSymbol(), u"pause.fill"_s);
    EXPECT_EQ(playingView->playTooltip(), u"Pausar"_s);
    // The same button now pauses. From here on the position stands still, so the seek, the texts
    // and the picture can be checked without racing the playback.
    QTest::mouseClick(playingView->playButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    // Seek by the waveform to the middle: 0:02 of 0:04.
    QTest::mouseClick(playingView->waveform(), Qt::LeftButton, {}, QPoint(95, 12));
    // The click is at half of the waveform's 190 points. The tolerance of 0.001 is 4 ms of this
    // note.
    EXPECT_NEAR(player.progress(), 0.5, 0.001);
    // Lets the view take up the player's change before its text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(playingView->timeText(), u"0:02"_s);
    EXPECT_EQ(playingView->rateLabel(), u"1,5×"_s);
    EXPECT_TRUE(playingView->speedBadge()->isVisible());
    EXPECT_EQ(playingView->playedColor(), ui::colorFromHex(u"34B7F1"));
    EXPECT_EQ(playingView->playTooltip(), u"Reproducir nota de voz"_s);

    const pictures::Shots shots = pictures::keep(*screen, u"chat"_s, u"voice-notes"_s);
    EXPECT_TRUE(pictures::readable(*screen));
    for (const QString &text : {u"1:05"_s, u"0:02"_s, u"1,5×"_s, u"Audio no disponible"_s})
        EXPECT_TRUE(pictures::showsText(*screen, text)) << text.toStdString();
    // The broken note's placeholder must have given way to its error text, and the other two must
    // show times.
    EXPECT_TRUE(pictures::showsNoText(*screen, u"--:--"_s));
    // The badge sits on the avatar's corner, inside the bubble.
    EXPECT_TRUE(pictures::dominantIs(shots.one, QRect(pictures::areaOf(*screen, *freshView).topLeft() + QPoint(0, 2),
                                                      QSize(20, 20)),
                                     ui::colorFromHex(u"DFE5E7")));
}

TEST_F(VoiceViews, RecordingBarHeldAndLocked)
{
    WAVoiceRecorder::Options options;
    options.callActive = [] { return false; };
    options.folder = s_files->path();
    options.log = &log;
    // Declared before the screen, so the bar that refers to it is destroyed first.
    WAVoiceRecorder recorder(options);
    int cancels = 0;
    int sends = 0;

    std::unique_ptr<QWidget> screen(wallpaper(QSize(560, 56)));
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ui::colorFromHex(u"F0F2F5"));
    screen->setPalette(palette);
    auto *layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(8, 8, 8, 8);
    // The two callbacks only count here. The bar reports what the user asked for, and ending the
    // recording is left to its owner.
    auto *bar = new WARecordingBar(recorder, [&] { ++cancels; }, [&] { ++sends; });
    layout->addWidget(bar);
    show(*screen);

    // No mouse is involved: the test sets the press itself, as the button would while held.
    recorder.isPressing = true;
    recorder.start();
    // Checked without waiting, so start() has to reach this state before it returns.
    ASSERT_EQ(recorder.state(), WAVoiceRecorder::State::recording);
    // More than 40 levels are needed because the bar shows only the last 40. With 45 recorded, the
    // comparison below starts at index 5 and shows that the oldest are left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.levels().size() >= 45 && recorder.elapsed() >= 2.0; }, 20'000));
    recorder.isPressing = false;
    // No events are handled between the wait and these checks, so the recorder and the bar are
    // compared at the same moment. The bar still has its held form, so clearing the press flag
    // alone neither locks nor ends the recording.
    EXPECT_EQ(bar->shownLevels(), recorder.levels().mid(recorder.levels().size() - 40));
    EXPECT_EQ(bar->elapsedText(), formatVoiceNoteDuration(recorder.elapsed()));
    EXPECT_TRUE(bar->isBlinking());
    EXPECT_FALSE(bar->sendButton()->isVisible());
    EXPECT_TRUE(bar->hint()->isVisible());
    // The hint reads in the chat's tertiary grey.
    const QList<pictures::DrawnText> hintTexts = pictures::drawnTexts(*bar->hint());
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(hintTexts.size(), 1);
    EXPECT_EQ(hintTexts.first().colour, ui::colorFromHex(u"8696A0"));

    // While held, Escape and Return are not the bar's.
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    QTest::keyClick(screen.get(), Qt::Key_Return);
    EXPECT_EQ(cancels + sends, 0);

    const QPoint rest = bar->hint()->pos();
    // The hint follows 0.6 of the drag: 70 points to the left move it 42. A drag to the right
    // counts as none, so it returns to its resting place.
    bar->setDragOffset(-70);
    EXPECT_EQ(bar->hint()->pos(), rest - QPoint(42, 0));
    bar->setDragOffset(50);
    EXPECT_EQ(bar->hint()->pos(), rest);
    EXPECT_DOUBLE_EQ(WARecordingBar::hintOpacity(-70), 0.5);
    // The fading stops at 0.2 however far the drag goes, while the offset still follows: 0.6 of
    // -300 is -180.
    EXPECT_DOUBLE_EQ(WARecordingBar::hintOpacity(-300), 0.2);
    EXPECT_DOUBLE_EQ(WARecordingBar::hintOffset(-300), -180);
    // Heights are 22 times the level with a floor of 3: 0.5 gives 11 and 1.0 gives 22, while 0.05
    // would give 1.1 and is raised to 3.
    for (const auto &[level, height] : {std::pair{0.05f, 3.0}, {0.5f, 11.0}, {1.0f, 22.0}})
        EXPECT_DOUBLE_EQ(WARecordingBar::barHeight(level), height);
    // Puts the hint back at rest, so the picture is not taken with it shifted and faded.
    bar->setDragOffset(0);

    pictures::keep(*screen, u"chat"_s, u"recording-bar-held"_s, {bar->meter(), bar});
    EXPECT_TRUE(pictures::showsText(*screen, u"Arrastra a la izquierda para cancelar · arriba para bloquear"_s));
    EXPECT_TRUE(pictures::readable(*screen));

    // Only the recorder is told. The bar has to notice the new state itself and swap the hint for
    // its two buttons.
    recorder.lock();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->sendButton()->isVisible());
    EXPECT_TRUE(bar->discardButton()->isVisible());
    EXPECT_FALSE(bar->hint()->isVisible());
    EXPECT_EQ(bar->sendButton()->toolTip(), u"Enviar la nota de voz (↩)"_s);
    EXPECT_EQ(bar->discardButton()->toolTip(), u"Descartar la nota de voz (Esc)"_s);
    pictures::keep(*screen, u"chat"_s, u"recording-bar-locked"_s, {bar->meter(), bar});
    EXPECT_TRUE(pictures::readable(*screen));

    // The keys go to the window, as before, and not to the bar. The same two keys that did nothing
    // while held now reach its callbacks.
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // Still works after Escape, since the cancel callback only counted and left the recording
    // running.
    QTest::keyClick(screen.get(), Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    // Neither callback ended the recording, so the test does it before the recorder is destroyed.
    recorder.cancel();
}

TEST_F(VoiceViews, ComposerGrowsSendsAndTakesFilesAndPictures)
{
    QString bound;
    // Stands in for the state an owner keeps. The editor reports a wanted height through
    // onHeightChanged, and follow() applies it; the test must call follow() itself for the new
    // height to take effect.
    int height = WAComposerTextView::minimumHeight;
    int submits = 0;
    QList<QUrl> files;
    QByteArray image;
    WAComposerTextView::Actions actions;
    actions.onSubmit = [&] { ++submits; };
    actions.onAttachFiles = [&](const QList<QUrl> &urls) { files = urls; };
    actions.onAttachImage = [&](const QByteArray &bytes) { image = bytes; };
    actions.onTextChanged = [&](const QString &text) { bound = text; };
    actions.onHeightChanged = [&](int h) { height = h; };

    std::unique_ptr<QWidget> screen(wallpaper(QSize(420, 60)));
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ui::colorFromHex(u"F0F2F5"));
    screen->setPalette(palette);
    auto *layout = new QVBoxLayout(screen.get());
    layout->setContentsMargins(12, 10, 12, 10);
    auto *field = new QWidget;
    field->setAutoFillBackground(true);
    QPalette white = field->palette();
    white.setColor(QPalette::Window, Qt::white);
    field->setPalette(white);
    auto *fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(12, 8, 12, 8);
    // The 0 is the focus token the editor starts with, which makes setFocusToken(0) below a
    // repeat.
    auto *editor = new WAComposerTextView(0, actions);
    editor->setPlaceholder(u"Escribe un mensaje"_s);
    fieldLayout->addWidget(editor);
    layout->addWidget(field);
    layout->addStretch(1);
    const auto follow = [&] {
        editor->setFixedHeight(height);
        editor->setBoundHeight(height);
    };
    follow();
    show(*screen);

    // One line of this font wants a little more than the 22-point floor.
    const int oneLine = editor->wantedHeight();
    // The exact height depends on the font, so only the range is checked: at least 22 and less
    // than 44, which would be two lines.
    EXPECT_GE(oneLine, WAComposerTextView::minimumHeight);
    EXPECT_LT(oneLine, 2 * WAComposerTextView::minimumHeight);
    pictures::keep(*screen, u"chat"_s, u"composer-empty"_s);
    EXPECT_TRUE(pictures::showsText(*screen, u"Escribe un mensaje"_s));
    EXPECT_TRUE(pictures::readable(*screen));

    // The same token never takes focus; a new one does.
    editor->clearFocus();
    editor->setFocusToken(0);
    // A focus request might arrive only with a later event, so the queue is emptied before
    // checking that none came.
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->hasFocus());
    editor->setFocusToken(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));

    // Typed keys are ASCII to the test library; the rest goes in as input would.
    QTest::keyClicks(editor, u"Hola, "_s);
    editor->insertPlainText(u"¿qué tal?"_s);
    EXPECT_EQ(bound, u"Hola, ¿qué tal?"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // Submitting does not empty the editor: the text typed so far is still part of what is
    // expected below. Clearing it is up to the owner.
    EXPECT_EQ(submits, 1);
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 2);
    // Control with Return neither submits nor breaks the line. The expected text has just two line
    // breaks, one from Shift and one from Alt.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(submits, 2);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(editor, u"Te mando la factura"_s);
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(bound, u"Hola, ¿qué tal?\n\nTe mando la factura"_s);

    // Three lines: taller, in whole points, written back after the edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return height > oneLine && height == editor->wantedHeight(); }));
    EXPECT_LT(height, WAComposerTextView::maximumHeight);
    follow();
    // The outer margins take 20 points and the field's own 16, so 40 leaves 4 to spare for the
    // stretch at the bottom.
    screen->resize(420, height + 40);
    QCoreApplication::processEvents();
    pictures::keep(*screen, u"chat"_s, u"composer-text"_s);
    EXPECT_TRUE(pictures::showsText(*screen, u"Te mando la factura"_s));
    EXPECT_TRUE(pictures::showsNoText(*screen, u"Escribe un mensaje"_s));
    EXPECT_TRUE(pictures::readable(*screen));

    // Many lines stop at 150; cleared from outside it goes back to one line.
    editor->setBoundText(QString(u"línea\n"_s).repeated(20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return height == WAComposerTextView::maximumHeight; })) << height;
    // An empty text from outside must also bring the cursor back to 0 and, through the same report
    // of heights, return the field to the height measured at the start.
    editor->setBoundText(QString());
    EXPECT_EQ(editor->textCursor().position(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return height == oneLine; })) << height;

    // Pasting: files win over text, text over a picture, a picture alone attaches.
    const auto paste = [&](QMimeData *mime) {
        // The clipboard takes ownership of the data, so the test never deletes what it passes in.
        QApplication::clipboard()->setMimeData(mime);
        editor->paste();
    };
    auto *withFile = new QMimeData;
    withFile->setUrls({QUrl::fromLocalFile(u"/tmp/factura.pdf"_s)});
    withFile->setText(u"/tmp/factura.pdf"_s);
    paste(withFile);
    // The text in the same data must not be inserted as well. The check for exactly "hola" after
    // the next paste confirms it, as a leftover path would stand before it.
    EXPECT_EQ(files, QList<QUrl>{QUrl::fromLocalFile(u"/tmp/factura.pdf"_s)});
    auto *textAndPicture = new QMimeData;
    textAndPicture->setText(u"hola"_s);
    // Not a real picture. The editor has to hand over the clipboard's bytes as they are, without
    // decoding them.
    textAndPicture->setData(u"image/png"_s, "png-bytes");
    paste(textAndPicture);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_EQ(bound, u"hola"_s);
    auto *picture = new QMimeData;
    picture->setData(u"image/png"_s, "png-bytes");
    paste(picture);
    EXPECT_EQ(image, QByteArray("png-bytes"));
    // Attaching a picture leaves the text as it was.
    EXPECT_EQ(bound, u"hola"_s);
}
