#pragma once
// The credits window shown when the program ends: four seconds, then the end.

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace brolo::app {

class SplashForm : public QWidget {
    Q_OBJECT
public:
    // `name`: what a screen reader calls it (the picture's words).
    explicit SplashForm(int exitCode, int intervalMilliseconds = 4000, const QString &name = {});

    // The 260 by 145 credits picture.
    static QImage CreditsPicture();

signals:
    // The program ends with this status.
    void finished(int exitCode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Timer1_Timer();

    QTimer Timer1;
    QImage picture_;
    int exitCode_;
};

} // namespace brolo::app
