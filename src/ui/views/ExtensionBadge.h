#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The user's own extension in a capsule: green while the SIP account is
// registered, red otherwise (the change fades over 0.2 s).
class ExtensionBadge final : public QWidget {
    Q_OBJECT
public:
    ExtensionBadge(const QString &ext, bool isRegistered, bool compact = false, QWidget *parent = nullptr);

    QString ext() const { return m_ext; }
    bool isRegistered() const { return m_registered; }
    void setRegistered(bool registered);
    void setExt(const QString &ext);
    // The fill as painted right now.
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont numberFont() const;

    QString m_ext;
    bool m_registered;
    bool m_compact;
    qreal m_greenness;
    QVariantAnimation m_fade;
};
