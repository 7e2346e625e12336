#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

class CallTranscriptsViewModel;

// The transcripts as list rows: the caller's name, the last message, the
// row's date and the unread dot, in the model's order.
class CallTranscriptsListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { SubtitleRole = Qt::UserRole + 1, TimestampRole, UnreadRole, IdRole };

    CallTranscriptsListModel(CallTranscriptsViewModel &model, std::function<QHash<QString, QString>()> names,
                             std::function<QDateTime()> now, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The row of a conversation id; -1 when none.
    int rowOf(qint64 id) const;

private:
    CallTranscriptsViewModel &m_model;
    std::function<QHash<QString, QString>()> m_names;
    std::function<QDateTime()> m_now;
};
