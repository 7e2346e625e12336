#pragma once

#include "model/CallRecord.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The inspector's "HISTORIAL DE LLAMADAS": a spinner while loading, else the
// records in the order received on a muted rounded block, else "Sin llamadas
// registradas". The count shows only when not loading.
class InspectorHistorySection final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorHistorySection(QWidget *parent = nullptr);

    void setLoading(bool loading);
    void setRecords(const QList<CallRecord> &records);
    bool isLoading() const { return m_loading; }
    const QList<CallRecord> &records() const { return m_records; }
    // The header's count; empty while loading.
    QString countText() const;
    // The rows on screen (tests read their texts).
    QList<QWidget *> rows() const { return m_rows; }
    bool showsEmptyText() const;

private:
    void rebuild();

    bool m_loading = false;
    QList<CallRecord> m_records;
    QLabel *m_count;
    QWidget *m_spinner;
    QLabel *m_empty;
    QWidget *m_block;
    QVBoxLayout *m_blockColumn;
    QList<QWidget *> m_rows;
};

// One history record: direction on a faint status-coloured disc, the peer,
// the date with its recording / transcript / sentiment marks, and the
// duration or "Perdida" on the right.
class InspectorHistoryRow final : public QWidget {
    Q_OBJECT
public:
    InspectorHistoryRow(const CallRecord &record, bool last, QWidget *parent = nullptr);
    const CallRecord &record() const { return m_record; }
    bool hasDivider() const { return !m_last; }
    // The marks after the date, in order ("waveform", "text.bubble", "circle.fill").
    QStringList marks() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CallRecord m_record;
    bool m_last;
};
