#pragma once

#include <QListView>

class CallHistoryListModel;

// The history's list: rows of the list model, the day title of the topmost
// row pinned at the top while its day scrolls under it (pushed up by the
// next day's title).
class CallHistoryListView final : public QListView {
    Q_OBJECT

public:
    explicit CallHistoryListView(CallHistoryListModel &model, QWidget *parent = nullptr);

    // The day title pinned at the top right now; "" when none is.
    QString pinnedTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

Q_SIGNALS:
    // Return or Enter on a call row.
    void returnPressed(const QModelIndex &index);

private:
    // The title to pin and where its band's top is (negative while pushed up).
    std::pair<int, int> pinned() const;

    CallHistoryListModel &m_model;
};
