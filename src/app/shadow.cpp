/*
 * Draws a drop shadow as two translucent windows that trail a target's right and bottom edges.
 * Shadow() installs an event filter and starts a timer; moves, resizes and shows then go through
 * follow(), which works out the strips anew, while ticks and screen, theme or style changes go
 * through recheck(), which makes or drops the strips. The two strips are made and dropped
 * together, so the code tests right_ alone to learn whether they exist. The frame last taken by
 * follow() stays in last_, and the drawing and placing methods work from it.
 */
#include "shadow.h"

#include "shadow_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

namespace brolo::app {
namespace {

// Translucent top-level windows need a compositor on X11; elsewhere the platform has one.
bool PlatformShowsTranslucentWindows() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb"))
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t *connection = x11->connection();
    // By X11 convention a compositor owns the selection _NET_WM_CM_Sn of the screen n it serves;
    // screen 0 is asked about here. The name goes out with its length, so the closing NUL is left
    // off.
    const char name[] = "_NET_WM_CM_S0";
    // The 1 asks for an existing atom only. When no client ever made the name, the reply holds
    // atom 0, the owner request fails, and the null owner reply below reads as no compositor.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (atom == nullptr)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool running = owner != nullptr && owner->owner != XCB_NONE;
    // Replies from xcb are allocated with malloc and belong to the caller; free() accepts the null
    // reply of a failed request.
    free(owner);
    free(atom);
    return running;
}

} // namespace

ShadowStrip::ShadowStrip(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShadowStrip::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

// wanted_ is set before setGeometry(), because the move event this causes compares the new
// position with it. Each placement starts with a fresh allowance of three corrections.
void ShadowStrip::place(QRect where) {
    wanted_ = where;
    corrections_ = 0;
    setGeometry(where);
}

void ShadowStrip::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // A few times at most: a window manager that insists keeps its way.
    if (isVisible() && wanted_.isValid() && pos() != wanted_.topLeft() && corrections_ < 3) {
        ++corrections_;
        // Put off to the next pass of the event loop, so the geometry isn't changed from inside
        // its own move event. With the strip as context, a pending correction is dropped when the
        // strip is destroyed.
        QTimer::singleShot(0, this, [this] { setGeometry(wanted_); });
    }
}

void ShadowStrip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, instead of blending the image over what the
    // strip held before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
}

cShadow::cShadow() { detectCapabilities(); }

cShadow::~cShadow() {
    if (target_)
        target_->removeEventFilter(this);
    destroyStrips();
}

void cShadow::setColor(QColor colour) {
    if (colour == color_)
        return;
    color_ = colour;
    redraw();
}

void cShadow::setDepth(int depth) {
    if (depth == depth_)
        return;
    depth_ = depth;
    redraw();
}

void cShadow::setTransparency(std::uint8_t transparency) {
    if (transparency == transparency_)
        return;
    transparency_ = transparency;
    redraw();
}

void cShadow::setAccessibleName(const QString &name) {
    accessibleName_ = name;
    for (ShadowStrip *strip : {right_.get(), bottom_.get()})
        if (strip != nullptr)
            strip->setAccessibleName(name);
}

