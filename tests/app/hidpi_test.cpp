// The window on a HiDPI screen (run with QT_SCALE_FACTOR 2 and 1.5): the
// layout keeps its logical size, and every painted surface and picture is
// drawn at device pixels, not a 1x image scaled up.

#include "box_presenter.h"
#include "desktop_host.h"
#include "file_dialog.h"
#include "main_form.h"
#include "scripted_ui.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <memory>

using namespace brolo;
using namespace brolo::app;

class HiDpiTest : public QObject {
    Q_OBJECT

    test::ScriptedBoxes boxes_;
    test::ScriptedFolders folders_;
    ScriptedFileDialogBackend files_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<MainForm> form_;

    static int Device(int logical, qreal ratio) { return static_cast<int>(std::lround(logical * ratio)); }

private slots:
    void initTestCase() {
        QVERIFY2(qApp->devicePixelRatio() > 1.2, "run with QT_SCALE_FACTOR above 1");
        FileDialog::backend = &files_;
        host_ = std::make_unique<DesktopHost>(boxes_, folders_);
        form_ = std::make_unique<MainForm>(*host_);
        form_->StartUp("ingles", {});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->Timer_pinta_Timer();
    }
    void cleanupTestCase() {
        form_.reset();
        host_.reset();
    }

    void layoutKeepsItsLogicalSize() {
        QCOMPARE(form_->width(), MainForm::kClientWidth);
        QCOMPARE(form_->caja1->geometry(), TwipRect(3300, 1170, 1365, 795));
    }

    void surfacesHoldDevicePixels() {
        const qreal ratio = form_->devicePixelRatioF();
        for (Surface *surface : {static_cast<Surface *>(form_.get()), form_->caja1, form_->PIC_PIC, form_->barra}) {
            const QImage &image = surface->image();
            QCOMPARE(image.devicePixelRatio(), ratio);
            QCOMPARE(image.width(), Device(surface->width(), ratio));
            QCOMPARE(image.height(), Device(surface->height(), ratio));
        }
    }

    // The cut box's frame: its top edge and left highlight are round(scale)
    // device pixels of one colour each, and the inside right after them
    // is the box's own colour: nothing blurred in between.
    void framesAreCrisp() {
        const QImage image = form_->caja1->grab().toImage();
        const qreal ratio = form_->devicePixelRatioF();
        QCOMPARE(image.width(), Device(form_->caja1->width(), ratio));
        const int thick = static_cast<int>(std::lround(ratio));
        const QColor foreground = QApplication::palette().color(QPalette::ButtonText);
        const int midX = image.width() / 2, midY = image.height() / 2;
        for (int d = 0; d < thick; ++d) {
            QCOMPARE(QColor(image.pixel(midX, d)), foreground);
            QCOMPARE(QColor(image.pixel(d, midY)), QColor(Qt::white));
        }
        QCOMPARE(QColor(image.pixel(midX, thick + 1)), form_->caja1->background());
        QCOMPARE(QColor(image.pixel(thick + 1, midY)), form_->caja1->background());
    }

    void picturesAtDevicePixels() {
        const qreal ratio = form_->devicePixelRatioF();
        for (const char *name : {"Image1", "ImgCortar", "ImgPegar"}) {
            const QPixmap picture = form_->findChild<QLabel *>(QString::fromLatin1(name))->pixmap();
            QVERIFY2(picture.devicePixelRatio() == ratio, name);
        }
        const QPixmap logo = form_->Image1->pixmap();
        QCOMPARE(logo.width(), Device(114, ratio));
        QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(114, 122));
    }

    void progressFigureStaysOnTheStrip() {
        std::int16_t percent = 42;
        form_->DrawProgress(percent, form_->barra);
        const QImage &image = form_->barra->image();
        // The fill reaches 42 % of the device width, and the bottom row is red.
        const int filled = static_cast<int>(std::lround(42 * image.width() / 100.0));
        QCOMPARE(QColor(image.pixel(filled, image.height() - 1)), QColor(255, 0, 0));
        QVERIFY(QColor(image.pixel(filled + 2, image.height() - 1)) != QColor(255, 0, 0));
    }
};

QTEST_MAIN(HiDpiTest)
#include "hidpi_test.moc"
