#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class PlainButton;
class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;

// The title bar of a modal sheet: optional symbol, title, an optional line
// under (or beside) it, the sheet's own controls and a close that Escape
// also runs.
//
// The default look is the kit's, as the settings' sheets show it; a sheet
// whose screen states other measures (the chat's) passes its own Look.
class SheetHeader final : public QWidget {
    Q_OBJECT
public:
    // Where the close is: the kit's text button at the end of the row; a
    // symbol at its start with the close title as its tooltip (a side
    // panel's "xmark"); or in the sheet's own footer, where the header shows
    // none and only runs the close on Escape.
    enum class CloseStyle { text, symbol, footer };
    // The symbol before the title: the kit's faint tile, or a solid disc
    // with a white glyph.
    enum class MarkStyle { tile, disc };

    // The header's measures; the defaults are the kit's.
    struct Look {
        QFont titleFont;
        QFont subtitleFont;
        QColor titleColor;
        QColor subtitleColor;
        // The close and back symbols.
        QColor controlColor;
        QColor dividerColor;
        QMargins padding;
        int spacing;
        // Between the title and the line under it.
        int titleGap;
        // The row's height without the divider; 0: as its content needs.
        int rowHeight = 0;
        QColor background;
        MarkStyle mark = MarkStyle::tile;
        int markSize;
        // The disc's glyph; a tile's is its own share of the size.
        int markGlyph = 0;
        CloseStyle close = CloseStyle::text;
        // The line sits beside the title (a photo's time) instead of under it.
        bool subtitleBeside = false;
        // The line wraps over as many lines as it needs instead of being cut
        // to one.
        bool subtitleWraps = false;
        // Escape runs the close while the header's window is in front; off
        // for a panel inside the main window, where Escape is the screen's.
        bool escapeCloses = true;

        Look();
    };

    SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                const QString &closeTitle, std::function<void()> onClose, QWidget *parent = nullptr);
    SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                const QString &closeTitle, std::function<void()> onClose, const Look &look,
                QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    std::optional<QString> subtitle() const { return m_subtitle; }
    void setSubtitle(const std::optional<QString> &subtitle);

    // A back control before the title, for a sheet that moves between
    // steps; the sheet shows it on the steps that go back.
    PlainButton *addBack(const QString &tooltip, std::function<void()> onBack);
    PlainButton *backButton() const { return m_back; }
    // Another control of the sheet, before the close ("Abrir" of the photo viewer).
    void addControl(QWidget *control);

    // The close as shown; null when it is in the sheet's footer.
    QAbstractButton *closeButton() const { return m_close; }
    bool hasIcon() const { return m_hasIcon; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *subtitleLabel() const { return m_subtitleLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_title;
    std::optional<QString> m_subtitle;
    std::function<void()> m_onClose;
    QHBoxLayout *m_row;
    QBoxLayout *m_titles;
    QLabel *m_titleLabel;
    QLabel *m_subtitleLabel = nullptr;
    PlainButton *m_back = nullptr;
    QAbstractButton *m_close = nullptr;
    bool m_hasIcon;
};
