#include "drawing.h"

#include "surface.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace brolo::app {
namespace {

// The button-text colour stands for a surface's foreground: none of ours sets one.
QColor Foreground() { return QApplication::palette().color(QPalette::ButtonText); }

void Frame(Surface &target, QColor left, QColor top, QColor bottom, QColor right) {
    QImage &image = target.image();
    const int w = image.width() * kTwipsPerPixel;
    const int h = image.height() * kTwipsPerPixel;
    DrawLine(image, 0, 0, 0, h - 60, left);
    DrawLine(image, 0, 0, w - 60, 0, top);
    DrawLine(image, 0, h - 60, w - 60, h - 60, bottom);
    DrawLine(image, w - 60, 0, w - 60, h - 45, right);
}

} // namespace

void DrawLine(QImage &image, int x1, int y1, int x2, int y2, QColor colour) {
    int px = Px(x1), py = Px(y1);
    const int ex = Px(x2), ey = Px(y2);
    const int dx = ex > px ? 1 : (ex < px ? -1 : 0);
    const int dy = ey > py ? 1 : (ey < py ? -1 : 0);
    const QRgb rgb = colour.rgb();
    // Our frames are all horizontal or vertical lines.
    while (px != ex || py != ey) {
        if (image.rect().contains(px, py))
            image.setPixel(px, py, rgb);
        if (px != ex)
            px += dx;
        if (py != ey)
            py += dy;
    }
}

void FadeBox(QImage &image, QColor topColour, QColor bottomColour) {
    const float step = static_cast<float>(image.height()) / 64.0f;
    float r = static_cast<float>(topColour.red()), g = static_cast<float>(topColour.green()),
          b = static_cast<float>(topColour.blue());
    const float dr = static_cast<float>(topColour.red() - bottomColour.red()) / 64.0f;
    const float dg = static_cast<float>(topColour.green() - bottomColour.green()) / 64.0f;
    const float db = static_cast<float>(topColour.blue() - bottomColour.blue()) / 64.0f;
    float y = 0;
    int top = 0;
    int bottom = static_cast<int>(std::nearbyint(step));
    QPainter painter(&image);
    for (int band = 0; band < 64; ++band) {
        // Halves round to even, as the band colours are specified.
        const QColor colour(static_cast<int>(std::nearbyint(r)), static_cast<int>(std::nearbyint(g)),
                            static_cast<int>(std::nearbyint(b)));
        if (bottom > top)
            painter.fillRect(QRect(0, top, image.width(), bottom - top), colour);
        r -= dr;
        g -= dg;
        b -= db;
        y += step;
        top = static_cast<int>(std::nearbyint(y));
        bottom = static_cast<int>(std::nearbyint(y + step));
    }
}

void FadeBox(Surface &target, QColor topColour, QColor bottomColour) {
    FadeBox(target.image(), topColour, bottomColour);
    target.update();
}

void dibuja(Surface &target, QColor cornerColour1, QColor cornerColour2) {
    QImage &image = target.image();
    const int w = image.width() * kTwipsPerPixel;
    const int h = image.height() * kTwipsPerPixel;
    Frame(target, Qt::white, Foreground(), Qt::black, Qt::black);
    DrawLine(image, 75, h - 45, w - 30, h - 45, kShadow1);
    DrawLine(image, 75, h - 30, w - 30, h - 30, kShadow2);
    DrawLine(image, 75, h - 15, w - 15, h - 15, kShadow3);
    DrawLine(image, w - 45, 75, w - 45, h - 45, kShadow1);
    DrawLine(image, w - 30, 75, w - 30, h - 15, kShadow2);
    DrawLine(image, w - 15, 75, w - 15, h, kShadow3);
    DrawLine(image, 60, h - 45, -100, h - 45, cornerColour2);
    DrawLine(image, 60, h - 30, -100, h - 30, cornerColour2);
    DrawLine(image, 60, h - 15, -100, h - 15, cornerColour2);
    DrawLine(image, w - 45, 0, w - 45, 75, cornerColour1);
    DrawLine(image, w - 30, 0, w - 30, 75, cornerColour1);
    DrawLine(image, w - 15, 0, w - 15, 80, cornerColour1);
    target.update();
}

void push_ini(Surface &target) {
    Frame(target, kFlashBlue, kFlashBlue, kFlashBlue, kFlashBlue);
    target.repaintNow();
    WaitMilliseconds(200);
}

void push_Fin(Surface &target) {
    Frame(target, Qt::white, Qt::black, Qt::black, Qt::black);
    target.update();
}

void pushbutton(Surface &target) {
    Frame(target, kFlashBlue, kFlashBlue, kFlashBlue, kFlashBlue);
    target.repaintNow();
    WaitMilliseconds(170);
    Frame(target, Qt::white, kFlashBlue, Qt::black, Qt::black);
    target.update();
}

void DrawProgress(std::int16_t &percent, Surface &strip) {
    if (percent > 100)
        percent = 100;
    strip.clear();
    QImage &image = strip.image();
    const int w = image.width();
    const int h = image.height();
    if (percent > 0 && h > 0) {
        // 256 rows of a 100 by 256 coordinate system, mapped onto the strip's pixels;
        // each pixel row shows the last of the rows that fall on it.
        const int filled = std::min(w - 1, static_cast<int>(std::lround(percent * w / 100.0)));
        for (int y = 0; y < h; ++y) {
            const int last = std::min(255, ((y + 1) * 256 - 1) / h);
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(row, row + filled + 1, qRgb(255, 255 - last, 0));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(percent < 5 ? Qt::white : Qt::black);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.drawText(QPoint(3 * w / 100, h / 256 + metrics.ascent()), QString::number(percent) + u'%');
    painter.end();
    strip.repaintNow();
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
        QTimer::singleShot(std::clamp(static_cast<int>(start + milliseconds - now), 1, 10), &loop, &QEventLoop::quit);
        loop.exec();
        if (clock() < start)
            start -= 86400000.0; // midnight has passed
    }
}

} // namespace brolo::app
