#pragma once

class QScrollBar;

namespace contactviews {

// A slim rounded scroll bar in the theme's muted tint, without arrows, so the
// lists do not show the stock one.
void makeThin(QScrollBar *bar);

} // namespace contactviews
