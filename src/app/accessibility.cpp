#include "accessibility.h"

#include "shadow.h"
#include "splash_form.h"
#include "surface.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>
#include <QLabel>
#include <QVariant>

#include <algorithm>

namespace brolo::app {
namespace {

// The window and its panels: only what lies in view is there for a screen
// reader. A parked panel, a hidden trigger and what is kept below the window
// are absent, not merely reported hidden, so flat review never reads them.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return static_cast<int>(inView().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> children = inView();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child != nullptr ? static_cast<int>(inView().indexOf(child->object())) : -1;
    }

private:
    QList<QWidget *> inView() const {
        QList<QWidget *> children;
        const QRect room = widget()->rect();
        const QList<QWidget *> all = widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < all.size(); ++i) {
            QWidget *child = all.at(i);
            if (child->isWindow() || child->isHidden() || !room.intersects(child->geometry()))
                continue;
            // A later sibling lies above: one that covers it whole hides it
            // (the destination panel opens over the cut panel).
            const bool covered = std::any_of(all.begin() + i + 1, all.end(), [&](const QWidget *above) {
                return !above->isWindow() && !above->isHidden() && above->geometry().contains(child->geometry());
            });
            if (!covered)
                children.append(child);
        }
        // In reading order: line by line (a caption and its box, a few pixels
        // apart, share a line), left to right along a line.
        const auto line = [](const QWidget *w) { return (w->y() + w->height() / 2) / 12; };
        std::stable_sort(children.begin(), children.end(), [&line](const QWidget *a, const QWidget *b) {
            return line(a) != line(b) ? line(a) < line(b) : a->x() < b->x();
        });
        return children;
    }
};

class FaceAccessible : public QAccessibleWidget {
public:
    explicit FaceAccessible(QWidget *face) : QAccessibleWidget(face, QAccessible::Button) {}

    // A push button has no parts of its own: its picture and caption are its name.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            // The label on the face, as it reads now (the cut's caption changes).
            for (const QLabel *label : widget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
                if (!label->text().isEmpty())
                    return CaptionOf(label);
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override {
        if (action == pressAction() && widget()->isEnabled())
            static_cast<Surface *>(widget())->activate();
        else
            QAccessibleWidget::doAction(action);
    }
};

class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QWidget *strip) : QAccessibleWidget(strip, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return currentValue().toString() + u'%';
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return widget()->property(kProgressValue).toInt(); }
    void setCurrentValue(const QVariant &) override {} // shown, not set
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// A shadow strip is a window of its own, drawn beside the real one: named for
// what it is, and never showing to a screen reader, which has nothing to read
// there (it was an unnamed filler beside the window).
class StripAccessible : public QAccessibleWidget {
public:
    explicit StripAccessible(QWidget *strip) : QAccessibleWidget(strip, QAccessible::Window) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface *Factory(const QString &, QObject *object) {
    if (auto *strip = dynamic_cast<ShadowStrip *>(object))
        return new StripAccessible(strip);
    if (auto *credits = qobject_cast<SplashForm *>(object))
        return new QAccessibleWidget(credits, QAccessible::Window);
    auto *widget = qobject_cast<Surface *>(object);
    if (widget == nullptr)
        return nullptr;
    const QString role = widget->property(kAccessibleRole).toString();
    if (role == QLatin1String(kRoleFace))
        return new FaceAccessible(widget);
    if (role == QLatin1String(kRoleProgress))
        return new ProgressAccessible(widget);
    if (role == QLatin1String(kRoleStrip))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    // The window itself, and the panels.
    return new ContainerAccessible(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Pane);
}

} // namespace

void InstallAccessibleFaces() {
    static const bool once = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)once;
}

void ReturnActivation(QWidget *owner) {
    if (owner == nullptr)
        return;
    QWidget *window = owner->window();
    if (!window->isVisible() || QApplication::activeWindow() == window ||
        QGuiApplication::focusWindow() != window->windowHandle() || window->windowHandle() == nullptr)
        return;
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(window);
#else
    window->activateWindow();
#endif
}

QString CaptionOf(const QWidget *label) {
    const QString shown = static_cast<const QLabel *>(label)->text();
    // Only while the label still shows what fitting made of that caption.
    if (label->property(kElidedCaption).toString() == shown && !shown.isEmpty())
        return label->property(kFullCaption).toString().simplified();
    return shown.simplified();
}

} // namespace brolo::app
