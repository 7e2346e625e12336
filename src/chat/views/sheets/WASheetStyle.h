#pragma once

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/SheetHeader.h"

namespace wa {

// The kit's sheet header as the chat's sheets draw it: the system face, a
// 15 px semibold title one pixel over its line, inset by `padding`.
inline SheetHeader::Look sheetHeaderLook(QMargins padding)
{
    SheetHeader::Look look;
    look.titleFont = ui::systemFont(ui::FontSize::f15, QFont::DemiBold);
    look.titleGap = ui::Space::s1;
    look.padding = padding;
    return look;
}

} // namespace wa
