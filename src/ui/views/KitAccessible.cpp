/*
 * Gives Qt's accessibility layer its own interfaces for two controls that paint their state
 * themselves. Qt hands kitFactory() a class name and an object; a pill gets one interface, a
 * segmented control gets one that creates a child interface for a segment when it is first asked
 * for. Names, states and rectangles are read from the control at each call, and only the
 * children's ids are kept. The parent interface deletes those children when it goes.
 */
#include "ui/views/KitAccessible.h"

#include "ui/views/FilterPill.h"
#include "ui/views/SegmentedPills.h"

#include <QAccessibleWidget>
#include <QHash>

namespace {

class FilterPillAccessible final : public QAccessibleWidget {
public:
    explicit FilterPillAccessible(FilterPill *pill) : QAccessibleWidget(pill, QAccessible::Button) {}

    FilterPill *pill() const { return static_cast<FilterPill *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins. Otherwise the name is built from what is
        // painted: title "Missed" with count 3 reads "Missed 3".
        if (t == QAccessible::Name && pill()->accessibleName().isEmpty()) {
            const QString count = pill()->countText();
            return count.isEmpty() ? pill()->title() : pill()->title() + QLatin1Char(' ') + count;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = pill()->isSelected();
        return s;
    }

    QStringList actionNames() const override
    {
        // QAccessibleWidget offers no press of its own, so it is added here and carried out in
        // doAction().
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            if (pill()->isEnabled())
                pill()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

class SegmentedAccessible;

// One segment; it has no object of its own, the control paints it.
class SegmentAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedAccessible *parent, SegmentedPills *control, int index)
        : m_parent(parent), m_control(control), m_index(index)
    {
    }

    // The control may be gone or may have fewer options than when this was created: index 2 is
    // valid with three options and not with two. Methods that read the control check this first.
    bool isValid() const override { return !m_control.isNull() && m_index < m_control->options().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->options().at(m_index).title : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Rounded outwards to whole pixels: a segment from 10.4 to 30.7 becomes 10 to 31, so no
        // painted edge falls outside.
        const QRect r = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_control->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.selected = m_control->selectedIndex() == m_index;
        s.invisible = !m_control->isVisible();
        s.disabled = !m_control->isEnabled();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: the action interface is a second base class at another address, and a
        // plain `this` would lose that adjustment in the void pointer.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && m_control->isEnabled())
            m_control->pick(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // A raw pointer that holds because the parent deletes its registered segments in its own
    // destructor.
    SegmentedAccessible *m_parent;
    QPointer<SegmentedPills> m_control;
    int m_index;
};

class SegmentedAccessible final : public QAccessibleWidget {
public:
    explicit SegmentedAccessible(SegmentedPills *control) : QAccessibleWidget(control, QAccessible::PageTabList) {}
    ~SegmentedAccessible() override
    {
        // Registered interfaces are held by Qt under their id, so they are deleted through it and
        // not with `delete`.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    SegmentedPills *control() const { return static_cast<SegmentedPills *>(object()); }

    int childCount() const override { return static_cast<int>(control()->options().size()); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same index has to give the same interface each time, because indexOfChild() compares
        // pointers.
        if (const auto it = m_children.constFind(index); it != m_children.cend())
            return QAccessible::accessibleInterface(*it);
        auto *segment = new SegmentAccessible(const_cast<SegmentedAccessible *>(this), control(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(segment));
        return segment;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Finds only segments that child() has already created; for any other interface the answer
        // is -1.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Qt passes screen coordinates, while segmentRect() is in the control's own. A point in no
        // segment gives null.
        const QPoint local = control()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (control()->segmentRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }

private:
    // Segment index to registered id; mutable because the const child() fills it on demand.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Defined down here because it needs the complete SegmentedAccessible, which is only declared
// ahead of SegmentAccessible.
QWindow *SegmentAccessible::window() const
{
    return m_parent->window();
}

QAccessibleInterface *SegmentAccessible::parent() const
{
    return m_parent;
}

QAccessibleInterface *kitFactory(const QString &className, QObject *object)
{
    // The names come from the meta-object, so renaming a class or moving it into a namespace needs
    // the same change here. The casts rely on the name. Null leaves the object to Qt's other
    // factories.
    if (className == QLatin1String("FilterPill"))
        return new FilterPillAccessible(static_cast<FilterPill *>(object));
    if (className == QLatin1String("SegmentedPills"))
        return new SegmentedAccessible(static_cast<SegmentedPills *>(object));
    return nullptr;
}

} // namespace

namespace ui {

void installKitAccessibility()
{
    // A local static is initialised once, so the call in each pill's constructor installs the
    // factory only the first time.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ui
