// The composer's voice-note button over a real recorder (a private
// PulseAudio whose default source plays a tone): hold and release sends,
// a click records hands-free, dragging left cancels and up locks, and a pane
// that goes away discards the note.
#include "ConversationFixture.h"

#include "../EncodedAudio.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAOggOpus.h"
#include "chat/views/WAComposerTextView.h"
#include "chat/views/WARecordingBar.h"
#include "chat/views/WAVoiceNoteView.h"
#include "chat/views/conversation/WAComposerBar.h"
#include "chat/views/conversation/WAVoiceButton.h"
#include "support/Pictures.h"
#include "support/PulseAudioServer.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/PlainButton.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace convtest;

// Drives the composer's voice button with mouse events and direct voiceMoved calls, then judges
// the result by the recorder's state, the widgets shown and the uploads the simulated backend
// received. One PulseAudio server and one temporary folder serve the whole suite, while SetUp
// hands the base fixture a factory for recorders that write to that folder. A test opens a chat
// first, since composer() and recorder() go through m_view. The click and the hold differ only in
// how far m_clock moves between press and release.
class ConversationVoice : public ConversationTest {
protected:
    // The first step that fails ends the chain, and its text stays in s_error so that SetUp can
    // fail each test with the reason.
    static void SetUpTestSuite()
    {
        s_files = new QTemporaryDir;
        s_pulse = new PulseAudioServer;
        PcmBuffer pcm;
        // Twenty seconds of one channel at 48000 samples a second, 960000 samples in all.
        std::vector<float> samples(48000 * 20);
        // A 440 Hz sine at 0.4 of full scale; one period takes about 109 samples.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.4 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        pcm.channelData.push_back(std::move(samples));
        // The order matters: the source can be fed only once the server runs, and || skips the
        // later steps after a failure.
        if (!s_pulse->start() || !s_pulse->keepSinkAwake() || !s_pulse->feedSource(WAOggOpus::wavBytes(pcm)))
            s_error = s_pulse->errorText();
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder, and both pointers are cleared so that a repeated run
        // of the suite starts from null.
        delete s_pulse;
        delete s_files;
        s_pulse = nullptr;
        s_files = nullptr;
    }
    void SetUp() override
    {
        // A failure here returns before the base fixture is set up, and GoogleTest then skips the
        // test body.
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ConversationTest::SetUp();
        // Only a factory is stored: the recorder is built when it is called, so this has to be in
        // place before a test opens a chat.
        m_makeRecorder = [this] {
            WAVoiceRecorder::Options options;
            // The recorder is told that no call is going on, so a call cannot influence these
            // tests.
            options.callActive = [] { return false; };
            options.folder = s_files->path();
            options.log = &m_log;
            return std::make_unique<WAVoiceRecorder>(options);
        };
    }

    WAComposerBar &composer() { return *m_view->composer(); }
    WAVoiceRecorder &recorder() { return *m_view->recorder(); }
    // Asked afresh each time through m_view, so it holds no recorder from before a chat was opened
    // again.
    WAVoiceRecorder::State state() { return recorder().state(); }
    // Counts over all requests the simulator lists, so a test that expects 1 also proves that an
    // earlier discarded note was not sent.
    int uploads() const
    {
        int n = 0;
        for (const auto &r : const_cast<BackendServer &>(m_server).sim().requests()) {
            // An upload may go to an attachments route or to the upload_media action, and either
            // counts. Fetching an attachment does not, as it is no POST.
            if (r.method == "POST" && (r.route.contains(u"attachments"_s) || r.route == actionRoute("upload_media")))
                ++n;
        }
        return n;
    }
    // Records until the note is long enough to keep.
    bool heard(double seconds = 1.2)
    {
        // Events keep running during the wait; after 20 seconds without enough sound it gives
        // false, which the tests assert on.
        return QTest::qWaitFor([&] { return recorder().elapsed() >= seconds; }, 20'000);
    }
    // A customer's voice note as MP3, written here, the newest message of
    // the chat: phones that do not record Ogg Opus send them so.
    static void addCustomersMp3(qint64 conversation, double seconds)
    {
        // 7.2 seconds, for example, make 345600 samples.
        std::vector<float> samples(size_t(seconds * 48000));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * 220 * double(i) / 48000));
        const auto mp3 = testaudio::encode(samples, 48000, testaudio::Format::mp3);
        // ASSERT_TRUE needs a function that returns void; on failure it leaves this helper before
        // a message is added.
        ASSERT_TRUE(mp3.has_value()) << "no MP3 encoder in this FFmpeg";
        addCustomersAttachment(conversation, u"audio"_s, u"audio/mpeg"_s, u"audio.mp3"_s, *mp3);
    }

    // Press and release are separate so that a test can move the clock, drag or check the state
    // between them.
    void press() { QTest::mousePress(composer().voiceButton(), Qt::LeftButton); }
    void release() { QTest::mouseRelease(composer().voiceButton(), Qt::LeftButton); }

    // Owned by the fixture and not by the test body, because m_playback keeps the bare pointer
    // after the body ends.
    std::unique_ptr<WAAudioPlayback> m_player;
    static PulseAudioServer *s_pulse;
    static QTemporaryDir *s_files;
    // Empty while the audio server is usable; otherwise the reason it is not.
    static QString s_error;
};

