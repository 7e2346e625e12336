#pragma once

#include "operator/OperatorExtensionDTO.h"

#include <QAbstractButton>

#include <optional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// One favourite of the favourites strip: its key number (1 to 9), presence
// symbol, name and presence word on a capsule in the presence colour. A
// click selects the extension and scrolls the panel to it; a call or a
// parked call dropped on it goes to this extension; the context menu is the
// extension's own.
class FavoriteChip final : public QAbstractButton {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
    };

    FavoriteChip(Services services, const OperatorExtensionDTO &ext, std::optional<int> key, QWidget *parent = nullptr);

    const OperatorExtensionDTO &ext() const { return m_ext; }
    std::optional<int> key() const { return m_key; }
    // Returns whether anything shown changed.
    bool setContent(const OperatorExtensionDTO &ext, std::optional<int> key);
    bool isTargeted() const { return m_targeted; }

    // What the chip shows for an extension.
    static QColor presenceColor(const OperatorExtensionDTO &ext);
    static QString presenceSymbol(const OperatorExtensionDTO &ext);
    static QString presenceWord(const OperatorExtensionDTO &ext);
    static QString nameOf(const OperatorExtensionDTO &ext);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void select();
    void setTargeted(bool on);
    void describe();

    Services m_s;
    OperatorExtensionDTO m_ext;
    std::optional<int> m_key;
    bool m_targeted = false;
    bool m_hover = false;
};
