#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>

// Frames of a change from one look to another.
namespace pictures {

// Each of `animations` runs, over `durationMs` with an ease-in-out, and is
// now held at `atMs` (the test moves them on with setCurrentTime).
::testing::AssertionResult heldAt(const QList<QPointer<QVariantAnimation>> &animations, int durationMs, int atMs);

// `colour` lies between `from` and `to` on every channel (2 either side of
// the range) and is neither of them.
::testing::AssertionResult between(const QColor &colour, const QColor &from, const QColor &to);

// Where `before` and `after` (pictures of one size) differ plainly, `middle`
// is a mix of both, nearly everywhere: a frame half-way through a dissolve.
::testing::AssertionResult blendOf(const QImage &middle, const QImage &before, const QImage &after);

} // namespace pictures
