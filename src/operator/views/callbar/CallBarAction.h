#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace ui {
class Fader;
}

// One round action of the own-call bar: a 34-pixel disc with its symbol and,
// when titled, the name under it. An active toggle (muted, held, keypad or
// video open) shows a white disc with a dark symbol.
class CallBarAction final : public QAbstractButton {
    Q_OBJECT
public:
    CallBarAction(const QString &title, const QString &icon, bool active, bool showsTitle,
                  const QString &help = QString(), QWidget *parent = nullptr);

    QString title() const { return text(); }
    QString icon() const { return m_icon; }
    bool isActive() const { return m_active; }
    bool showsTitle() const { return m_showsTitle; }
    bool isHovering() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_active;
    bool m_showsTitle;
    ui::Fader *m_hover;
};

// The bar's capsule buttons (answer, reject, hang-up, the consult's
// complete and back): a solid capsule, lighter under the pointer, faded
// while disabled, shrinking a little while pressed.
class CallBarPillButton final : public QAbstractButton {
    Q_OBJECT
public:
    CallBarPillButton(const QString &title, const QString &symbol, const QColor &background,
                      const QColor &foreground, bool compact, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }
    bool compact() const { return m_compact; }
    // 1 at rest, 0.88 under the pointer, 0.4 while disabled.
    qreal fillOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString m_symbol;
    QColor m_background;
    QColor m_foreground;
    bool m_compact;
    ui::Fader *m_hover;
    ui::Fader *m_press;
};
