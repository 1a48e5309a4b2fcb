// Runs one cut or join through the main window, on the offscreen platform,
// with the picker and the boxes answered the way the tests answer them, and
// prints the seconds the window's operation took.
//   window_run cut SOURCE MEGABYTES     (parts beside the source, CRC stored)
//   window_run join FIRST.0 [--crc]     (beside the parts)

#include "box_presenter.h"
#include "desktop_host.h"
#include "file_dialog.h"
#include "main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>

#include <cstdio>
#include <cstring>

namespace {

class SilentBoxes : public brolo::app::BoxPresenter {
public:
    brolo::app::BoxAnswer show(QWidget *, const brolo::app::MessageBox &box) override {
        if (box.icon == brolo::app::BoxIcon::Stop)
            failed = true;
        return brolo::app::ConsoleBoxPresenter::SafeAnswer(box);
    }
    bool failed = false;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "cut") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: window_run cut SOURCE MEGABYTES | join FIRST.0 [--crc]\n");
        return 2;
    }
    SilentBoxes boxes;
    brolo::app::QtFolderPicker folders;
    brolo::app::ScriptedFileDialogBackend files;
    brolo::app::FileDialog::backend = &files;
    brolo::app::DesktopHost host(boxes, folders);
    brolo::app::MainForm form(host);
    form.StartUp("ingles", {});
    form.show();
    files.answers = {QString::fromLocal8Bit(argv[2])};
    QElapsedTimer drawing;
    qint64 drawingNs = 0;
    int draws = 0;
    const auto paint = host.progressPainter;
    host.progressPainter = [&](std::int16_t &percent, brolo::app::ProgressStrip strip) {
        drawing.start();
        paint(percent, strip);
        drawingNs += drawing.nsecsElapsed();
        ++draws;
    };
    QElapsedTimer timer;
    if (std::strcmp(argv[1], "cut") == 0) {
        form.commands().cmd_cortar_Click();
        form.txtSegSize->setText(QString::fromLocal8Bit(argv[3]));
        form.commands().destinationFolder = QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath().toStdString();
        timer.start();
        form.commands().cortar_archivo();
    } else {
        form.commands().cmd_pegar_Click();
        form.CheckMacLeo->setChecked(argc > 3 && std::strcmp(argv[3], "--crc") == 0);
        timer.start();
        form.commands().runJoin();
    }
    std::printf("%.6f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    if (qEnvironmentVariableIsSet("BROLO_BENCH_DETAIL"))
        std::fprintf(stderr, "progress: %d draws, %.3f s\n", draws, static_cast<double>(drawingNs) / 1e9);
    return boxes.failed ? 1 : 0;
}
