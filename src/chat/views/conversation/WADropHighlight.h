#pragma once

#include <QString>
#include <QWidget>

// What the message area shows while files hover over it: a white veil with
// a dashed green border, the paperclip and where the files will go.
class WADropHighlight final : public QWidget {
    Q_OBJECT

public:
    explicit WADropHighlight(QWidget *parent = nullptr);

    // "Suelta para enviar a …", or that the chat is archived.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    static QString note() { return QStringLiteral("Fotos, vídeos y documentos (máx. 16 MB)"); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
