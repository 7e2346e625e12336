/*
 * Presents the view model's transcripts as rows without keeping a copy: row i is element i of
 * transcripts(). Names and the current time come from the two functions passed in, called on each
 * read that needs them, so a repaint picks up new values. The view model is held by reference and
 * must outlive this object.
 */
#include "calls/CallTranscriptsListModel.h"

#include "calls/CallTranscriptsFormat.h"
#include "calls/CallTranscriptsViewModel.h"
#include "ui/DisplayDates.h"

CallTranscriptsListModel::CallTranscriptsListModel(CallTranscriptsViewModel &model,
                                                   std::function<QHash<QString, QString>()> names,
                                                   std::function<QDateTime()> now, QObject *parent)
    : QAbstractListModel(parent), m_model(model), m_names(std::move(names)), m_now(std::move(now))
{
    // The signal does not say which rows changed, so all are reset. A reset invalidates the views'
    // indexes; rowOf finds a conversation again by its id.
    connect(&m_model, &CallTranscriptsViewModel::transcriptsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int CallTranscriptsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_model.transcripts().size());
}

QVariant CallTranscriptsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_model.transcripts().size())
        return {};
    const Conversation &c = m_model.transcripts().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return transcripts::callerName(c, m_names());
    case Qt::AccessibleTextRole:
        return transcripts::callerName(c, m_names()) + QStringLiteral(", ")
               + c.lastMessage.value_or(QStringLiteral("Transcripción"));
    case SubtitleRole:
        return c.lastMessage.value_or(QStringLiteral("Transcripción"));
    case TimestampRole:
        // The same date mergeLists sorts by, so the dates shown follow the row order.
        return ui::listTimestamp(c.lastMessageAt.value_or(c.createdAt), m_now());
    case UnreadRole:
        return c.unreadCount >= 1;
    case IdRole:
        return c.id;
    default:
        return {};
    }
}

int CallTranscriptsListModel::rowOf(qint64 id) const
{
    const auto &list = m_model.transcripts();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    return -1;
}
