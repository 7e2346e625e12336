#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class RemoteImages;

// A round avatar: a picture when one has been loaded for `imageURL`, else the
// person's initials on a faint disc of `backgroundColor`.
class AvatarView final : public QWidget {
    Q_OBJECT
public:
    // A loadable `imageURL` is fetched through `images`; without `images`
    // the initials stay.
    AvatarView(const QString &name, const std::optional<QString> &imageURL, int size, const QColor &backgroundColor,
               RemoteImages *images, QWidget *parent = nullptr);

    // The first letters of the first two words split at U+0020, upper-cased;
    // empty when there are none.
    static QString initials(const QString &name);
    // What the circle shows without a picture: the initials or "?".
    QString shownText() const;
    // Whether `imageURL` is an address worth fetching (http or https).
    bool hasLoadableURL() const;
    std::optional<QString> imageURL() const { return m_imageURL; }
    // The picture fetched for `imageURL`; a null image keeps the initials.
    void setPicture(const QImage &picture);
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    std::optional<QString> m_imageURL;
    int m_size;
    QColor m_color;
    QImage m_picture;
};
