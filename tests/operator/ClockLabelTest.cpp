#include "operator/views/OperatorViewKit.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

// A running time keeps its place while its length stays the same, and is
// never cut when a text of that length needs more room than the last one.
TEST(ClockLabel, KeepsItsSizeForTheSameLengthButNeverCutsTheText)
{
    QWidget parent;
    QLabel *clock = opview::makeClockLabel(ui::systemFont(ui::FontSize::f12, QFont::Bold), Qt::black, &parent);
    const struct {
        const char *text;
    } steps[] = {{"0:09"}, {"0:10"}, {"1:11"}, {"i:ii"}, {"W:WW"}, {"0:00"}, {"10:00"}, {"9:59"}};
    int width = 0;
    for (const auto &step : steps) {
        const QString text = QString::fromLatin1(step.text);
        const int before = clock->width();
        const bool sameLength = clock->text().size() == text.size();
        opview::setClockText(clock, text);
        EXPECT_EQ(clock->text(), text);
        EXPECT_GE(clock->contentsRect().width(), clock->fontMetrics().horizontalAdvance(text)) << step.text;
        if (sameLength && clock->fontMetrics().horizontalAdvance(text) <= before) {
            EXPECT_EQ(clock->width(), before) << step.text << ": a clock that still fits keeps its size";
        }
        width = clock->width();
    }
    EXPECT_GT(width, 0);
}
