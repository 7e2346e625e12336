#pragma once

#include "operator/OperatorService.h"
#include "support/Pictures.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QWidget>

// The panel poll publishes through a protected setter; tests publish the same way.
class OperatorServiceTestAccess {
public:
    static void publish(OperatorService &service, const QList<OperatorExtensionDTO> &list)
    {
        service.setExtensions(list);
    }
};

namespace callstest {

inline OperatorExtensionDTO user(const QString &number, const QString &name, PresenceState presence,
                                 bool dnd = false, ExtensionType type = ExtensionType::user)
{
    OperatorExtensionDTO e;
    e.number = number;
    e.name = name;
    e.presence = presence;
    e.dnd = dnd;
    e.type = type;
    return e;
}

// Keeps a picture of `widget` for review under test-artifacts/calls.
inline void keepPicture(QWidget *widget, const QString &name)
{
    pictures::keep(*widget, QStringLiteral("calls"), name);
}

// How many different colours a picture holds (sampled).
inline int colourCount(const QImage &image, int step = 2)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace callstest
