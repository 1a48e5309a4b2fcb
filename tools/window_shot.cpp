// Starts the main window as an interactive start does and saves a picture of
// it: the README's picture comes from here (see window-picture.sh).

#include "box_presenter.h"
#include "desktop_host.h"
#include "main_form.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shot OUTPUT.png [LanguageId]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const std::string language = argc > 2 ? argv[2] : "ingles";
    brolo::app::QtBoxPresenter boxes;
    brolo::app::QtFolderPicker folders;
    brolo::app::DesktopHost host(boxes, folders);
    brolo::app::MainForm form(host);
    form.StartUp(language, {});
    form.show();
    int status = 1;
    // Past the 300 ms after which the frames are painted.
    QTimer::singleShot(800, [&] {
        status = form.grab().save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
