#include "app/AppStyle.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QStyleFactory>

#include <memory>

namespace {

QImage pictureOf(const QIcon &icon, int size, qreal ratio)
{
    return icon.pixmap(QSize(size, size), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The menu bar's overflow arrow, read from its picture only when it is
// drawn, is Fusion's own arrow at every size and ratio; every other standard
// icon is Fusion's as it was.
TEST(AppStyleTest, OverflowArrowIsFusionsWhenItIsDrawn)
{
    AppStyle style;
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
                             QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton}) {
        SCOPED_TRACE(int(which));
        const QIcon icon = style.standardIcon(which);
        ASSERT_FALSE(icon.isNull());
        for (const int size : {12, 16, 32}) {
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage drawn = pictureOf(icon, size, ratio);
                ASSERT_FALSE(drawn.isNull()) << size << " at " << ratio;
                EXPECT_EQ(drawn, pictureOf(fusion->standardIcon(which), size, ratio)) << size << " at " << ratio;
            }
        }
    }
}
