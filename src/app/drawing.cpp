/*
 * Paints frames, fades and progress by wrapping a surface in a canvas for the portable routines,
 * then has the surface show the result. Where a pause or more of a run follows, repaintNow() is
 * called; elsewhere update() leaves the painting to the event loop. The pauses run that loop, so
 * other handlers can run before a flash returns.
 */
#include "drawing.h"

#include "accessibility.h"
#include "surface.h"

#include <QAccessible>

#include <QApplication>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace brolo::app {
namespace {

// The button-text colour stands for a surface's foreground: none of ours sets one.
QColor Foreground() { return QApplication::palette().color(QPalette::ButtonText); }

} // namespace

void FadeBox(Surface &target, QColor topColour, QColor bottomColour) {
    SurfaceCanvas canvas(target);
    window::Fade(canvas, Colour(topColour), Colour(bottomColour));
    target.update();
}

void dibuja(Surface &target, QColor cornerColour1, QColor cornerColour2) {
    SurfaceCanvas canvas(target);
    window::RaisedFrame(canvas, Colour(cornerColour1), Colour(cornerColour2), Colour(Foreground()));
    target.update();
}

void push_ini(Surface &target) {
    SurfaceCanvas canvas(target);
    window::PressedFrame(canvas);
    target.repaintNow();
    WaitMilliseconds(200);
}

void push_Fin(Surface &target) {
    SurfaceCanvas canvas(target);
    window::NormalFrame(canvas);
    target.update();
}

void pushbutton(Surface &target) {
    {
        SurfaceCanvas canvas(target);
        window::PressedFrame(canvas);
    }
    target.repaintNow();
    // Events are handled during this pause, and target is used again after it, so none of them may
    // destroy the surface.
    WaitMilliseconds(170);
    SurfaceCanvas canvas(target);
    window::ClickedFrame(canvas);
    target.update();
}

void DrawProgress(std::int16_t &percent, Surface &strip) {
    SurfaceCanvas canvas(strip);
    window::Progress(canvas, percent, Colour(strip.background()));
    strip.repaintNow();
    if (strip.property(kProgressValue).toInt() != percent) {
        // Stored before the event is sent, because the strip's accessible interface reads its
        // value from this property.
        strip.setProperty(kProgressValue, percent);
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent change(&strip, static_cast<int>(percent));
            QAccessible::updateAccessibility(&change);
        }
    }
}

double MillisecondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay(); }

void WaitMilliseconds(double milliseconds, const DayClock &clock) {
    double start = clock();
    for (;;) {
        const double now = clock();
        if (now >= start + milliseconds)
            return;
        // Sleep in the event loop instead of spinning: the window stays as responsive.
        QEventLoop loop;
        // Slices of 1 to 10 ms: a remainder of 0.4 truncates to 0 and becomes 1, and 170 becomes
        // 10, so the clock is reread often.
        QTimer::singleShot(std::clamp(static_cast<int>(start + milliseconds - now), 1, 10), &loop, &QEventLoop::quit);
        loop.exec();
        // With start 86399900 and a wait of 200, a reading of 50 moves start to -100, and the wait
        // ends at 100.
        if (clock() < start)
            start -= 86400000.0; // midnight has passed
    }
}

} // namespace brolo::app
