#include "accessibility.h"

#include "surface.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace brolo::app {
namespace {

class FaceAccessible : public QAccessibleWidget {
public:
    explicit FaceAccessible(QWidget *face) : QAccessibleWidget(face, QAccessible::Button) {}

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

QAccessibleInterface *Factory(const QString &, QObject *object) {
    auto *widget = qobject_cast<Surface *>(object);
    if (widget == nullptr)
        return nullptr;
    const QString role = widget->property(kAccessibleRole).toString();
    if (role == QLatin1String(kRoleFace))
        return new FaceAccessible(widget);
    if (role == QLatin1String(kRoleProgress))
        return new ProgressAccessible(widget);
    return nullptr;
}

} // namespace

void InstallAccessibleFaces() {
    static const bool once = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)once;
}

QString CaptionOf(const QWidget *label) {
    const QString shown = static_cast<const QLabel *>(label)->text();
    // Only while the label still shows what fitting made of that caption.
    if (label->property(kElidedCaption).toString() == shown && !shown.isEmpty())
        return label->property(kFullCaption).toString().simplified();
    return shown.simplified();
}

} // namespace brolo::app
