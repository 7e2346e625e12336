// Runs the backend stand-in on 127.0.0.1 for trying the real network path
// by hand. Writes the throwaway CA to the given file so a client can trust it.
// With --load-profile the operator panel comes from a large tenant that keeps
// changing; --faults adds the soak's two-minute cycle of faults; the other
// fault options give a steady share of one kind each (--trickle-share: bodies
// that come a few bytes at a time). GET /sim/stats counts
// the requests and faults.
#include "BackendSim.h"
#include "LoadProfile.h"
#include "SimCertificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <memory>

// Turns the command line into a configured BackendSim and serves it from the Qt event loop until
// the process is ended. Everything is set on the sim before it starts: tokens, SIP port, operator
// switch, load and faults. Options are read in two ways: those that switch something on or replace
// a value of the sim are tested with isSet, while the tuning numbers carry defaults and are read
// directly. A failure to make the certificate, listen or write the CA file ends the run with
// status 1 and a message on stderr.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvalto backend stand-in (HTTPS on 127.0.0.1)"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption caOption(QStringLiteral("ca-out"), QStringLiteral("Write the CA certificate (PEM) here."),
                                      QStringLiteral("file"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("Bearer token to accept."),
                                         QStringLiteral("token"));
    const QCommandLineOption refreshOption(QStringLiteral("refresh-token"),
                                           QStringLiteral("Refresh token to accept."), QStringLiteral("token"));
    const QCommandLineOption sipPortOption(QStringLiteral("sip-port"),
                                           QStringLiteral("The SIP server's port the line is given (5060)."),
                                           QStringLiteral("port"));
    const QCommandLineOption noOperatorOption(QStringLiteral("no-operator"),
                                              QStringLiteral("The account is a softphone's, without the operator console."));
    const QCommandLineOption loadOption(QStringLiteral("load-profile"),
                                        QStringLiteral("Answer the operator panel from a large, moving tenant."));
    // From here on, options with a default can be read without asking isSet first, which is true
    // only for what was given on the command line. The help text repeats each default by hand, so
    // change both together.
    const QCommandLineOption extensionsOption(QStringLiteral("extensions"), QStringLiteral("Extensions (2000)."),
                                              QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption departmentsOption(QStringLiteral("departments"), QStringLiteral("Departments (25)."),
                                               QStringLiteral("n"), QStringLiteral("25"));
    const QCommandLineOption callsOption(QStringLiteral("calls"), QStringLiteral("Live calls (300)."),
                                         QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption queuesOption(QStringLiteral("queues"), QStringLiteral("Queues (10)."),
                                          QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption parkedOption(QStringLiteral("parked"), QStringLiteral("Parked calls (6)."),
                                          QStringLiteral("n"), QStringLiteral("6"));
    // The default is computed, 20 / 1.5, and becomes the text "13.3333" because QString::number
    // keeps six significant digits; it is parsed back into a double below.
    const QCommandLineOption rateOption(QStringLiteral("changes-per-second"),
                                        QStringLiteral("Changes per second (13.33: 20 per 1.5 s poll)."),
                                        QStringLiteral("r"), QString::number(20.0 / 1.5));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the load and faults (1)."),
                                        QStringLiteral("s"), QStringLiteral("1"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"),
                                          QStringLiteral("Every 2 minutes: 10 s of 500s, of late, cut and malformed "
                                                         "answers, a 30 s outage and an expired token."));
    const QCommandLineOption refusedOption(QStringLiteral("refused-share"),
                                           QStringLiteral("Share of REST requests refused with 500."),
                                           QStringLiteral("share"));
    const QCommandLineOption lateOption(QStringLiteral("late-share"),
                                        QStringLiteral("Share of REST requests answered late."),
                                        QStringLiteral("share"));
    const QCommandLineOption lateByOption(QStringLiteral("late-by"), QStringLiteral("How late, in ms (4000)."),
                                          QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption cutOption(QStringLiteral("cut-share"),
                                       QStringLiteral("Share of REST answers cut mid-body."), QStringLiteral("share"));
    const QCommandLineOption malformedOption(QStringLiteral("malformed-share"),
                                             QStringLiteral("Share of REST answers that are not JSON."),
                                             QStringLiteral("share"));
    const QCommandLineOption trickleOption(QStringLiteral("trickle-share"),
                                           QStringLiteral("Share of REST answers whose body trickles in."),
                                           QStringLiteral("share"));
    const QCommandLineOption trickleBytesOption(QStringLiteral("trickle-bytes"),
                                                QStringLiteral("Bytes of a trickling body per step (16)."),
                                                QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption trickleEveryOption(QStringLiteral("trickle-every"),
                                                QStringLiteral("Milliseconds between its steps (1000)."),
                                                QStringLiteral("ms"), QStringLiteral("1000"));
    // An option declared above but left out of this list would be rejected as unknown by the
    // parser. The order here is also the order in --help.
    for (const QCommandLineOption &option :
         {portOption, caOption, tokenOption, refreshOption, sipPortOption, noOperatorOption, loadOption,
          extensionsOption, departmentsOption, callsOption, queuesOption, parkedOption, rateOption, seedOption,
          faultsOption, refusedOption, lateOption, lateByOption, cutOption, malformedOption, trickleOption,
          trickleBytesOption, trickleEveryOption})
        parser.addOption(option);
    // Ends the process itself on --help, an unknown option or a missing value, so nothing below
    // runs in those cases and no certificate is made for them.
    parser.process(app);

    QTextStream out(stdout);
    auto certificates = SimCertificates::generate();
    if (!certificates) {
        QTextStream(stderr) << "could not make a certificate\n";
        return 1;
    }
    BackendSim sim;
    // setTokens takes both tokens at once, so the one not given is filled in with the sim's own:
    // --token alone leaves the refresh token as it was.
    sim.setTokens(parser.isSet(tokenOption) ? parser.value(tokenOption) : sim.authToken(),
                  parser.isSet(refreshOption) ? parser.value(refreshOption) : sim.refreshToken());
    // A registrar of the caller's own (the idle measure's Kamailio), so the
    // line the backend hands out is the one that registers.
    if (parser.isSet(sipPortOption)) {
        // The whole object is read, changed and set again, so the other SIP fields keep their
        // values.
        QJsonObject sip = sim.sip();
        // The cast to int is needed because QJsonValue has no unsigned constructor. Text that is
        // not a number becomes 0.
        sip[QStringLiteral("port")] = int(parser.value(sipPortOption).toUInt());
        sim.setSip(sip);
    }
    if (parser.isSet(noOperatorOption))
        sim.setOperatorEnabled(false);
    // One seed feeds both the load and the faults, so a single --seed value sets the two together.
    const quint64 seed = parser.value(seedOption).toULongLong();
    if (parser.isSet(loadOption)) {
        // The size and rate options count only inside this branch: --extensions 500 without
        // --load-profile changes nothing. A value that does not parse becomes 0, not the default;
        // the rate needs a decimal point, so "13,33" is read as 0.
        LoadProfile::Options load;
        load.extensions = parser.value(extensionsOption).toInt();
        load.departments = parser.value(departmentsOption).toInt();
        load.calls = parser.value(callsOption).toInt();
        load.queues = parser.value(queuesOption).toInt();
        load.parked = parser.value(parkedOption).toInt();
        load.changesPerSecond = parser.value(rateOption).toDouble();
        load.seed = seed;
        sim.setLoadProfile(std::make_unique<LoadProfile>(load, QDateTime::currentDateTimeUtc()));
        // Counted, not kept: the stand-in may run for hours.
        sim.setRecordRequests(false);
    }
    // The soak schedule replaces the whole object, so it has to be assigned before the steady
    // shares are appended and the timings set; later, it would wipe them out.
    BackendSim::FaultSchedule faults;
    if (parser.isSet(faultsOption))
        faults = BackendSim::FaultSchedule::soak();
    // The pairs refer to the options declared above instead of copying them. The order of the rows
    // is the order in which the windows are appended, and so decides which share is taken first.
    const std::pair<const QCommandLineOption &, BackendSim::Fault> shares[] = {
        {refusedOption, BackendSim::Fault::refused},
        {lateOption, BackendSim::Fault::late},
        {cutOption, BackendSim::Fault::cut},
        {malformedOption, BackendSim::Fault::malformed},
        {trickleOption, BackendSim::Fault::trickle},
    };
    // The steady shares run side by side: each takes its share of what the
    // ones before it left.
    for (const auto &[option, fault] : shares) {
        // Each share given adds a window from 0 to 8760 hours, a year, which outlasts any run by
        // hand. By the rule above, --refused-share 0.1 with --late-share 0.5 refuses 10% and
        // delays half of the other 90%, 45% in all.
        if (parser.isSet(option))
            faults.windows.push_back({std::chrono::milliseconds(0), std::chrono::hours(24 * 365), fault,
                                      parser.value(option).toDouble()});
    }
    // These are set even when their options are not given, so with --faults the defaults here
    // (4000 ms late, 16 bytes every 1000 ms) replace whatever the soak schedule held.
    faults.lateBy = std::chrono::milliseconds(parser.value(lateByOption).toLongLong());
    faults.trickleBytes = parser.value(trickleBytesOption).toInt();
    faults.trickleEvery = std::chrono::milliseconds(parser.value(trickleEveryOption).toLongLong());
    faults.seed = seed;
    // Timings alone install no schedule: --late-by without --late-share or --faults has no effect.
    if (!faults.windows.empty())
        sim.setFaultSchedule(faults);
    if (!sim.start(certificates->server, certificates->serverKey, quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "could not listen on 127.0.0.1\n";
        return 1;
    }
    // Written once the sim listens but before that is announced. The file closes at the end of
    // this block, so a script that waits for the line on stdout finds the certificate complete.
    if (parser.isSet(caOption)) {
        QFile file(parser.value(caOption));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream(stderr) << "could not write " << file.fileName() << '\n';
            return 1;
        }
        file.write(certificates->authority.toPem());
    }
    out << "backend-sim listening on https://" << sim.host() << '\n'
        << "activate the latest pairing code: GET https://" << sim.host() << "/sim/activate?code=<code>\n";
    // The loop below does not return while the sim serves, and a newline does not flush a
    // QTextStream; without this, a script reading the output would wait for the address in vain.
    out.flush();
    return app.exec();
}
