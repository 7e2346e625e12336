#include "ui/Fonts.h"

#include "model/Console.h"

#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ui {

bool loadBundledFonts()
{
    static std::optional<bool> loaded;
    if (loaded)
        return *loaded;

    struct Face {
        QLatin1String family;
        const char *file;
    };
    static constexpr std::array faces{
        Face{poppinsFamily, "Poppins-Light"},   Face{poppinsFamily, "Poppins-Regular"},
        Face{poppinsFamily, "Poppins-Medium"},  Face{poppinsFamily, "Poppins-SemiBold"},
        Face{poppinsFamily, "Poppins-Bold"},    Face{sansFamily, "Roboto-Light"},
        Face{sansFamily, "Roboto-Regular"},     Face{sansFamily, "Roboto-Medium"},
        Face{sansFamily, "Roboto-SemiBold"},    Face{sansFamily, "Roboto-Bold"},
        Face{sansFamily, "Roboto-Black"},       Face{monoFamily, "RobotoMono-Regular"},
        Face{monoFamily, "RobotoMono-SemiBold"}, Face{monoFamily, "RobotoMono-Bold"},
    };
    bool all = true;
    for (const Face &face : faces) {
        const QString path = QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face.file));
        // Read where the resource lies in the program: the database keeps
        // the bytes it is given for as long as the process runs, and a file
        // name would have it keep a copy of every face on the heap.
        const QResource resource(path);
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
            ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                  reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())))
            : QFontDatabase::addApplicationFont(path);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(face.family)) {
            consolePrint(QStringLiteral("[UI] Could not load the bundled font %1").arg(path));
            all = false;
        }
    }
    // What these faces lack comes from the same faces on every desktop: arrows
    // and symbols from DejaVu, emoji in colour, never from whichever symbols
    // face a desktop with many fonts offers first.
    for (const QLatin1String family : {poppinsFamily, sansFamily})
        QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
    QFont::insertSubstitutions(monoFamily, {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Color Emoji")});
    loaded = all;
    return all;
}

} // namespace ui
