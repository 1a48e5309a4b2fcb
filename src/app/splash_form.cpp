/*
 * Shows a frameless credits picture above other windows for a set time, then hides and passes on
 * the exit status it was given. The picture is painted once, in the constructor, and repaints only
 * copy it. The timer starts in the constructor too, so the time counts from creation, not from
 * show().
 */
#include "splash_form.h"

#include "main_form.h"
#include "product.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace brolo::app {

SplashForm::SplashForm(int exitCode, int intervalMilliseconds, const QString &name)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      picture_(CreditsPicture()), exitCode_(exitCode) {
    setFixedSize(260, 145);
    setWindowTitle(QString());
    setAccessibleName(name);
    // Centres the window: on a 1920x1080 screen at the origin, (959, 539) less (129, 72) puts the
    // corner at (830, 467). Without a screen the position is left alone.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Timer1.setSingleShot(true);
    Timer1.setInterval(intervalMilliseconds);
    connect(&Timer1, &QTimer::timeout, this, &SplashForm::Timer1_Timer);
    Timer1.start();
}

void SplashForm::Timer1_Timer() {
    Timer1.stop();
    hide();
    emit finished(exitCode_);
}

void SplashForm::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(1, 1, picture_);
    painter.setPen(Qt::black);
    // The outline reaches one pixel past the given size, hence the - 1 to keep it inside the
    // widget.
    painter.drawRect(0, 0, width() - 1, height() - 1); // the one-pixel border
}

QImage SplashForm::CreditsPicture() {
    // At the screen's device pixels, so the credits are as crisp as the window.
    const qreal ratio = qApp->devicePixelRatio();
    QImage image(QSize(260, 145) * ratio, QImage::Format_RGB888);
    // With a ratio of 2 the image has 520x290 pixels, yet the drawing below keeps its 260x145
    // coordinates.
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0, 64, 160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 260, 145), Picture(QStringLiteral("credits"), ratio));
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"), 20, QFont::Bold);
    // Replaces the 20 points given above, so the text keeps its size relative to the picture
    // whatever the screen's DPI.
    title.setPixelSize(30);
    painter.setFont(title);
    painter.drawText(QRect(96, 14, 160, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kProductName));
    QFont text(QStringLiteral("Arial"));
    text.setPixelSize(13);
    painter.setFont(text);
    painter.drawText(QRect(96, 56, 160, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("by ") + QString::fromUtf8(kMaker));
    text.setPixelSize(11);
    painter.setFont(text);
    painter.drawText(QRect(8, 118, 244, 18), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf8(kWebAddress));
    return image;
}

} // namespace brolo::app
