#include "model/ActivityLogManager.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::loadBundledFonts();
    QCoreApplication::setOrganizationName(QStringLiteral("Corvalto"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalto"));

    // First access writes the start banner of this run.
    ActivityLogManager::shared();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvalto"));
    window.resize(1100, 720);
    window.setMinimumSize(900, 600);
    window.show();
    return QApplication::exec();
}
