#pragma once

#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

// Screens are shown offscreen with animations off, so every state change is
// visible at once, and PNGs of each at scale 1 and 2 are kept for review.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
    }
    void TearDown() override { ui::setAnimationsEnabled(true); }

    static void show(QWidget &w, QSize size)
    {
        w.resize(size);
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        QCoreApplication::processEvents();
    }

    // Saves the widget under <artifacts>/ui/<name>.png and <name>-x2.png and
    // returns the scale-1 image. Every picture's texts show whole (but for
    // those that end in "…" of their own and data that may be shortened, see
    // pictures::textsFit) and its laid-out parts stay apart.
    static QImage snapshot(QWidget &w, const QString &name, const QStringList &ownEllipsis = {},
                           const QStringList &mayElide = {})
    {
        const pictures::Shots shots = pictures::keep(w, QStringLiteral("ui"), name);
        EXPECT_TRUE(pictures::readable(w, ownEllipsis, mayElide)) << name.toStdString();
        return shots.one;
    }
};
