#pragma once

#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"

#include <QString>
#include <QWidget>

#include <optional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;

// What the panel hands a card: equal inputs draw the same card, so the panel
// repaints a card only when they change.
struct ExtensionCardInputs {
    enum class Style { tile, person };

    OperatorExtensionDTO ext;
    bool isFavorite = false;
    bool isSelected = false;
    PanelDensity density = PanelDensity::comfortable;
    Style style = Style::tile;
    bool isService = false;
    std::optional<QString> note;
    std::optional<int> favoriteKey;
    bool isOwn = false;

    bool operator==(const ExtensionCardInputs &) const = default;
};

// The card of one extension on the operator panel. It paints itself whole
// (no child widgets), so a screen of cards stays cheap, and the panel reuses
// cards as it scrolls.
class ExtensionCardView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorConsole *console = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorService *service = nullptr;
        static Services production();
    };

    explicit ExtensionCardView(Services services, QWidget *parent = nullptr);

    // Returns whether the inputs differed (the card then repaints).
    bool setInputs(const ExtensionCardInputs &inputs);
    const ExtensionCardInputs &inputs() const { return m_in; }

    // The height these inputs take at `width`; a person card grows to the
    // height it is offered and this is its least.
    static int preferredHeight(const ExtensionCardInputs &inputs, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Services m_s;
    ExtensionCardInputs m_in;
};
