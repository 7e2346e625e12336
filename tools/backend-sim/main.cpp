// Runs the backend stand-in on 127.0.0.1 for trying the real network path
// by hand. Writes the throwaway CA to the given file so a client can trust it.
#include "BackendSim.h"
#include "SimCertificates.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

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
    parser.addOption(portOption);
    parser.addOption(caOption);
    parser.addOption(tokenOption);
    parser.process(app);

    QTextStream out(stdout);
    auto certificates = SimCertificates::generate();
    if (!certificates) {
        QTextStream(stderr) << "could not make a certificate\n";
        return 1;
    }
    BackendSim sim;
    if (parser.isSet(tokenOption))
        sim.setTokens(parser.value(tokenOption), sim.refreshToken());
    if (!sim.start(certificates->server, certificates->serverKey, quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "could not listen on 127.0.0.1\n";
        return 1;
    }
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
    out.flush();
    return app.exec();
}
