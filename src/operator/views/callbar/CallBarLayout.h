#pragma once

#include <QObject>

// The own-call bar's laid-out height, 0 while no bar is shown. Only the bar
// writes it; the console's overlays read it so that what floats at the
// bottom of the window (notices) stands above the bar.
class CallBarLayout final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int height READ height NOTIFY heightChanged)

public:
    explicit CallBarLayout(QObject *parent = nullptr) : QObject(parent) {}

    int height() const { return m_height; }
    void setHeight(int height);

Q_SIGNALS:
    void heightChanged(int height);

private:
    int m_height = 0;
};
