/*
 * Routes a run's boxes, progress, wait pointer and folder question to the presenter, painter and
 * picker it was given. The presenter and picker are held by reference, so both must outlive the
 * host. The window and the two callbacks may be unset: options then come from the host's own
 * array, and progress is merely clamped.
 */
#include "desktop_host.h"

#include "accessibility.h"
#include "qt_translations.h"

#include "box_presenter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace brolo::app {

QString QtFolderPicker::browse(QWidget *owner, const QString &title, const QString &startIn) {
    // At the source's folder; the file system's root, from which every
    // mounted file system is reachable, stays a step away.
    const QString start = startIn.isEmpty() || !QFileInfo(startIn).isDir() ? QStringLiteral("/") : startIn;
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    ReturnActivation(owner);
    return chosen;
}

DesktopHost::DesktopHost(BoxPresenter &boxes, FolderPicker &folders) : boxes_(boxes), folders_(folders) {}

DesktopHost::~DesktopHost() { setBusyPointer(false); }

void DesktopHost::setLanguage(const std::string &languageId) {
    language = languageId;
    UseQtTranslations(languageId);
}

bool DesktopHost::option(Option which) const {
    // While optionSource is set, values stored through setOption are ignored.
    return optionSource ? optionSource(which) : options_[static_cast<int>(which)];
}

BoxAnswer DesktopHost::presentBox(const MessageBox &box) {
    // A window already hidden stays hidden afterwards.
    const bool hide = box.hideWindow && window != nullptr && window->isVisible();
    if (hide)
        window->hide();
    const BoxAnswer answer = boxes_.show(hide ? nullptr : window, box);
    if (hide) {
        window->show();
        // Paints at once; show() alone leaves that to the event loop.
        window->repaint();
    }
    return answer;
}

void DesktopHost::drawProgress(std::int16_t &percent, ProgressStrip strip) {
    if (progressPainter)
        progressPainter(percent, strip);
    else if (percent > 100)
        percent = 100;
}

void DesktopHost::processPendingEvents() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void DesktopHost::setBusyPointer(bool busy) {
    // Qt stacks override cursors, so a repeated call must not push or pop twice. Without a
    // QApplication busy_ stays unchanged, and isWorking() with it.
    if (busy == busy_ || qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::string DesktopHost::browseFolder(const std::string &title, const std::string &startIn) {
    return folders_.browse(window, QString::fromStdString(title), QString::fromStdString(startIn)).toStdString();
}

} // namespace brolo::app
