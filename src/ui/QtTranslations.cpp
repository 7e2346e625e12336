/*
 * Installs Qt's own Spanish texts once per application and takes them out again; a failed load or
 * install leaves nothing behind.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace ui {

namespace {
// The application owns the translator as its child. QPointer turns null once it is deleted, by
// either owner or removeQtTranslations, so a later install loads afresh.
QPointer<QTranslator> gQt;
} // namespace

bool installQtTranslations(QCoreApplication &app)
{
    if (gQt)
        return true;
    auto *translator = new QTranslator(&app);
    // The interface is Spanish whatever the desktop's language is.
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    gQt = translator;
    return true;
}

void removeQtTranslations()
{
    if (!gQt)
        return;
    QCoreApplication::removeTranslator(gQt);
    delete gQt;
}

} // namespace ui
