// Starts the main window as an interactive start does and saves a picture of
// it, of one of its panels, or of a message box: the README's pictures come
// from here (see window-picture.sh).

#include "box_presenter.h"
#include "desktop_host.h"
#include "main_form.h"
#include "messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shot OUTPUT.png [LanguageId] [window|cut|destination|join|box]\n");
        return 2;
    }
    using namespace brolo::app;
    const QString output = QString::fromLocal8Bit(argv[1]);
    const std::string language = argc > 2 ? argv[2] : "ingles";
    const std::string view = argc > 3 ? argv[3] : "window";
    QtBoxPresenter boxes;
    QtFolderPicker folders;
    DesktopHost host(boxes, folders);
    MainForm form(host);
    form.StartUp(language, {});
    QMessageBox box;
    QWidget *shot = &form;
    if (view == "cut") {
        form.ocultaCajas();
        form.showPanel(form.Fra_cortar);
    } else if (view == "join") {
        form.ocultaCajas();
        form.showPanel(form.Fra_pegar);
    } else if (view == "destination") {
        // As it stands once a folder was chosen.
        form.ocultaCajas();
        form.showPanel(form.Fra_destino);
        for (const char *name : {"des_sel", "des_nue", "cmdHecho"})
            form.findChild<QWidget *>(QString::fromLatin1(name))->setVisible(true);
    } else if (view == "box") {
        MessageBox question;
        question.buttons = BoxButtons::YesNo;
        question.icon = BoxIcon::Question;
        question.title = brolo::kTitleOneBlank;
        question.text = brolo::Text(brolo::Msg::DestinationCancelQuestion, language);
        QtBoxPresenter::Prepare(box, question);
        shot = &box;
    } else if (view != "window") {
        std::fprintf(stderr, "window_shot: unknown view '%s'\n", view.c_str());
        return 2;
    }
    form.show();
    if (shot == &box)
        box.show();
    int status = 1;
    // Past the 300 ms after which the frames are painted.
    QTimer::singleShot(800, [&] {
        status = shot->grab().save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
