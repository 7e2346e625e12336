/*
 * Runs a pulseaudio process from a generated start-up script and works it through command-line
 * clients: pactl for questions and module changes, paplay, pacat and parec for streams. start()
 * comes first, since feeding, keeping the sink awake and recording all refuse without a process.
 * Clients get the server's address in their own copy of the environment. Each long-running client
 * has a QProcess member of its own, null until it is first used. stop() ends the clients, then the
 * server, then drops the folder with the socket.
 */
#include "support/PulseAudioServer.h"

#include "support/TestChildren.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <utility>

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

// A second start() is a restart: stop() first ends the old server and puts PULSE_SERVER back, so
// the value saved below is the outer one and not the address of the previous run.
bool PulseAudioServer::start(Devices devices)
{
    stop();
    // ready() reads this to know what to wait for, and startRecording() to know whether there is a
    // sink to record.
    m_devices = devices;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString socket = m_dir->filePath(QStringLiteral("native"));
    QFile script(m_dir->filePath(QStringLiteral("default.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the start-up script");
        return false;
    }
    script.write(
        QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n").arg(socket).toUtf8());
    if (devices == Devices::nullSinkAndSource) {
        script.write("load-module module-null-sink sink_name=corvalto_null_sink\n"
                     "load-module module-null-source source_name=corvalto_null_source\n"
                     "set-default-sink corvalto_null_sink\n"
                     "set-default-source corvalto_null_source\n");
    }
    // Closed before the server starts, so the buffered lines are on disk when pulseaudio reads
    // them.
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its own home and runtime folder: nothing of the user's sound set-up.
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    // The log goes to stderr; merged into one channel, readAll() can put it into the error text if
    // the server fails to come up.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    testchildren::dieWithTest(*m_process);
    // The -n keeps the default script out, so -F's script alone decides which modules load. The
    // idle time of -1 keeps the server up while no client is connected, as between two steps of a
    // test.
    m_process->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                      QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr"),
                      QStringLiteral("-F"), script.fileName()});
    // PULSE_SERVER is still untouched here. Dropping the process now keeps a later stop() from
    // restoring a value that was never saved.
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    m_address = QStringLiteral("unix:") + socket;
    // Kept apart from the value, because qgetenv() gives the same empty result for an unset
    // variable and an empty one.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_formerServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_address.toUtf8());
    const QDeadlineTimer deadline(10'000);
    // A started process does not yet answer on its socket, so ready() is asked again until it
    // does. One ready() may itself take 5 s, so the whole wait can run past the 10 s.
    while (!deadline.hasExpired()) {
        if (ready())
            return true;
        if (m_process->state() != QProcess::Running)
            break;
        // Serves as the pause between two tries, cut short by log output. It also lets QProcess
        // notice that the server has exited, which the state check above then sees.
        m_process->waitForReadyRead(100);
    }
    // The log is read before stop(), which destroys the process. stop() leaves m_error alone, so
    // the text outlives the clean-up.
    m_error = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(m_process->readAll());
    stop();
    return false;
}

// Asks once, with a pactl of its own and not through pactl(), so the failed tries that are normal
// during start-up leave no text in m_error.
bool PulseAudioServer::ready()
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return false;
    if (m_devices == Devices::none)
        return true;
    // PulseAudio names a sink's monitor after the sink, so the source list alone shows both
    // devices: the null source by its name, the sink by "corvalto_null_sink.monitor".
    const QByteArray out = pactl.readAllStandardOutput();
    return out.contains("corvalto_null_source") && out.contains("corvalto_null_sink.monitor");
}

// Runs one pactl command to its end. On failure m_error holds the command and what pactl wrote to
// stderr, as in "pactl unload-module module-null-source: ...".
bool PulseAudioServer::pactl(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        m_error = QStringLiteral("pactl %1: %2")
                      .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool PulseAudioServer::feedSource(const QByteArray &wav)
{
    if (!m_dir)
        return false;
    const QString path = m_dir->filePath(QStringLiteral("feed.wav"));
    QFile file(path);
    // A short write counts as a failure too, or a cut-off WAV would be played.
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) {
        m_error = QStringLiteral("cannot write the fed WAV");
        return false;
    }
    file.close();
    return feedSource(path);
}

