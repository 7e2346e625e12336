#pragma once

#include <QHash>
#include <QWidget>

// The placeholder of a list with nothing to show: a symbol on a faint brand
// disc, a headline and a centred explanation that wraps.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    void setContent(const QString &icon, const QString &title, const QString &subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal subtitleWidth(int available) const;
    QRectF subtitleRect(qreal width) const;
    qreal subtitleHeight(qreal width) const;

    QString m_icon;
    QString m_title;
    QString m_subtitle;
    // Every layout pass of a window asks each of its pages, shown or not:
    // the text is measured once for each content and width.
    mutable int m_titleWidth = -1;
    mutable int m_subtitleNatural = -1;
    mutable QHash<int, qreal> m_subtitleHeights;
};
