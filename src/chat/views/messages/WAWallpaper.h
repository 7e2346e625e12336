#pragma once

#include <QWidget>

// The chat's background: faint symbols over the wallpaper colour.
class WAWallpaper final : public QWidget {
    Q_OBJECT

public:
    explicit WAWallpaper(QWidget *parent = nullptr);
};
