#include "surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <utility>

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
    pressed_ = true;
    if (onMouseDown)
        onMouseDown(event);
}

void Surface::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double-click is no press of its own.
    event->accept();
}

void Surface::mouseReleaseEvent(QMouseEvent *event) {
    const bool pressed = std::exchange(pressed_, false);
    if (onMouseUp)
        onMouseUp(event);
    if (!pressed || clicking_ || !onClick || !rect().contains(event->position().toPoint()))
        return;
    QPointer<Surface> alive(this);
    clicking_ = true;
    onClick();
    if (alive)
        clicking_ = false;
}

} // namespace brolo::app
