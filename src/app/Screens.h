#pragma once

#include "ui/SidebarItem.h"

class AppServices;
class QWidget;

namespace screens {

// The screen of a tab, built the first time the tab is shown; null leaves
// the tab's "coming soon" placeholder.
QWidget *make(AppServices &services, SidebarItem item, QWidget *parent);

} // namespace screens
