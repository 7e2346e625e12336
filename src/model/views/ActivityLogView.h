/*
 * Puts a log on screen through a model and child widgets that the view owns, while the log itself
 * is only borrowed. The accessors hand out those live objects, not copies, so a change made
 * through them shows on the screen. The private methods build the menus, bring the widgets in line
 * with the model, act on the log and follow its newest entry.
 */
#pragma once

#include "model/LogEntry.h"

#include <QMessageBox>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class ActivityLogList;
class ActivityLogManager;
class ActivityLogModel;
class CircleIconButton;
class EmptyStateView;
class LogFilterChip;
class QLabel;
class QStackedWidget;
class SearchField;
class ShellNavigation;

// The "Registros" screen: the in-memory activity log live, narrowed by level,
// source and search, with follow, copy and clear. Reads and writes only the
// log it is given, never the log file.
class ActivityLogView final : public QWidget {
    Q_OBJECT
public:
    // The log is kept by reference and must outlive the view. The navigation is not kept; the
    // constructor just connects to its signal.
    ActivityLogView(ActivityLogManager &log, ShellNavigation &navigation, QWidget *parent = nullptr);
    ~ActivityLogView() override;

    static QString levelLabel(LogEntry::LogLevel level);
    static QColor levelColor(LogEntry::LogLevel level);
    static QColor sourceColor(const QString &source);
    // "1 registro", otherwise "<n> registros".
    static QString countText(int count);

    QString title() const;
    // "<all entries> eventos".
    QString subtitle() const;

    bool autoScroll() const { return m_autoScroll; }
    ActivityLogModel *model() const { return m_model; }
    ActivityLogList *list() const { return m_list; }
    SearchField *searchField() const { return m_search; }
    LogFilterChip *levelChip() const { return m_levelChip; }
    LogFilterChip *sourceChip() const { return m_sourceChip; }
    CircleIconButton *followButton() const { return m_follow; }
    CircleIconButton *copyButton() const { return m_copy; }
    CircleIconButton *clearButton() const { return m_clear; }
    QLabel *countLabel() const { return m_count; }
    EmptyStateView *emptyState() const { return m_empty; }
    bool showsList() const;
    // The clear confirmation while it is open.
    QMessageBox *clearConfirmation() const;

Q_SIGNALS:
    // Sent when the total changes, not when only the filters do, since the subtitle counts all
    // entries.
    void subtitleChanged(const QString &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLevelMenu();
    void rebuildSourceMenu();
    void refresh();
    void onTotalChanged();
    void setAutoScroll(bool on);
    void copyAll();
    void askToClear();
    void scrollToLast();

    ActivityLogManager &m_log;
    ActivityLogModel *m_model;
    LogFilterChip *m_levelChip;
    LogFilterChip *m_sourceChip;
    SearchField *m_search;
    QLabel *m_count;
    CircleIconButton *m_follow;
    CircleIconButton *m_copy;
    CircleIconButton *m_clear;
    QStackedWidget *m_stack;
    ActivityLogList *m_list;
    EmptyStateView *m_empty;
    // The box deletes itself on closing; a plain pointer would then dangle and keep askToClear
    // from asking again.
    QPointer<QMessageBox> m_confirm;
    // Held by value, so it is destroyed before ~QWidget deletes the children, and its handler
    // cannot reach a deleted list.
    QVariantAnimation m_scroll;
    bool m_autoScroll = true;
    // True from the posting of a queued scroll until it runs; entries in between post no other.
    bool m_scrollPending = false;
};
