// Sets one boolean or text value in the user settings file of Corvalto, the
// way the application itself stores it. Used by scripts/run --demo.
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("uso: corvalto-settings FICHERO CLAVE VALOR\n", stderr);
        return 2;
    }
    QSettings settings(args.at(1), QSettings::IniFormat);
    const QString &value = args.at(3);
    if (value == QLatin1String("true") || value == QLatin1String("false"))
        settings.setValue(args.at(2), value == QLatin1String("true"));
    else
        settings.setValue(args.at(2), value);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}
