/*
 * Checks frames taken part-way through a change of look. heldAt() stops the animations at a chosen
 * moment, after which between() can judge a single colour and blendOf() a whole picture against
 * the looks before and after. A failing check says in its message which animation, colour or share
 * of pixels was off.
 */
#include "support/PictureBlends.h"

#include <algorithm>
#include <cstdlib>

namespace pictures {

namespace {
// Sum of the three channel gaps, from 0 to 765.
int distance(const QColor &p, const QColor &q)
{
    return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
}
} // namespace

::testing::AssertionResult heldAt(const QList<QPointer<QVariantAnimation>> &animations, int durationMs, int atMs)
{
    for (qsizetype i = 0; i < animations.size(); ++i) {
        QVariantAnimation *animation = animations.at(i);
        if (!animation)
            return ::testing::AssertionFailure() << "animation " << i << " is missing";
        if (animation->state() != QAbstractAnimation::Running)
            return ::testing::AssertionFailure() << "animation " << i << " is not running";
        if (animation->duration() != durationMs || animation->easingCurve().type() != QEasingCurve::InOutQuad)
            return ::testing::AssertionFailure() << "animation " << i << " lasts " << animation->duration()
                                                 << " ms with curve " << int(animation->easingCurve().type());
        // Paused first, so the clock cannot move it on from atMs. A second heldAt() on the same
        // animations fails, as they are no longer Running.
        animation->pause();
        animation->setCurrentTime(atMs);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult between(const QColor &colour, const QColor &from, const QColor &to)
{
    // The ends may come in either order: 200 to 100 accepts 98 to 202.
    const auto within = [](int value, int a, int b) { return value >= std::min(a, b) - 2 && value <= std::max(a, b) + 2; };
    const auto describe = [&] {
        return colour.name().toStdString() + " against " + from.name().toStdString() + "…" + to.name().toStdString();
    };
    if (!within(colour.red(), from.red(), to.red()) || !within(colour.green(), from.green(), to.green())
        || !within(colour.blue(), from.blue(), to.blue()))
        return ::testing::AssertionFailure() << "lies outside: " << describe();
    if (colour == from || colour == to)
        return ::testing::AssertionFailure() << "is one of the two looks: " << describe();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult blendOf(const QImage &middle, const QImage &before, const QImage &after)
{
    if (middle.size() != before.size() || after.size() != before.size())
        return ::testing::AssertionFailure() << "pictures of different sizes";
    int differing = 0;
    int mixed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor b = before.pixelColor(x, y);
            const QColor a = after.pixelColor(x, y);
            const QColor m = middle.pixelColor(x, y);
            // Pixels that look much alike before and after cannot show a mix, so they are left out
            // of the share.
            if (distance(b, a) < 120)
                continue;
            ++differing;
            // A mix is more than 30 away from both looks; a pixel still at one of them is not.
            mixed += distance(m, b) > 30 && distance(m, a) > 30 ? 1 : 0;
        }
    }
    if (differing <= 200)
        return ::testing::AssertionFailure() << "the two pictures hardly differ (" << differing << " pixels)";
    // Of 201 differing pixels, 181 must be mixed: 180 are 89.6 %, which fails.
    if (double(mixed) / differing <= 0.9)
        return ::testing::AssertionFailure() << "only " << mixed << " of the " << differing
                                             << " pixels that change are a mix of both";
    return ::testing::AssertionSuccess();
}

} // namespace pictures
