// The window under a real X server and window manager (run-with-wm.sh starts
// Xvfb and openbox): what only a framing, focus-taking window manager shows.

#include "box_presenter.h"
#include "desktop_host.h"
#include "main_form.h"
#include "scripted_ui.h"
#include "shadow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace brolo;
using namespace brolo::app;

namespace {

// Waits on the window manager and the compositor, other processes that a
// loaded machine may keep waiting for seconds: the condition is polled,
// bounded generously.
constexpr int kOutsideMs = 60000;

// Real boxes, each closed a moment after it is up, counted.
class ClosingBoxes : public BoxPresenter {
public:
    BoxAnswer show(QWidget *parent, const MessageBox &box) override {
        ++shown;
        QTimer::singleShot(300, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        return real.show(parent, box);
    }
    int shown = 0;
    QtBoxPresenter real;
};

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    ClosingBoxes boxes_;
    test::ScriptedFolders folders_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<MainForm> form_;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run under an X server");
    }
    void init() {
        host_ = std::make_unique<DesktopHost>(boxes_, folders_);
        form_ = std::make_unique<MainForm>(*host_);
        form_->StartUp("ingles", {});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kOutsideMs));
    }
    void cleanup() {
        form_.reset();
        host_.reset();
    }

    // 206 pixels from the top of the real frame to the bottom, the whole
    // window centred on the screen.
    void startUpHeightFollowsTheRealFrame() {
        QTRY_VERIFY_WITH_TIMEOUT(form_->frameGeometry().height() > form_->height(), kOutsideMs); // framed
        const int frame = form_->frameGeometry().height() - form_->height();
        QTRY_COMPARE_WITH_TIMEOUT(form_->height(), MainForm::StartUpClientHeight(frame), kOutsideMs);
        QCOMPARE(form_->frameGeometry().height(), MainForm::kStartUpOuterHeight);
        const QPoint centre = form_->screen()->availableGeometry().center();
        QTRY_VERIFY2_WITH_TIMEOUT((form_->frameGeometry().center() - centre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("frame centre (%1,%2), screen centre (%3,%4)")
                                    .arg(form_->frameGeometry().center().x())
                                    .arg(form_->frameGeometry().center().y())
                                    .arg(centre.x())
                                    .arg(centre.y())),
                                  kOutsideMs);
    }

    // Xvfb starts without a compositor: no strips (they would show as solid
    // black bars). One starts: they come; it stops: they go; and back again.
    void shadowFollowsTheCompositor() {
        if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
            QSKIP("needs xcompmgr (Debian package xcompmgr)");
        QVERIFY(form_->shadow->rightStrip() == nullptr);
        for (int round = 0; round < 2; ++round) {
            QProcess compositor;
            compositor.start(QStringLiteral("xcompmgr"), {});
            QVERIFY(compositor.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(form_->shadow->rightStrip() != nullptr && form_->shadow->rightStrip()->isVisible(),
                                     kOutsideMs);
            QTRY_COMPARE_WITH_TIMEOUT(form_->shadow->rightStrip()->geometry(),
                                      cShadow::RightStripRect(form_->frameGeometry(), 15), kOutsideMs);
            compositor.kill();
            QVERIFY(compositor.waitForFinished());
            QTRY_VERIFY_WITH_TIMEOUT(form_->shadow->rightStrip() == nullptr, kOutsideMs);
        }
    }

    // F1 from a focused child, through the window system, with a real box
    // that takes the focus while it is up: one box.
    void f1ShowsHelpOnce() {
        form_->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(form_->isActiveWindow(), kOutsideMs);
        form_->showPanel(form_->Fra_cortar);
        form_->txtSegSize->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(form_->txtSegSize->hasFocus(), kOutsideMs);
        for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            boxes_.shown = 0;
            QTest::keyClick(form_->windowHandle(), Qt::Key_F1, modifiers);
            QTest::qWait(1200); // long enough for a second box to come, were there one
            QCOMPARE(boxes_.shown, 1);
        }
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_manager_test.moc"
