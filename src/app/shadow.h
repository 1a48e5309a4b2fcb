#pragma once
// A soft drop shadow along a top-level window's right and bottom edges: two
// small translucent windows owned by the target, kept in place by watching the
// target's moves, resizes, shows, hides and screen or theme changes.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace brolo::app {

// One strip: frameless, translucent, never takes the mouse or the focus.
class ShadowStrip : public QWidget {
public:
    explicit ShadowStrip(QWidget *owner);
    void setImage(QImage image);
    const QImage &image() const { return image_; }
    // Puts the strip at `where`, and back there when a window manager places
    // it elsewhere as it maps it.
    void place(QRect where);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QImage image_;
    QRect wanted_;
    int corrections_ = 0;
};

class cShadow : public QObject {
public:
    cShadow();
    ~cShadow() override;

    void setColor(QColor colour);
    int Depth() const { return depth_; }
    void setDepth(int depth);
    void setTransparency(std::uint8_t transparency);

    // Attaches the shadow to its window; one target per object. Without a
    // compositor there are no strips until one starts.
    void Shadow(QWidget *target);

    // What a screen reader calls the strips, now and when they are made again.
    void setAccessibleName(const QString &name);

    bool supported() const { return supported_; }
    // For tests: what the capability check finds (a compositor coming and going).
    std::function<bool()> capabilityProbe;
    ShadowStrip *rightStrip() const { return right_.get(); }
    ShadowStrip *bottomStrip() const { return bottom_.get(); }
    // How many strip images were drawn so far.
    int drawCount() const { return drawCount_; }

    // A strip's premultiplied pixels, top row first. right: the strip beside the
    // window (sw wide, sh high); otherwise the strip below it.
    static QImage StripImage(int sw, int sh, bool right, QColor colour, bool luna);
    // Where the strips go for a window at `frame` (screen pixels).
    static QRect RightStripRect(QRect frame, int depth);
    static QRect BottomStripRect(QRect frame, int depth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void detectCapabilities();
    // Asks again whether translucent windows show: strips go when they stop
    // (a compositor that stops leaves them solid black), and come back with
    // them; `redraw`: drawn again even when nothing changed (a theme or a screen).
    void recheck(bool redraw);
    void createStrips();
    void destroyStrips();
    void drawRight();
    void drawBottom();
    void redraw();
    // Takes the target's frame: redraws a strip whose side changed, then places both.
    void follow();
    void place();
    void setShown(bool show, bool force = false);

    QColor color_ = Qt::black;
    int depth_ = 7;
    std::uint8_t transparency_ = 140;
    bool supported_ = false;
    bool luna_ = false; // no such visual style here; the strip image still honours it
    bool shown_ = false;
    QString accessibleName_;
    QPointer<QWidget> target_;
    std::unique_ptr<ShadowStrip> right_;
    std::unique_ptr<ShadowStrip> bottom_;
    QRect last_;
    int lastWidth_ = -1;
    int lastHeight_ = -1;
    int drawCount_ = 0;
    // Nothing tells a window that a compositor stopped or started: it is asked every second.
    QTimer watch_;
};

} // namespace brolo::app
