#pragma once

#include "chat/views/inbox/WAInboxFilter.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QVariantAnimation>

#include <functional>

// One filter chip: title and count on a capsule, green while selected.
class WAFilterChip final : public QAbstractButton {
    Q_OBJECT

public:
    WAFilterChip(wa::WAFilter filter, QWidget *parent = nullptr);

    wa::WAFilter filter() const { return m_filter; }
    // A change of selection here lands at once.
    void setState(bool selected, std::optional<int> count, bool compact);
    // The chip turns selected or back over 0.12 s, ease-in-out.
    void animateSelection(bool selected);
    bool isSelected() const { return m_selected; }
    bool isCompact() const { return m_compact; }
    // The number shown; none at 0.
    std::optional<int> shownCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The chip's width in either look, whatever its look now.
    int widthFor(bool compact) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QFont titleFont() const;
    QFont countFont() const;
    static QFont countFont(bool compact);

    void setSelectedness(qreal value);

    wa::WAFilter m_filter;
    bool m_selected = false;
    // How far the fill and the text have turned to the selected look.
    qreal m_selectedness = 0;
    QVariantAnimation *m_selection;
    bool m_compact = false;
    bool m_hovering = false;
    std::optional<int> m_count;
};

// The row of chips: full size when it fits, compact when that fits, else
// compact chips on as many lines as they need.
class WAFilterChips final : public QScrollArea {
    Q_OBJECT

public:
    enum class Layout { full, compact, wrapped };

    explicit WAFilterChips(std::function<void(wa::WAFilter)> choose, QWidget *parent = nullptr);

    void setState(wa::WAFilter selected, const std::function<std::optional<int>(wa::WAFilter)> &count);
    // The chips' selection moves to `selected` with the chips' animation.
    void animateSelection(wa::WAFilter selected);
    Layout currentLayout() const { return m_layout; }
    WAFilterChip *chip(wa::WAFilter filter) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int idealWidth(bool compact) const;
    void relayout();

    QWidget *m_row;
    QList<WAFilterChip *> m_chips;
    Layout m_layout = Layout::full;
};
