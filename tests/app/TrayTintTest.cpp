#include "app/TrayTint.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// The tray icon's ink stands out on the panel: the desktop's colour-scheme
// setting decides when it states one, the desktop's own palette otherwise.
TEST(TrayTint, InkFollowsThePanel)
{
    TrayTint tint;
    QSignalSpy changed(&tint, &TrayTint::changed);
    EXPECT_FALSE(tint.panelIsDark());
    EXPECT_EQ(tint.ink(), ui::Color::textPrimary());

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    tint.captureDesktopPalette(dark);
    EXPECT_TRUE(tint.panelIsDark());
    EXPECT_EQ(tint.ink(), ui::Color::appBackground());
    EXPECT_EQ(changed.count(), 1);

    struct Case {
        TrayTint::Scheme scheme;
        bool dark;
        int signals; // total so far
    };
    const Case cases[] = {
        {TrayTint::Scheme::light, false, 2},
        {TrayTint::Scheme::light, false, 2}, // the same answer again: no repaint
        {TrayTint::Scheme::dark, true, 3},
        {TrayTint::Scheme::noPreference, true, 3}, // back to the dark palette
    };
    for (const Case &c : cases) {
        tint.setScheme(c.scheme);
        EXPECT_EQ(tint.panelIsDark(), c.dark) << int(c.scheme);
        EXPECT_EQ(changed.count(), c.signals) << int(c.scheme);
    }
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xF6, 0xF5, 0xF4));
    tint.captureDesktopPalette(light);
    EXPECT_FALSE(tint.panelIsDark());
    EXPECT_EQ(changed.count(), 4);
}
