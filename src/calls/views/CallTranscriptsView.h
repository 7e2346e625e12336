#pragma once

#include <QDialog>

#include <functional>

class APIClient;
class CallTranscriptsListModel;
class CallTranscriptsViewModel;
class CircleIconButton;
class Clock;
class ContactMatcher;
class LoadingView;
class PillButton;
class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The transcripts browser, a sheet over the call history: the transcribed
// calls on the left, the chosen one on the right as speech bubbles with the
// caller's number, its date and a button to call back.
class CallTranscriptsView final : public QDialog {
    Q_OBJECT

public:
    struct Services {
        APIClient *api = nullptr;           // required
        ContactMatcher *contacts = nullptr; // required
        std::function<void(const QString &number, const QString &name)> placeCall; // required
        Clock *clock = nullptr;             // required: the rows' dates
    };

    explicit CallTranscriptsView(Services services, QWidget *parent = nullptr);
    ~CallTranscriptsView() override;

    CallTranscriptsViewModel &viewModel() { return *m_model; }
    void callBack();

    // What the sheet shows (tests, the screenshot probe).
    enum class ListState { loading, list, placeholder };
    ListState listState() const;
    QString placeholderTitle() const;
    QListView *list() const { return m_list; }
    QLabel *phoneLabel() const { return m_phone; }
    QLabel *dateLabel() const { return m_date; }
    PillButton *callButton() const { return m_call; }
    CircleIconButton *refreshButton() const { return m_refresh; }
    PillButton *closeButton() const { return m_close; }
    bool detailShown() const;
    // The bubbles on screen: speaker, text and time of each.
    QStringList bubbleTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildListColumn();
    QWidget *buildDetail();
    void updateList();
    void updateDetail();
    void rebuildBubbles();
    QHash<QString, QString> names() const;

    Services m_services;
    CallTranscriptsViewModel *m_model;
    CallTranscriptsListModel *m_listModel = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_placeholderTitle = nullptr;
    QStackedWidget *m_detailStack = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_date = nullptr;
    PillButton *m_call = nullptr;
    CircleIconButton *m_refresh = nullptr;
    PillButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bubbles = nullptr;
    QVBoxLayout *m_bubbleBox = nullptr;
    LoadingView *m_messagesSpinner = nullptr;
    bool m_started = false;
    bool m_listFocused = false;
};
