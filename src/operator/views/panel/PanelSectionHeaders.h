#pragma once

#include "operator/PanelData.h"
#include "operator/views/panel/SectionSummary.h"

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// The header of a section in the grid view: a flat button that folds and
// unfolds the section, pinned at the top while its cards scroll by.
class GridSectionHeader final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;

    explicit GridSectionHeader(std::function<void(const QString &)> onToggle, QWidget *parent = nullptr);
    void setSection(const PanelSection &section, bool folded);
    const QString &key() const { return m_section.id; }
    bool folded() const { return m_folded; }
    // "Sin registro SIP · pulsa para verlas" and the like; empty for other sections.
    QString offlineText() const;

    QSize sizeHint() const override { return {400, rowHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    PanelSection m_section;
    bool m_folded = false;
    QList<SectionSummary::Chip> m_chips;
    int m_summaryX = 0;
    // The chevron's turn: 0° folded, 90° unfolded, eased over 0.18 s.
    QVariantAnimation *m_turn;
    qreal m_angle = 90;
};

// The header of a group card in the columns view: a drag handle (the whole
// header drags the group), the fold button with the title, the compact
// counters and the item count.
class GroupCardHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 38;

    explicit GroupCardHeader(std::function<void(const QString &)> onToggle, QWidget *parent = nullptr);
    void setSection(const PanelSection &section, bool folded);
    const QString &key() const { return m_section.id; }
    bool folded() const { return m_folded; }
    QRect foldButtonRect() const;
    QRect handleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void(const QString &)> m_onToggle;
    PanelSection m_section;
    bool m_folded = false;
    QList<SectionSummary::Chip> m_chips;
    QPoint m_pressAt;
    bool m_pressed = false;
    QVariantAnimation *m_turn;
    qreal m_angle = 90;
};

// A title row of the reception list: a symbol, the title and an optional
// subtitle.
class PanelHeaderRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;
    PanelHeaderRow(const QString &symbol, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &subtitle);
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
};

// The invitation to pin favourites, shown in reception while there is none.
class FavoritesHint final : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesHint(QWidget *parent = nullptr);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