bool PulseAudioServer::feedSource(const QString &wavPath)
{
    if (!m_process)
        return false;
    // m_feed also marks that the modules are loaded: the first call sets them up, later ones only
    // change the player. The order matters, and the first failure ends the chain: the remapped
    // source needs the sink's monitor, and the new default is in place before the null source
    // goes.
    if (!m_feed) {
        if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=corvalto_feed"), QStringLiteral("rate=48000"),
                    QStringLiteral("channels=1")})
            // Qt lists no monitor sources: a plain source over the monitor.
            || !pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                       QStringLiteral("master=corvalto_feed.monitor"), QStringLiteral("source_name=corvalto_mic"),
                       QStringLiteral("channels=1")})
            || !pactl({QStringLiteral("set-default-source"), QStringLiteral("corvalto_mic")})
            // The only microphone left, whichever the sound library takes.
            || !pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-source")}))
            return false;
    } else {
        m_feed->kill();
        m_feed->waitForFinished(2000);
    }
    // A shell loop keeps the file playing for as long as the test wants.
    m_feed = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    // Handed over as a variable and quoted in the loop, so a path with spaces or shell characters
    // stays one argument. The loop plays again after each success and ends when paplay fails.
    env.insert(QStringLiteral("FEED_WAV"), wavPath);
    m_feed->setProcessEnvironment(env);
    testchildren::dieWithTest(*m_feed);
    const QString loop =
        QStringLiteral("while paplay --latency-msec=20 --device=corvalto_feed \"$FEED_WAV\"; do :; done");
    m_feed->start(QStringLiteral("sh"), {QStringLiteral("-c"), loop});
    if (!m_feed->waitForStarted(5000)) {
        m_error = QStringLiteral("paplay did not start");
        return false;
    }
    return true;
}

bool PulseAudioServer::keepSinkAwake()
{
    if (!m_process)
        return false;
    if (m_keepAwake)
        return true;
    m_keepAwake = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    m_keepAwake->setProcessEnvironment(env);
    testchildren::dieWithTest(*m_keepAwake);
    // Zero bytes are silence in s16le, and /dev/zero never ends, so the stream lasts until stop()
    // kills it.
    m_keepAwake->start(QStringLiteral("pacat"),
                       {QStringLiteral("--playback"), QStringLiteral("--device=corvalto_null_sink"),
                        QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("/dev/zero")});
    if (!m_keepAwake->waitForStarted(5000)) {
        m_error = QStringLiteral("pacat did not start");
        m_keepAwake.reset();
        return false;
    }
    // Until the sink has taken the stream's latency.
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        QProcess pactlSinks;
        QProcessEnvironment pactlEnv = QProcessEnvironment::systemEnvironment();
        pactlEnv.insert(QStringLiteral("PULSE_SERVER"), m_address);
        pactlSinks.setProcessEnvironment(pactlEnv);
        pactlSinks.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                   QStringLiteral("sink-inputs")});
        // pactl prints one line per stream attached to a sink, so empty output means nothing has
        // arrived yet.
        if (pactlSinks.waitForFinished(5000) && !pactlSinks.readAllStandardOutput().trimmed().isEmpty())
            return true;
        m_keepAwake->waitForReadyRead(100);
    }
    m_error = QStringLiteral("the silent stream never reached the sink");
    return false;
}

bool PulseAudioServer::startRecording()
{
    if (!m_process || m_devices == Devices::none)
        return false;
    // Empties what an earlier recording left, so the result begins with this one.
    m_recorded.clear();
    m_recording = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    m_recording->setProcessEnvironment(env);
    testchildren::dieWithTest(*m_recording);
    // At this format a second is 48000 x 2 = 96000 bytes, and 20 ms are 1920 bytes; a test can
    // turn a byte offset into a time that way.
    m_recording->start(QStringLiteral("parec"),
                       {QStringLiteral("--device=corvalto_null_sink.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")});
    if (!m_recording->waitForStarted(5000)) {
        m_error = QStringLiteral("parec did not start");
        m_recording.reset();
        return false;
    }
    return true;
}

// Reading empties the process's buffer, so the new bytes are added to m_recorded and each call
// returns the recording from its beginning, not just the latest part.
QByteArray PulseAudioServer::recorded()
{
    if (m_recording)
        m_recorded += m_recording->readAllStandardOutput();
    return m_recorded;
}

QByteArray PulseAudioServer::stopRecording()
{
    if (!m_recording)
        return {};
    // Ended by a signal, it writes out what it holds before it goes.
    m_recording->terminate();
    m_recording->waitForFinished(5000);
    // Read after the wait, so the last bytes written on the way out are included. The exchange
    // below then leaves m_recorded empty for the next recording.
    m_recorded += m_recording->readAllStandardOutput();
    m_recording.reset();
    return std::exchange(m_recorded, {});
}

// May be called at any time and more than once, as each part is skipped when its member is null.
// Sound not yet fetched by recorded() is lost here, since the recorder is killed without a last
// read.
void PulseAudioServer::stop()
{
    if (m_recording) {
        m_recording->kill();
        m_recording->waitForFinished(2000);
        m_recording.reset();
    }
    if (m_keepAwake) {
        m_keepAwake->kill();
        m_keepAwake->waitForFinished(2000);
        m_keepAwake.reset();
    }
    if (m_feed) {
        m_feed->kill();
        m_feed->waitForFinished(2000);
        m_feed.reset();
    }
    if (m_process) {
        // The server gets 5 s to leave by itself before it is killed.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
        m_process.reset();
        if (m_hadServer)
            qputenv("PULSE_SERVER", m_formerServer);
        else
            qunsetenv("PULSE_SERVER");
    }
    // Comes last, as the running server has its socket, home and runtime folder in there.
    m_dir.reset();
    m_address.clear();
}
