#include "surface.h"

#include <QMouseEvent>
#include <QPainter>

namespace brolo::app {

Surface::Surface(QWidget *parent, const QString &name, QColor background)
    : QWidget(parent), background_(background) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Surface::clear() {
    image().fill(background_);
    update();
}

void Surface::resizeEvent(QResizeEvent *) { ensureSize(); }

void Surface::ensureSize() {
    if (image_.size() == size())
        return;
    QImage grown(size(), QImage::Format_RGB32);
    grown.fill(background_);
    QPainter painter(&grown);
    painter.drawImage(0, 0, image_);
    image_ = grown;
}

void Surface::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), image(), event->rect());
}

void Surface::mousePressEvent(QMouseEvent *event) {
    // Taken here even without a handler: only the window's own background starts a drag.
    event->accept();
    if (onMouseDown)
        onMouseDown(event);
}

void Surface::mouseReleaseEvent(QMouseEvent *event) {
    if (onMouseUp)
        onMouseUp(event);
    if (onClick && rect().contains(event->position().toPoint()))
        onClick();
}

} // namespace brolo::app
