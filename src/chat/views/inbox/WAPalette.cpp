/*
 * Supplies the chat screens' colours as references to long-lived objects: most accessors come from
 * the WA_HEX macro, and the rest are written out because they pass on a theme hue or use Qt's own
 * white.
 */
#include "chat/views/inbox/WAPalette.h"

#include "ui/Theme.h"

namespace WAPalette {

// Function-local statics: made once, on first use, safely across threads.
#define WA_HEX(fn, hex)                                                                                                \
    const QColor &fn()                                                                                                 \
    {                                                                                                                  \
        static const QColor c = ui::colorFromHex(u"" hex);                                                             \
        return c;                                                                                                      \
    }

const QColor &brandGreen()
{
    // The colour belongs to the theme, so a change of that hue shows here too.
    return ui::Hue::whatsappGreen();
}
// The argument must be a string literal: the macro puts u"" in front of it, and the two join into
// one UTF-16 literal, here u"1DAA61".
WA_HEX(green, "1DAA61")
WA_HEX(teal, "008069")
WA_HEX(chipSelectedFill, "D9FDD3")
WA_HEX(chipSelectedText, "15603E")
WA_HEX(fieldFill, "F0F2F5")
WA_HEX(textPrimary, "111B21")
WA_HEX(textSecondary, "667781")
WA_HEX(textTertiary, "8696A0")
WA_HEX(divider, "E9EDEF")
WA_HEX(wallpaper, "EFEAE2")
WA_HEX(outgoingBubble, "D9FDD3")
const QColor &incomingBubble()
{
    static const QColor c(Qt::white);
    return c;
}
WA_HEX(pillFill, "FFFFFF")
WA_HEX(systemPillFill, "FFEECD")
const QColor &readTick()
{
    return ui::Hue::readBlue();
}
WA_HEX(panelFill, "F0F2F5")
WA_HEX(rowSelected, "F0F2F5")
WA_HEX(rowHover, "F5F6F6")
WA_HEX(purple, "7B61C9")
WA_HEX(orange, "D9822B")
WA_HEX(keyCapStroke, "D1D7DB")
WA_HEX(avatarGrey, "DFE5E7")
const QColor &white()
{
    static const QColor c(Qt::white);
    return c;
}

#undef WA_HEX

} // namespace WAPalette