// A probe replaces the whole check, screen depth included. The constructor runs this before a
// probe can be assigned, so a probe first counts at the next recheck().
void cShadow::detectCapabilities() {
    if (capabilityProbe) {
        supported_ = capabilityProbe();
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    supported_ = screen != nullptr && screen->depth() > 15 && PlatformShowsTranslucentWindows();
}

namespace {

window::Rect Wr(QRect rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
QRect Qr(window::Rect rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

} // namespace

QRect cShadow::RightStripRect(QRect frame, int depth) { return Qr(window::RightStripRect(Wr(frame), depth)); }

QRect cShadow::BottomStripRect(QRect frame, int depth) { return Qr(window::BottomStripRect(Wr(frame), depth)); }

// A negative side is clamped to 0, which gives an empty image and no copying. The pixels are read
// row by row: with sw 7, the pixel at x 2, y 3 is number 3 * 7 + 2 = 23.
QImage cShadow::StripImage(int sw, int sh, bool right, QColor colour, bool luna) {
    QImage image(std::max(sw, 0), std::max(sh, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const std::vector<window::Rgba> pixels =
        window::ShadowStripPixels(sw, sh, right, {static_cast<std::uint8_t>(colour.red()),
                                                  static_cast<std::uint8_t>(colour.green()),
                                                  static_cast<std::uint8_t>(colour.blue())}, luna);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const window::Rgba &p = pixels[static_cast<std::size_t>(y * sw + x)];
            row[x] = qRgba(p.r, p.g, p.b, p.a);
        }
    }
    return image;
}

// Only the first target counts: a later call, or a null one, changes nothing. Strips made here
// stay hidden until a later event of the target brings them up.
void cShadow::Shadow(QWidget *target) {
    if (target_ || target == nullptr)
        return;
    target_ = target;
    // Seen before the window's own handling, and always passed on.
    target->installEventFilter(this);
    if (supported_)
        createStrips();
    watch_.setInterval(1000);
    connect(&watch_, &QTimer::timeout, this, [this] { recheck(false); });
    watch_.start();
}

void cShadow::recheck(bool redraw) {
    const bool was = supported_;
    detectCapabilities();
    if (was && !supported_) {
        destroyStrips();
    } else if (supported_ && (redraw || !was || !right_)) {
        // Made again if they were gone, and redrawn either way.
        if (!right_)
            createStrips();
        // No real side is -1, so follow() finds both sides changed and draws both strips.
        lastWidth_ = lastHeight_ = -1;
        if (target_->isVisible()) {
            follow();
            // Forced, because shown_ may already be true and setShown() would otherwise return
            // early.
            setShown(true, true);
        }
    }
}

void cShadow::createStrips() {
    right_ = std::make_unique<ShadowStrip>(target_);
    bottom_ = std::make_unique<ShadowStrip>(target_);
    right_->setObjectName(QStringLiteral("shadowRight"));
    bottom_->setObjectName(QStringLiteral("shadowBottom"));
    // New strips start without a name, so the stored one is given to them again.
    setAccessibleName(accessibleName_);
    shown_ = false;
    lastWidth_ = lastHeight_ = -1;
}

void cShadow::destroyStrips() {
    right_.reset();
    bottom_.reset();
    shown_ = false;
}

void cShadow::drawRight() {
    const QRect rect = RightStripRect(last_, depth_);
    right_->setImage(StripImage(rect.width(), rect.height(), true, color_, luna_));
    // Window opacity runs from 0 to 1, so 255 is fully opaque and the default 140 gives about
    // 0.55. It works on top of the alpha already in the image.
    right_->setWindowOpacity(transparency_ / 255.0);
    right_->place(rect);
    ++drawCount_;
}

void cShadow::drawBottom() {
    const QRect rect = BottomStripRect(last_, depth_);
    bottom_->setImage(StripImage(rect.width(), rect.height(), false, color_, luna_));
    bottom_->setWindowOpacity(transparency_ / 255.0);
    bottom_->place(rect);
    ++drawCount_;
}

void cShadow::redraw() {
    if (!supported_ || !target_ || !right_ || !target_->isVisible())
        return;
    drawRight();
    drawBottom();
}

// Needs both strips to exist; the callers see to that. Going from 800x600 to 900x600 redraws the
// bottom strip alone, and a plain move redraws neither.
void cShadow::follow() {
    last_ = target_->frameGeometry();
    // A strip's image depends on one side of the window only.
    if (last_.width() != lastWidth_) {
        lastWidth_ = last_.width();
        drawBottom();
    }
    if (last_.height() != lastHeight_) {
        lastHeight_ = last_.height();
        drawRight();
    }
    place();
}

void cShadow::place() {
    right_->place(RightStripRect(last_, depth_));
    bottom_->place(BottomStripRect(last_, depth_));
}

void cShadow::setShown(bool show, bool force) {
    if (!right_ || (show == shown_ && !force))
        return;
    right_->setVisible(show);
    bottom_->setVisible(show);
    shown_ = show;
}

bool cShadow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != target_)
        return false;
    // A re-check of the capability is heard even while there are no strips:
    // when it comes back they are made again.
    switch (event->type()) {
    case QEvent::ScreenChangeInternal:
    case QEvent::ThemeChange:
    case QEvent::StyleChange:
        recheck(true);
        return false;
    default:
        break;
    }
    if (!right_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // A hidden window also gets moves and resizes; without this test the strips would appear
        // beside nothing.
        if (!target_->isVisible())
            break;
        // Comes before setShown(), so that the strips already have their image and place when they
        // appear.
        follow();
        setShown(true);
        break;
    case QEvent::Hide:
        setShown(false);
        break;
    default:
        break;
    }
    return false; // never swallowed
}

} // namespace brolo::app