PulseAudioServer *ConversationVoice::s_pulse = nullptr;
QTemporaryDir *ConversationVoice::s_files = nullptr;
QString ConversationVoice::s_error;

TEST_F(ConversationVoice, HoldingRecordsAndReleasingSendsTheNote)
{
    open(2);
    ASSERT_TRUE(composer().voiceButton()->isVisibleTo(m_view));
    EXPECT_EQ(composer().voiceButton()->accessibleName(), u"Grabar una nota de voz"_s);
    press();
    ASSERT_EQ(state(), WAVoiceRecorder::State::recording);
    EXPECT_TRUE(recorder().isPressing);
    EXPECT_TRUE(composer().recordingBar()->isVisibleTo(m_view));
    EXPECT_FALSE(composer().editor()->isVisibleTo(m_view));
    EXPECT_TRUE(composer().voiceKnob()->isVisibleTo(m_view));
    ASSERT_TRUE(heard());
    const auto shot = pictures::keep(*m_window, u"chat-conversation"_s, u"recording-held"_s,
                                     {composer().recordingBar()});
    // The sampled area leaves out 20 pixels at each side, 80 at the top and 10 at the bottom, so
    // the colour is judged in the lower part of the knob.
    EXPECT_TRUE(pictures::dominantIs(shot.one, pictures::areaOf(*m_window, *composer().voiceKnob())
                                                   .adjusted(20, 80, -20, -10), ui::colorFromHex(u"1DAA61"), 12));
    // Makes the press a hold of 400 ms. Without this step the release would count as a click and
    // lock the recording, as the next test shows.
    m_clock.advance(std::chrono::milliseconds(400));
    release();
    EXPECT_FALSE(recorder().isPressing);
    ASSERT_TRUE(eventwaits::runUntil([&] { return uploads() == 1 && settled(); }));
    EXPECT_EQ(state(), WAVoiceRecorder::State::idle);
    // The message may still be the local copy, known by its file name, or already carry the
    // server's media address; both are right at this point.
    EXPECT_TRUE(m_view->vm().messages().last().localFileName.value_or(QString()).startsWith(u"nota-de-voz-"_s)
                || m_view->vm().messages().last().mediaURL.has_value());
    EXPECT_TRUE(composer().editor()->isVisibleTo(m_view));
}

TEST_F(ConversationVoice, AClickRecordsHandsFreeUntilTheBarSendsOrDiscards)
{
    open(2);
    press();
    // The clock has not moved since the press, so this pair is a click and the recording goes on
    // without the button.
    release();
    ASSERT_EQ(state(), WAVoiceRecorder::State::locked);
    EXPECT_FALSE(composer().voiceButton()->isVisibleTo(m_view)) << "the bar carries send and cancel";
    EXPECT_FALSE(composer().sendButton()->isVisibleTo(m_view));
    // Enough for the picture; this note is discarded, so it need not reach the length of one that
    // is kept.
    ASSERT_TRUE(heard(0.3));
    pictures::keep(*m_window, u"chat-conversation"_s, u"recording-locked"_s, {composer().recordingBar()});
    composer().recordingBar()->discardButton()->click();
    EXPECT_EQ(state(), WAVoiceRecorder::State::idle);

    // Space on the focused button is a click too; the bar's send sends.
    composer().voiceButton()->setFocus();
    QTest::keyClick(composer().voiceButton(), Qt::Key_Space);
    ASSERT_EQ(state(), WAVoiceRecorder::State::locked);
    ASSERT_TRUE(heard());
    composer().recordingBar()->sendButton()->click();
    ASSERT_TRUE(eventwaits::runUntil([&] { return uploads() == 1 && settled(); }));
}

