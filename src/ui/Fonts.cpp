#include "ui/Fonts.h"

#include "model/Console.h"

#include <QFontDatabase>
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

    constexpr std::array faces{"Light", "Regular", "Medium", "SemiBold", "Bold"};
    bool all = true;
    for (const char *face : faces) {
        const QString path = QStringLiteral(":/fonts/Poppins-%1.ttf").arg(QLatin1String(face));
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(poppinsFamily)) {
            consolePrint(QStringLiteral("[UI] Could not load the bundled font %1").arg(path));
            all = false;
        }
    }
    loaded = all;
    return all;
}

} // namespace ui
