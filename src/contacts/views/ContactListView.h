#pragma once

#include "ui/Metrics.h"

#include <QListView>
#include <QVariantAnimation>

#include <functional>

class ContactListModel;
class RemoteImages;

// A contacts list: letter headers that stay pinned at the top while rows
// scroll under them, painted rows with a call button, hover and selection.
// Only the rows on screen are painted, however long the list.
class ContactListView final : public QListView {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = ui::Size::compactRowHeight;
    static constexpr int kRowHeight = 52;
    static constexpr int kSideInset = ui::Space::s8;
    static constexpr int kBottomInset = ui::Space::s16;

    ContactListView(ContactListModel *model, RemoteImages &images, QWidget *parent = nullptr);

    ContactListModel *contactModel() const { return m_model; }
    // Keys the list hands to its owner; the owner says whether it used them.
    void setKeyHandler(std::function<bool(QKeyEvent *)> handler) { m_keyHandler = std::move(handler); }
    // Brings a row into view, scrolling as little as needed (eased, 0.15 s).
    void revealRow(int row);

    // Where a row and its call button are, in viewport coordinates.
    QRect rowRect(int row) const;
    QRect callButtonRect(int row) const;
    int hoveredRow() const { return m_hoverRow; }

Q_SIGNALS:
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void callButtonClicked(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHover(int row, bool onButton);
    int contactRowAt(const QPoint &pos) const;

    ContactListModel *m_model;
    std::function<bool(QKeyEvent *)> m_keyHandler;
    QVariantAnimation m_scroll;
    int m_hoverRow = -1;
    bool m_hoverButton = false;
    int m_pressedButtonRow = -1;
};
