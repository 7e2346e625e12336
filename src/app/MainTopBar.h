#pragma once

#include "sip/SIPTypes.h"
#include "ui/SidebarItem.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ElidingLabel;
class QHBoxLayout;
class QLabel;
class PillButton;

struct TabBadge {
    int count = 0;
    QColor color;
    QString help;
};

// One tab of the top bar: a capsule with its title and an optional count.
class SectionTab final : public QAbstractButton {
    Q_OBJECT

public:
    SectionTab(SidebarItem item, QWidget *parent = nullptr);
    SidebarItem item() const { return m_item; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBadge(std::optional<TabBadge> badge);
    const std::optional<TabBadge> &badge() const { return m_badge; }
    QString badgeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateHelp();
    bool m_keyboardFocus = false;
    SidebarItem m_item;
    bool m_selected = false;
    bool m_hovering = false;
    std::optional<TabBadge> m_badge;
};

// A grey capsule button of the top bar (search, line status).
class TopBarButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit TopBarButton(QWidget *parent = nullptr);
    // Draws the label; `compact` leaves out the optional texts.
    std::function<void(QPainter &, const QRect &)> painter;
    std::function<int()> widthHint;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_hovering = false;
    bool m_keyboardFocus = false;
};

// The strip across the top of the content column: the section's tabs on the
// left; search, line status and dial on the right, as much as fits.
class MainTopBar final : public QWidget {
    Q_OBJECT

public:
    explicit MainTopBar(QWidget *parent = nullptr);

    void setTabs(const QList<SidebarItem> &tabs, std::optional<SidebarItem> selected);
    void setBadgeFunction(std::function<std::optional<TabBadge>(SidebarItem)> badge);
    void refreshBadges();
    void setRegistrationState(const SIPRegistrationState &state);
    void setOwnExtension(const QString &shortExtension);
    // A line next to the tabs about the screen on display ("128 eventos");
    // empty hides it.
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    void setDND(bool settingsDND, bool panelDND);

    QList<SectionTab *> tabButtons() const { return m_tabs; }
    TopBarButton *searchButton() const { return m_search; }
    TopBarButton *lineButton() const { return m_line; }
    PillButton *dialButton() const { return m_dial; }
    // 1 = everything, 2 = search and line compact, 3 = all compact.
    int arrangement() const { return m_arrangement; }

    static QString stateText(const SIPRegistrationState &state);
    static QString stateLabel(const SIPRegistrationState &state);
    static QColor dotColor(const SIPRegistrationState &state);
    QString lineHelp() const;
    bool dndShown() const { return m_dnd; }

Q_SIGNALS:
    void tabSelected(SidebarItem item);
    void searchRequested();
    void lineStatusClicked();
    void dialRequested();
    // The bar came on screen (the do-not-disturb state is read then).
    void shown();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void chooseArrangement();
    int searchWidth(bool compact) const;
    int lineWidth(bool compact) const;
    void paintSearch(QPainter &p, const QRect &r) const;
    void paintLine(QPainter &p, const QRect &r) const;
    void updateLineHelp();

    QHBoxLayout *m_tabRow = nullptr;
    ElidingLabel *m_subtitle = nullptr;
    QList<SectionTab *> m_tabs;
    TopBarButton *m_search = nullptr;
    TopBarButton *m_line = nullptr;
    PillButton *m_dial = nullptr;
    std::function<std::optional<TabBadge>(SidebarItem)> m_badge;
    SIPRegistrationState m_state;
    QString m_own = QStringLiteral("—");
    bool m_dnd = false;
    int m_arrangement = 1;
};
