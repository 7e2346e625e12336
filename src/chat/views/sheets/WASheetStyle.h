#pragma once

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"

namespace wa {

// The kit's sheet header in the chat's colours.
inline SheetHeader::Look chatHeaderLook()
{
    SheetHeader::Look look;
    look.titleColor = ui::WAPalette::textPrimary();
    look.subtitleColor = ui::WAPalette::textSecondary();
    look.controlColor = ui::WAPalette::textSecondary();
    look.dividerColor = ui::WAPalette::divider();
    return look;
}

// The kit's sheet header as the chat's sheets draw it: the system face, a
// 15 px semibold title one pixel over its line, inset by `padding`.
inline SheetHeader::Look sheetHeaderLook(QMargins padding)
{
    SheetHeader::Look look = chatHeaderLook();
    look.titleFont = ui::systemFont(ui::FontSize::f15, QFont::DemiBold);
    look.titleGap = ui::Space::s1;
    look.padding = padding;
    return look;
}

// A header's close as a standard button, in the neutral look of the
// sheets' other "Cancelar": the brand's colour is for what goes ahead.
inline void neutralClose(SheetHeader &header)
{
    if (auto *close = qobject_cast<PillButton *>(header.closeButton()))
        close->setTint(ui::WAPalette::textSecondary());
}

// The kit's text field with the chat's hairline and text.
inline QString fieldStyle()
{
    return ui::textFieldStyle(ui::WAPalette::divider(), ui::WAPalette::textPrimary());
}
inline QLineEdit *field(const QString &placeholder, QWidget *parent)
{
    return ui::textField(placeholder, ui::WAPalette::divider(), ui::WAPalette::textPrimary(), parent);
}

} // namespace wa
