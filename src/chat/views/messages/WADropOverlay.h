#pragma once

#include <QString>
#include <QWidget>

// What a drag of files or pictures shows while it hovers over the message
// list: a dashed frame with the paper clip, whom it goes to and the limits.
// Clicks go through it.
class WADropOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit WADropOverlay(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
