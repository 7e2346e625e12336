#pragma once

#include <QProxyStyle>

// Fusion, whose menu bar overflow arrow is drawn from its picture only the
// first time the arrow shows: the stock one is read from an image file the
// moment a menu bar is made, which loads every image-format plugin (and
// libjpeg) before the window's first paint.
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
