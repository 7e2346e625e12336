#pragma once

#include "chat/views/inbox/WAInboxFilter.h"

#include <QAbstractButton>
#include <QScrollArea>

#include <functional>

// One filter chip: title and count on a capsule, green while selected.
class WAFilterChip final : public QAbstractButton {
    Q_OBJECT

public:
    WAFilterChip(wainbox::WAFilter filter, QWidget *parent = nullptr);

    wainbox::WAFilter filter() const { return m_filter; }
    void setState(bool selected, std::optional<int> count, bool compact);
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

    wainbox::WAFilter m_filter;
    bool m_selected = false;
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

    explicit WAFilterChips(std::function<void(wainbox::WAFilter)> choose, QWidget *parent = nullptr);

    void setState(wainbox::WAFilter selected, const std::function<std::optional<int>(wainbox::WAFilter)> &count);
    Layout currentLayout() const { return m_layout; }
    WAFilterChip *chip(wainbox::WAFilter filter) const;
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
