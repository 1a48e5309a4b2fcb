// brolo: the desktop program. With a file name it cuts or joins that file and
// ends; without one it opens its window.

#include "box_presenter.h"
#include "desktop_host.h"
#include "file_association.h"
#include "instance_lock.h"
#include "settings_store.h"
#include "shell.h"

#include "messages.h"
#include "shadow_geometry.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Whether a window can be shown at all: a named platform (offscreen included)
// or a running X11 or Wayland display.
bool HaveDisplay() {
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv) {
    using namespace brolo::app;
    QtSettingsStore settings;
    FileInstanceLock lock;
    QtFolderPicker folders;
    ShellServices services;
    services.settings = &settings;
    services.lock = &lock;
    services.handoverName = FileInstanceLock::DefaultHandoverPath();
    services.folders = &folders;

    if (!HaveDisplay()) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments().mid(1);
        if (Shell::CommandText(arguments).isEmpty()) {
            std::fprintf(stderr, "%s\n", brolo::Text(brolo::Msg::NeedsDisplay, "ingles").c_str());
            return 1;
        }
        ConsoleBoxPresenter boxes;
        services.boxes = &boxes;
        return RunHeadless(services, arguments);
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QtBoxPresenter boxes;
    FreedesktopAssociation association;
    services.boxes = &boxes;
    services.association = &association;
    services.programPath = QCoreApplication::applicationFilePath();
    services.splashMilliseconds = brolo::window::CreditsMilliseconds(std::getenv(brolo::window::kCreditsVariable));
    return RunDesktop(services, QCoreApplication::arguments().mid(1));
}
