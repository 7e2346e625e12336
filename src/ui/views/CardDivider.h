#pragma once

#include "ui/Metrics.h"

#include <QWidget>

// The hairline between rows of a card, starting `inset` in from the leading edge.
class CardDivider final : public QWidget {
    Q_OBJECT
public:
    // To the text of a settings row: past its padding, icon tile and gap.
    static constexpr int kRowTextInset = ui::Space::s16 + ui::Size::iconTile + ui::Space::s12;

    explicit CardDivider(int inset = kRowTextInset, QWidget *parent = nullptr);
    int inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};
