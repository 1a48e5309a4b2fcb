#include "desktop_host.h"

#include "box_presenter.h"
#include "file_helpers.h"
#include "messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace brolo::app {

QString QtFolderPicker::browse(QWidget *owner, const QString &title) {
    // The file system's root: every mounted file system is reachable from there.
    return QFileDialog::getExistingDirectory(owner, title, QStringLiteral("/"), QFileDialog::ShowDirsOnly);
}

DesktopHost::DesktopHost(BoxPresenter &boxes, FolderPicker &folders) : boxes_(boxes), folders_(folders) {
    language.clear(); // "" until start-up sets it
    setOption(Option::chkCrc, true);
    setOption(Option::CheckDest, true);
    setOption(Option::CheckMacLeo, false);
    setOption(Option::chkDelete1, false);
}

DesktopHost::~DesktopHost() { setBusyPointer(false); }

BoxAnswer DesktopHost::showBox(const MessageBox &box) {
    const bool hide = box.hideWindow && window != nullptr && window->isVisible();
    if (hide)
        window->hide();
    const BoxAnswer answer = boxes_.show(hide ? nullptr : window, box);
    if (hide) {
        window->show();
        window->repaint();
    }
    return answer;
}

bool DesktopHost::option(Option which) const {
    return optionSource ? optionSource(which) : BasicHost::option(which);
}

void DesktopHost::drawProgress(std::int16_t &percent, ProgressStrip strip) {
    if (progressPainter)
        progressPainter(percent, strip);
    else
        BasicHost::drawProgress(percent, strip);
}

void DesktopHost::processPendingEvents() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void DesktopHost::setBusyPointer(bool busy) {
    if (busy == busy_ || qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::string DesktopHost::chooseTargetFolder() { return ChooseTargetFolder(*this, folders_, window); }

std::string ChooseTargetFolder(Host &host, FolderPicker &folders, QWidget *owner) {
    for (;;) {
        const QString folder = folders.browse(owner, QString::fromUtf8(kFolderChooserTitle));
        if (folder.isEmpty())
            return "";
        const std::string path = folder.toStdString();
        if (FolderIsWritable(path))
            return path;
        MessageBox box;
        box.buttons = BoxButtons::YesNo;
        box.icon = BoxIcon::Question;
        box.title = kTitleMain;
        box.text = Text(Msg::FolderNotWritable, host.languageId());
        box.defaultAnswer = BoxAnswer::Yes;
        box.message = Msg::FolderNotWritable;
        box.subject = path;
        if (host.showBox(box) == BoxAnswer::Yes)
            return "";
    }
}

} // namespace brolo::app