TEST_F(ConversationVoice, DraggingLeftCancelsAndUpLocks)
{
    open(2);
    press();
    ASSERT_EQ(state(), WAVoiceRecorder::State::recording);
    composer().voiceMoved(QPointF(-100, 0));
    EXPECT_EQ(composer().recordDrag(), QPointF(-100, 0));
    EXPECT_DOUBLE_EQ(composer().recordingBar()->dragOffset(), -100);
    // At -100 the bar only follows the pointer, at -121 the note is cancelled: the limit lies
    // between the two.
    composer().voiceMoved(QPointF(-121, 0));
    EXPECT_EQ(state(), WAVoiceRecorder::State::idle);
    EXPECT_EQ(composer().recordDrag(), QPointF());
    // A second passes so that the release cannot be taken for a click; after a cancel it must
    // neither send nor lock.
    m_clock.advance(std::chrono::seconds(1));
    release();
    EXPECT_EQ(state(), WAVoiceRecorder::State::idle);

    press();
    ASSERT_EQ(state(), WAVoiceRecorder::State::recording);
    // 61 up is enough to lock, and 10 to the left is far from cancelling.
    composer().voiceMoved(QPointF(-10, -61));
    EXPECT_EQ(state(), WAVoiceRecorder::State::locked);
    m_clock.advance(std::chrono::seconds(1));
    release();
    EXPECT_EQ(state(), WAVoiceRecorder::State::locked) << "the release after a lock sends nothing";
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 0);

    // Leaving the chat discards the note: nothing is sent and no file stays.
    const QString file = recorder().filePath();
    // The path was taken beforehand, because recorder() reads from m_view, which opening a chat
    // may change.
    open(2);
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(settled());
    EXPECT_EQ(uploads(), 0);
}

// A customer's MP3 (sent from a phone that does not record Ogg Opus) shows
// its length in its bubble, plays from its button and goes on playing as
// the speed badge steps through 1,5× and 2×.
TEST_F(ConversationVoice, ACustomersMp3PlaysFromItsBubbleAtEachSpeed)
{
    WAAudioPlayback::Collaborators pc;
    pc.attachments = m_attachments.get();
    pc.log = &m_log;
    pc.folder = s_files->path();
    m_player = std::make_unique<WAAudioPlayback>(pc);
    // Set before open(), so that the chat's view is made with this player.
    m_playback = m_player.get();
    // The 7.2 seconds appear in the bubble as 0:07, the fraction dropped.
    addCustomersMp3(7, 7.2);
    open(7);
    WAVoiceNoteView *note = nullptr;
    // The bubble is looked up again on each pass, since the list may still be building its views
    // and an earlier pointer could be stale.
    ASSERT_TRUE(eventwaits::runUntil([&] {
        const auto notes = m_view->findChildren<WAVoiceNoteView *>();
        note = notes.isEmpty() ? nullptr : notes.last();
        return note && note->isVisible() && note->timeText() == u"0:07"_s;
    })) << (note ? note->timeText().toStdString() : "no voice note shown");

    QTest::mouseClick(note->playButton(), Qt::LeftButton);
    // An error ends the wait too, so the next line reports its text instead of a timeout.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_player->isPlaying() || m_player->errorMessage(); }));
    EXPECT_EQ(m_player->errorMessage(), std::nullopt);
    EXPECT_TRUE(note->isCurrent());
    EXPECT_EQ(note->buttonSymbol(), u"pause.fill"_s);
    for (const QString &label : {u"1,5×"_s, u"2×"_s}) {
        QTest::mouseClick(note->speedBadge(), Qt::LeftButton);
        EXPECT_EQ(note->speedBadge()->text(), label);
        // Read after the speed has changed: the position must then grow by more than 0.6 seconds,
        // which a player that stalled or went back to the start would not reach in time.
        const double from = m_player->currentTime();
        ASSERT_TRUE(eventwaits::runUntil([&] { return m_player->currentTime() > from + 0.6; })) << from;
        EXPECT_TRUE(m_player->isPlaying());
    }
    EXPECT_EQ(m_player->errorMessage(), std::nullopt);
    // Paused at 2×, as the agent sees it.
    QTest::mouseClick(note->playButton(), Qt::LeftButton);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(note->buttonSymbol(), u"play.fill"_s);
    const pictures::Shots shot = pictures::keep(*m_window, u"chat-conversation"_s, u"mp3-voice-note"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shot));
}
