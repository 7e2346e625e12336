#pragma once

#include "support/TestPaths.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

// Screens are shown offscreen with animations off, so every state change is
// visible at once, and a PNG of each is kept for review.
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

    // Saves the widget under <artifacts>/ui/<name>.png and returns the image.
    static QImage snapshot(QWidget &w, const QString &name)
    {
        QCoreApplication::processEvents();
        const QString dir = testpaths::artifactsDir() + QStringLiteral("/ui");
        QDir().mkpath(dir);
        QImage img = w.grab().toImage();
        img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return img;
    }
};
