#pragma once
// A child window that keeps what was painted on it: the drawing routines paint
// into its image, and every repaint shows that image.

#include "canvas.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

namespace brolo::app {

using window::kTwipsPerPixel;
using window::Px;
inline QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

inline window::Colour Colour(QColor colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

class Surface : public QWidget {
    Q_OBJECT
public:
    Surface(QWidget *parent, const QString &name, QColor background);

    // The persistent image, always as large as the surface in device pixels
    // (its device-pixel ratio set), so that it is painted crisp at any scale.
    QImage &image() {
        ensureSize();
        return image_;
    }
    QColor background() const { return background_; }
    // Fills the image with the background colour.
    void clear();
    // Shows the image now, not at the next pass of the event loop.
    void repaintNow() { repaint(); }

    // What a press and a release of any mouse button on the surface (or on a
    // child that lets the mouse through) do. A release goes to the surface that
    // got the press, wherever the pointer is by then.
    std::function<void(QMouseEvent *)> onMouseDown;
    std::function<void(QMouseEvent *)> onMouseUp;
    // A release over the surface after a press on it. Not while the click
    // before is still being handled (a command's face draws itself pressed
    // with events flowing), and not for the second press of a double-click.
    std::function<void()> onClick;

    // What a click does, from the keyboard: the press and the release with
    // their drawing, then the click; not while a click is being handled.
    void activate();
    // A command face shows a focus mark while it has the keyboard focus.
    bool marksFocus = false;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void showFocusMark(bool on);
    bool pressed_ = false;
    bool clicking_ = false;
    void ensureSize();
    QImage image_;
    QColor background_;
};

// A surface's image as the painted look's canvas.
class SurfaceCanvas : public window::Canvas {
public:
    explicit SurfaceCanvas(Surface &surface) : image_(surface.image()), width_(surface.width()), height_(surface.height()) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    double scale() const override { return image_.devicePixelRatio(); }
    void fill(window::Rect device, window::Colour colour) override;
    void text(int x, int y, const std::string &utf8, const window::Font &font, window::Colour colour) override;

private:
    QImage &image_;
    int width_, height_;
};

} // namespace brolo::app
