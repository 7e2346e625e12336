#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <optional>

class Clock;
namespace ui {
class Fader;
}

// The inspector's painted controls. Each is a plain button: the tile is the
// whole hit area, hover lightens or darkens it, and it takes the keyboard
// focus with the kit's ring.

// A symbol over a small title on a faint rounded tile of its colour; as a
// two-press tile, armed, it turns solid with a white "Confirmar".
class InspectorActionTile final : public QAbstractButton {
    Q_OBJECT
public:
    InspectorActionTile(const QString &symbol, const QString &title, const QColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const { return m_title; }
    QColor color() const { return m_color; }
    // A two-press tile: its key, description and arming follow the confirm state.
    void makeConfirmable(const QString &key, const QString &description);
    const QString &confirmKey() const { return m_key; }
    void setArmed(bool armed);
    bool isArmed() const { return m_armed; }
    // What the title reads now ("Confirmar" while armed).
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateTexts();

    QString m_symbol;
    QString m_title;
    QColor m_color;
    QString m_key;
    QString m_description;
    bool m_armed = false;
    bool m_hover = false;
    ui::Fader *m_armFade;
};

// A symbol on a faint circle with a grey title below (the quick actions).
class InspectorQuickTile final : public QAbstractButton {
    Q_OBJECT
public:
    // `wraps`: the title may take two lines in a narrow tile.
    InspectorQuickTile(const QString &symbol, const QString &title, const QColor &color, bool wraps,
                       QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QString title() const { return text(); }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    bool m_wraps;
    bool m_hover = false;
};

// "Transferir a…" with the palette's key hint, on a faint brand capsule.
class InspectorTransferButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit InspectorTransferButton(QWidget *parent = nullptr);
    static QString hint();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

// A call's running time, redrawn every second from the clock, on its own
// (not with the panel's polls).
class InspectorCallTimer final : public QWidget {
    Q_OBJECT
public:
    InspectorCallTimer(std::optional<QDateTime> startedAt, const QColor &color, Clock &clock, QWidget *parent = nullptr);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    std::optional<QDateTime> m_startedAt;
    QColor m_color;
    Clock &m_clock;
    QString m_text;
};

// A rounded rectangle of a fill (and optionally a 1 px outline) behind its children.
class InspectorTintedBox final : public QWidget {
public:
    InspectorTintedBox(const QColor &fill, const QColor &stroke, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_stroke;
    qreal m_radius;
};
