#include "desktop_host.h"

#include "qt_translations.h"

#include "box_presenter.h"
#include "file_helpers.h"
#include "messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include <cmath>

namespace brolo::app {

QString QtFolderPicker::browse(QWidget *owner, const QString &title) {
    // The file system's root: every mounted file system is reachable from there.
    return QFileDialog::getExistingDirectory(owner, title, QStringLiteral("/"), QFileDialog::ShowDirsOnly);
}

DesktopHost::DesktopHost(BoxPresenter &boxes, FolderPicker &folders) : boxes_(boxes), folders_(folders) {}

DesktopHost::~DesktopHost() { setBusyPointer(false); }

SplitResult DesktopHost::cut(const std::string &source, std::int64_t partSize, const std::string &folder) {
    strip_ = ProgressStrip::picProgress;
    lastPercent_ = -1;
    SplitResult result = SplitFiles({source, partSize, folder, option(Option::chkCrc)}, *this);
    if (result.error == RunError::Cancelled)
        clearCancelFlag();
    return result;
}

JoinResult DesktopHost::join(const std::string &firstPart) {
    strip_ = ProgressStrip::barra;
    lastPercent_ = -1;
    JoinResult result = JoinSet({firstPart}, *this);
    if (result.error == RunError::Cancelled || result.error == RunError::GaveUpWaiting)
        clearCancelFlag();
    if (result.noCrcStored) {
        MessageBox box;
        box.icon = BoxIcon::Stop;
        box.title = Text(Msg::JoinNoCrcTitle, language);
        box.text = Text(Msg::JoinNoCrc, language);
        box.hideWindow = true;
        box.message = Msg::JoinNoCrc;
        showBox(box);
    }
    if (result.error == RunError::NoPartsFound) {
        MessageBox box;
        box.icon = BoxIcon::Warning;
        box.title = kTitleBare;
        box.text = Text(Msg::JoinNoPartsFound, language);
        box.message = Msg::JoinNoPartsFound;
        showBox(box);
    }
    return result;
}

void DesktopHost::setLanguage(const std::string &languageId) {
    language = languageId;
    UseQtTranslations(languageId);
}

bool DesktopHost::option(Option which) const {
    return optionSource ? optionSource(which) : options_[static_cast<int>(which)];
}

BoxAnswer DesktopHost::showBox(const MessageBox &box) {
    if (closing_)
        return ConsoleBoxPresenter::SafeAnswer(box);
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

void DesktopHost::drawProgress(std::int16_t &percent, ProgressStrip strip) {
    if (progressPainter)
        progressPainter(percent, strip);
    else if (percent > 100)
        percent = 100;
}

void DesktopHost::progress(std::int64_t done, std::int64_t total) {
    std::int16_t percent = 0;
    if (done > 0 && total > 0) {
        // The join's strip has always been computed in floating point, the cut's in whole numbers.
        const double share = strip_ == ProgressStrip::barra
                                 ? std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0)
                                 : static_cast<double>(done * 100 / total);
        percent = static_cast<std::int16_t>(share > 100.0 ? 100.0 : share);
    }
    // Back at nothing done, the strip is drawn empty whatever it showed;
    // otherwise only a new percentage is drawn.
    if (done == 0 || percent != lastPercent_) {
        lastPercent_ = percent;
        drawProgress(percent, strip_);
    }
    if (done > 0)
        processPendingEvents();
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

std::string DesktopHost::chooseTargetFolder() {
    for (;;) {
        const QString folder = folders_.browse(window, QString::fromUtf8(kFolderChooserTitle));
        if (folder.isEmpty())
            return "";
        const std::string path = folder.toStdString();
        if (FolderIsWritable(path))
            return path;
        MessageBox box;
        box.buttons = BoxButtons::YesNo;
        box.icon = BoxIcon::Question;
        box.title = kTitleMain;
        box.text = Text(Msg::FolderNotWritable, language);
        box.defaultAnswer = BoxAnswer::Yes;
        box.message = Msg::FolderNotWritable;
        box.subject = path;
        if (showBox(box) == BoxAnswer::Yes)
            return "";
    }
}

bool DesktopHost::confirmReplace(const std::string &target) {
    MessageBox box;
    box.buttons = BoxButtons::YesNo;
    box.icon = BoxIcon::Question;
    box.title = Text(Msg::JoinOverwriteTitle, language);
    box.text = Text(Msg::JoinOverwriteQuestion, language, {{'X', FileNameOfPath(target)}});
    box.defaultAnswer = BoxAnswer::Yes;
    box.hideWindow = true;
    box.subject = target;
    box.message = Msg::JoinOverwriteQuestion;
    return showBox(box) == BoxAnswer::Yes;
}

WaitAnswer DesktopHost::partMissing(int, const std::string &path, int attempt) {
    // Two notices to insert the next medium, then the question whether to
    // give up; a No starts the cycle again.
    MessageBox box;
    box.title = kTitleMain;
    box.subject = path;
    if (attempt % 3 != 0) {
        box.icon = BoxIcon::Information;
        box.text = Text(Msg::JoinInsertNextPart, language);
        box.message = Msg::JoinInsertNextPart;
        showBox(box);
        return WaitAnswer::Retry;
    }
    box.buttons = BoxButtons::YesNo;
    box.icon = BoxIcon::Question;
    box.text = Text(Msg::JoinNextPartNotFound, language);
    box.defaultAnswer = BoxAnswer::Yes;
    box.message = Msg::JoinNextPartNotFound;
    return showBox(box) == BoxAnswer::Yes ? WaitAnswer::GiveUp : WaitAnswer::Retry;
}

} // namespace brolo::app
