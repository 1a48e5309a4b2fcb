#include "window_host.h"

#include "file_helpers.h"
#include "messages.h"

#include <cmath>

namespace brolo::window {

SplitResult WindowHost::cut(const std::string &source, std::int64_t partSize, const std::string &folder) {
    strip_ = ProgressStrip::picProgress;
    lastPercent_ = -1;
    SplitResult result = SplitFiles({source, partSize, folder, option(Option::chkCrc)}, *this);
    if (result.error == RunError::Cancelled)
        clearCancelFlag();
    return result;
}

JoinResult WindowHost::join(const std::string &firstPart) {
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

std::string_view OptionControl(Option which) {
    switch (which) {
    case Option::chkCrc:
        return "chkCrc";
    case Option::CheckDest:
        return "CheckDest";
    case Option::CheckMacLeo:
        return "CheckMacLeo";
    case Option::chkDelete1:
        return "chkDelete(1)";
    }
    return {};
}

std::string_view StripControl(ProgressStrip strip) {
    return strip == ProgressStrip::picProgress ? "picProgress" : "barra";
}

BoxAnswer WindowHost::SafeAnswer(const MessageBox &box) {
    if (box.buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    switch (box.message) {
    case Msg::JoinNextPartNotFound: // Yes gives up waiting for a medium nobody can insert
    case Msg::FolderNotWritable:    // Yes gives up choosing
        return BoxAnswer::Yes;
    default: // above all: never overwrite a file unasked
        return BoxAnswer::No;
    }
}

BoxAnswer WindowHost::showBox(const MessageBox &box) {
    if (closing_)
        return SafeAnswer(box);
    return presentBox(box);
}

void WindowHost::progress(std::int64_t done, std::int64_t total) {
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

std::string WindowHost::chooseTargetFolder() {
    for (;;) {
        const std::string path = browseFolder(kFolderChooserTitle);
        if (path.empty())
            return "";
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

bool WindowHost::confirmReplace(const std::string &target) {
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

WaitAnswer WindowHost::partMissing(int, const std::string &path, int attempt) {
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

} // namespace brolo::window
