#pragma once

#include <QAbstractButton>

#include <optional>

class QVariantAnimation;

namespace ui {
class Fader;
}

// A filter chip: optional symbol, title and count; the brand gradient when
// selected, a muted capsule otherwise (darker under the pointer). A caller
// that changes the selection inside an animation passes its length: the
// gradient and the text colour then ease in and out over it.
class FilterPill final : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterPill(const QString &title, std::optional<int> count = std::nullopt,
                        const QString &icon = QString(), bool selected = false, QWidget *parent = nullptr);

    QString title() const { return text(); }
    std::optional<int> count() const { return m_count; }
    QString iconName() const { return m_icon; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, int animationMs = 0);
    void setCount(std::optional<int> count);
    // The text shown after the title ("" without a count).
    QString countText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<int> m_count;
    QString m_icon;
    bool m_selected;
    // 0 unselected … 1 selected, as drawn.
    qreal m_selectedLook;
    QVariantAnimation *m_selection;
    ui::Fader *m_hover;
};
