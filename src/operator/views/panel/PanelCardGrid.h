#pragma once

#include "operator/OperatorLayout.h"
#include "operator/PanelData.h"
#include "operator/views/cards/ExtensionCardView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class FavoritesHint;
class GridSectionHeader;
class GroupCardHeader;
class PanelHeaderRow;
class QMimeData;
class QPropertyAnimation;
class QVariantAnimation;

// The scrolling body of the operator panel: the reception list, the
// switchboard grid with pinned section headers, or the balanced columns of
// group cards. The panel may hold thousands of extensions, so the layout is
// computed as plain rectangles and card widgets exist only for the visible
// area; they are handed back to a pool and reused as the view scrolls, and a
// card whose inputs did not change after a poll is neither moved nor repainted.
class PanelCardGrid final : public QScrollArea {
    Q_OBJECT
public:
    enum class Mode { reception, grid, columns };

    // What to show; the columns mode takes its sections already arranged.
    struct Content {
        Mode mode = Mode::grid;
        QList<PanelSection> sections;
        QList<OperatorExtensionDTO> favorites;
        bool noFilter = true;
        OperatorLayout layout;
        std::optional<QString> selected;
        QString ownNumber; // empty: none known
        PanelDensity density = PanelDensity::comfortable;
    };

    struct Hooks {
        // A section header's fold button.
        std::function<void(const QString &key)> toggleSection;
        // A group dropped onto another group card.
        std::function<void(const QString &key, const QString &target)> moveGroup;
    };

    PanelCardGrid(ExtensionCardView::Services cards, Hooks hooks, QWidget *parent = nullptr);
    ~PanelCardGrid() override;

    void setContent(Content content);
    const Content &content() const { return m_content; }

    // Centres the card of that extension (reception and grid only); false
    // when no card carries it.
    bool scrollToNumber(const QString &number);

    // ---- what is on screen (tests and the benchmark read these) ----
    QList<ExtensionCardView *> shownCards() const;
    // Card widgets made so far, shown or pooled.
    int cardWidgetCount() const { return int(m_live.size() + m_pool.size()); }
    // setInputs calls that changed a card, since the start.
    int changedCards() const { return m_changedCards; }
    std::optional<QRect> cardRect(const QString &number) const;
    int columnCount() const { return m_columns; }
    int columnWidth() const { return m_columnWidth; }
    // Group cards of the columns view, in canvas coordinates.
    QList<std::pair<QString, QRect>> groupFrames() const;
    const std::optional<QString> &draggedOverGroup() const { return m_draggedOver; }
    // How open a section folding or unfolding is (0 folded, 1 open); absent
    // when it is at rest.
    std::optional<qreal> foldOpen(const QString &key) const;
    GridSectionHeader *gridHeader(const QString &key) const { return m_gridHeaders.value(key); }
    GroupCardHeader *groupHeader(const QString &key) const { return m_groupHeaders.value(key); }
    PanelHeaderRow *favoritesHeader() const { return m_favHeader; }
    PanelHeaderRow *teamHeader() const { return m_teamHeader; }
    FavoritesHint *favoritesHint() const { return m_hint; }
    QWidget *canvas() const { return m_canvas; }

    // The keyboard's way through the cards: the arrow keys move a cursor
    // (drawn as the kit's focus ring) from card to card while the grid has the
    // focus (Tab puts it on the first card in sight); Return calls its
    // extension, Space captures its ringing call (the oldest ringing call when
    // it rings not), the menu key opens its menu, Escape takes it away.
    std::optional<QString> keyCursorNumber() const;
    // Whether Return and Space belong to the grid rather than to the
    // console's own rules for them.
    bool takesActivationKeys() const { return hasFocus() && keyCursorCell(); }

    // The drag-and-drop of group cards, in canvas coordinates.
    bool groupDragMoved(const QMimeData &mime, QPoint at);
    void groupDragLeft();
    bool groupDropped(const QMimeData &mime, QPoint at);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Cell {
        QRect rect;
        int list = 0;
        int index = 0;
    };
    struct Frame {
        QString key;
        QRect rect;
        bool operator==(const Frame &) const = default;
    };
    struct Sticky {
        GridSectionHeader *header;
        int top;
        int bottom;
    };
    struct Fold {
        QVariantAnimation *animation = nullptr;
        qreal open = 1;
    };
    // The part of a folding section's cards its height lets through.
    struct Reveal {
        int top = 0;
        int height = 0;
        qreal open = 1;
    };
    friend class PanelCanvas;

    void buildInputs();
    void startFold(const QString &key, bool folding);
    // The height a section's cards take, `height` when whole, as far as its
    // fold has got; records what the cards of `list` show (from `top` down).
    int foldShown(const QString &key, int list, int top, int height);
    void relayout();
    int layGrid(int list, int left, int top, int width, int minWidth, int colSpacing, int rowSpacing, bool centred);
    void layReception(int width);
    void layGridSections(int width);
    void layColumns(int width);
    void placeVisible();
    void pinHeaders();
    QString cellKey(const Cell &cell) const;
    std::optional<QString> frameAt(QPoint at) const;
    void setDraggedOver(const std::optional<QString> &key);
    const Cell *keyCursorCell() const;
    void moveKeyCursor(int key);
    void setKeyCursor(std::optional<QString> cellKey);
    void updateKeyRing(const Cell *cell);

    ExtensionCardView::Services m_cardServices;
    Hooks m_hooks;
    Content m_content;
    QWidget *m_canvas;
    QList<QList<ExtensionCardInputs>> m_lists;
    QList<Cell> m_cells;
    QList<Frame> m_frames;
    QList<QRect> m_dividers;
    QList<Sticky> m_sticky;
    QHash<QString, ExtensionCardView *> m_live;
    QList<ExtensionCardView *> m_pool;
    QHash<QString, GridSectionHeader *> m_gridHeaders;
    QHash<QString, GroupCardHeader *> m_groupHeaders;
    PanelHeaderRow *m_favHeader = nullptr;
    PanelHeaderRow *m_teamHeader = nullptr;
    FavoritesHint *m_hint = nullptr;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    std::optional<QString> m_draggedOver;
    // The cell key (see cellKey) the arrow keys reached.
    std::optional<QString> m_keyCursor;
    mutable qsizetype m_keyCellHint = 0;
    QHash<QString, Fold> m_folds;
    QHash<int, Reveal> m_reveals;
    int m_columns = 0;
    int m_columnWidth = 0;
    int m_changedCards = 0;
    bool m_inLayout = false;
};
