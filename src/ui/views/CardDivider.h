#pragma once

#include <QWidget>

// The hairline between rows of a card, starting `inset` in from the leading edge.
class CardDivider final : public QWidget {
    Q_OBJECT
public:
    explicit CardDivider(int inset = 58, QWidget *parent = nullptr);
    int inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};
