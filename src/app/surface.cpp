/*
 * Keeps a widget's picture in an image that outlives repaints: drawing goes into the image, and
 * paintEvent only copies it to the screen. Access through image() first brings the size up to
 * date, so drawing meets the current size and pixel ratio. Mouse and keyboard share the same
 * press, release and click callbacks, and the clicking flag keeps a second click out while one is
 * still being handled.
 */
#include "surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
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
    const qreal ratio = devicePixelRatioF();
    // Rounded to whole device pixels: a width of 101 at a ratio of 1.5 is 151.5, which becomes
    // 152.
    const QSize device(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    if (image_.size() == device && image_.devicePixelRatio() == ratio)
        return;
    QImage grown(device, QImage::Format_RGB32);
    grown.setDevicePixelRatio(ratio);
    // The old picture is drawn over the background from the top left, so growing keeps it and
    // shrinking cuts it off at the right and bottom.
    grown.fill(background_);
    QPainter painter(&grown);
    painter.drawImage(QPointF(0, 0), image_);
    painter.end();
    image_ = grown;
}

void Surface::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image());
}

void Surface::activate() {
    if (clicking_)
        return;
    // A callback may delete this surface, so the pointer is checked before members are touched
    // again. From the keyboard there is no mouse event, and handlers must accept null.
    QPointer<Surface> alive(this);
    if (onMouseDown)
        onMouseDown(nullptr);
    if (alive && onMouseUp)
        onMouseUp(nullptr);
    if (!alive || !onClick)
        return;
    clicking_ = true;
    onClick();
    if (alive)
        clicking_ = false;
}

void Surface::showFocusMark(bool on) {
    if (!marksFocus)
        return;
    // The mark goes into the kept image, so a repaint alone wouldn't remove it; losing the focus
    // has to paint it off.
    SurfaceCanvas canvas(*this);
    window::FocusMark(canvas, on, Colour(background_));
    update();
}

void Surface::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    showFocusMark(true);
}

void Surface::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    showFocusMark(false);
}

void SurfaceCanvas::fill(window::Rect device, window::Colour colour) {
    // Clipping keeps the raw row writes inside the image: x = -5 with width 20 fills columns 0 to
    // 14, and a rectangle wholly outside gives no rows.
    const QRect area = QRect(device.x, device.y, device.width, device.height).intersected(
        QRect(QPoint(0, 0), image_.size()));
    const QRgb rgb = qRgb(colour.r, colour.g, colour.b);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image_.scanLine(y));
        std::fill(row + area.left(), row + area.left() + area.width(), rgb);
    }
}

void SurfaceCanvas::text(int x, int y, const std::string &utf8, const window::Font &font, window::Colour colour) {
    QFont face(QString::fromUtf8(font.family));
    face.setPointSizeF(font.points);
    face.setBold(font.bold);
    if (!font.smooth)
        face.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, font.smooth);
    painter.setFont(face);
    painter.setPen(QColor(colour.r, colour.g, colour.b));
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    painter.drawText(QPoint(x, y + QFontMetrics(face).ascent()), QString::fromStdString(utf8));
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
    // Cleared on each release, so a click needs a new press. The second press of a double-click
    // doesn't set it, and its release runs onMouseUp but not onClick.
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
