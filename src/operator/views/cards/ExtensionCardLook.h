#pragma once

#include "operator/views/cards/ExtensionCardView.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class PulseLayer;

// What an extension card shows, worked out from its inputs alone, and where
// each painted part sits. Shared by the card's painting, its hit tests and
// its height, so the three always agree.
namespace extcard {

struct Presence {
    QColor color;
    QString label;
    QString symbol;
};

bool showsAsService(const ExtensionCardInputs &in);
Presence presence(const ExtensionCardInputs &in);
// Person or not compact.
bool roomy(const ExtensionCardInputs &in);
qreal cornerRadius(const ExtensionCardInputs &in);
QString initials(const OperatorExtensionDTO &ext);
QString toolTip(const ExtensionCardInputs &in);
QString accessibleName(const ExtensionCardInputs &in);
// The tile subtitle's section word (department or type); empty for a user
// without department.
QString sectionLabel(const OperatorExtensionDTO &ext);
// Whether the favourite star shows.
bool showsStar(const ExtensionCardInputs &in, bool hovering);

// The painted parts a pointer can hit.
enum class Part { none, call, pickup, star, more, keyBadge, ownBadge, noteIcon, dndIcon, noteRow };

struct Geometry {
    QRectF card;
    QRectF callButton;
    QRectF pickupButton;
    QRectF star;
    QRectF more;
    QRectF keyBadge;
    QRectF ownBadge;
    QRectF noteIcon;
    QRectF dndIcon;
    QRectF noteRow;
    QRectF clock;  // the running time inside the call pill
    QRectF pill;
    qreal contentHeight = 0; // the rows plus the insets
};

// `hovering` decides the star of a card that is no favourite.
Geometry layout(const ExtensionCardInputs &in, bool hovering, QSizeF size);
int height(const ExtensionCardInputs &in, int width);
Part partAt(const Geometry &g, QPointF pos);

struct PaintState {
    bool hovering = false;
    bool dropTargeted = false;
    QDateTime now;
    const PulseLayer *pulse = nullptr;
    qint64 pulseMs = 0;
    // Off for the card's cached picture: the running time is drawn over it.
    bool withClock = true;
    // How much of the selection ring shows, 0 to 1; absent: as `isSelected` says.
    std::optional<qreal> selection;
};

void paint(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const PaintState &state);
// The selection ring alone, `amount` of it (0 none, 1 whole).
void paintSelection(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, qreal amount);
// Only the call pill's clock, over what the last full paint left there.
void paintClock(QPainter &p, const ExtensionCardInputs &in, const Geometry &g, const QDateTime &now);

} // namespace extcard
