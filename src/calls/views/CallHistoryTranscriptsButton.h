#pragma once

#include <QAbstractButton>

namespace ui {
class Fader;
}

// The history's capsule button to the transcripts: the waveform, the title
// (left out when compact) and, while voice transcripts are unread, their
// count on a red badge inside the capsule.
class CallHistoryTranscriptsButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CallHistoryTranscriptsButton(QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    void setUnread(int count);
    int unread() const { return m_unread; }
    // The badge text ("" without one, "99+" from 100).
    QString badgeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width of either variant.
    int widthFor(bool compact) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int badgeWidth() const;

    bool m_compact = false;
    int m_unread = 0;
    ui::Fader *m_hover;
};
