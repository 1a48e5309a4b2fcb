#include "window_host.h"

#include "control_names.h"
#include "file_helpers.h"
#include "messages.h"
#include "part_format.h"
#include "recovery.h"
#include "rescue.h"
#include "text_tools.h"

#include <algorithm>
#include <cmath>

namespace brolo::window {

SplitResult WindowHost::cut(const std::string &source, std::int64_t partSize, const std::string &folder) {
    strip_ = ProgressStrip::picProgress;
    lastPercent_ = -1;
    int recovery = 0;
    if ((commandLineJob ? recoveryKept : option(Option::chkRecovery)) && partSize > 0) {
        // One recovery piece for every ten parts, at least one: any that
        // many lost or damaged parts of a group come back.
        const auto length = StatusOfName(source).size;
        if (length > partSize && !TooManyPartsFor(length, partSize))
            recovery = RecoveryPiecesFor(static_cast<int>(PartCountFor(length, partSize)));
    }
    SplitResult result = SplitFiles({source, partSize, folder, option(Option::chkCrc), recovery}, *this);
    if (result.error == RunError::Cancelled)
        clearCancelFlag();
    return result;
}

int RecoveryPiecesFor(int parts) { return std::clamp((parts + 5) / 10, 1, kMaxRecovery); }

namespace {

// A question a run asks, Yes its default.
MessageBox Question(Msg message, std::string text, std::string subject) {
    MessageBox box;
    box.buttons = BoxButtons::YesNo;
    box.icon = BoxIcon::Question;
    box.title = kTitleMain;
    box.text = std::move(text);
    box.defaultAnswer = BoxAnswer::Yes;
    box.subject = std::move(subject);
    box.message = message;
    return box;
}

// "f.bin.3, f.bin.5": the parts a box is about, by their names.
std::string PartNames(const std::string &firstPart, const std::vector<int> &parts) {
    const std::string base = BaseOfFirstPart(firstPart);
    std::string names;
    for (const int n : parts)
        names += (names.empty() ? "" : ", ") + FileNameOfPath(PartPath(base, n));
    return names;
}

} // namespace

WindowHost::Rescue WindowHost::offerRescue(const std::string &firstPart, JoinOutcome &outcome) {
    const RescueOutlook outlook = JudgeRescue(*this, firstPart);
    if (outlook.run.error == RunError::Cancelled) {
        outcome.fail(RunError::Cancelled);
        return Rescue::Failed;
    }
    // Only the set's own recovery files are offered: another cut's would
    // rebuild parts that are not this set's.
    if (!outlook.run.good() || !outlook.proven || outlook.affected.empty())
        return Rescue::NotDone;
    const std::string names = PartNames(firstPart, outlook.affected);
    if (!outlook.canRebuild) {
        outcome.rescueNote = Text(Msg::JoinRescueBeyond, language,
                                  {{'X', names},
                                   {'U', std::to_string(outlook.usable)},
                                   {'L', std::to_string(outlook.worstLost)}});
        return Rescue::NotDone;
    }
    if (!outlook.folderWritable) {
        outcome.rescueNote = Text(Msg::JoinRescueReadOnly, language, {{'X', names}});
        return Rescue::NotDone;
    }
    if (showBox(Question(Msg::JoinRescueQuestion, Text(Msg::JoinRescueQuestion, language, {{'X', names}}),
                         firstPart)) != BoxAnswer::Yes)
        return Rescue::NotDone;
    SetHealth health;
    const bool whole = RescueSet(*this, firstPart, health);
    for (std::size_t n = 0; n < health.parts.size(); ++n)
        if (health.parts[n] == PartState::Rebuilt)
            outcome.rebuilt.push_back(FileNameOfPath(health.partPaths[n]));
    if (whole)
        return Rescue::Rebuilt;
    if (!health.run.good()) {
        static_cast<RunResult &>(outcome) = health.run;
    } else {
        outcome.fail(RunError::PartMissing, firstPart);
        outcome.rescueNote = Text(Msg::JoinRescueFailed, language);
    }
    return Rescue::Failed;
}

JoinOutcome WindowHost::join(const std::string &firstPart) {
    joinFolder_ = FolderOfPath(firstPart);
    strip_ = ProgressStrip::barra;
    lastPercent_ = -1;
    JoinOutcome result;
    JoinRequest request{firstPart};
    // Whatever the check box says: data that fails the CRC it was cut with
    // never takes the file's name, and parts go only after it matched.
    request.alwaysCheckStoredCrc = true;
    // A set short of parts is judged first: the offer to rebuild comes
    // before the wait for another medium.
    const bool lacking = SetLacksParts(firstPart);
    if (lacking && offerRescue(firstPart, result) == Rescue::Failed) {
        if (result.error == RunError::Cancelled)
            clearCancelFlag();
        return result;
    }
    const auto joinOnce = [&] { static_cast<JoinResult &>(result) = JoinSet(request, *this); };
    joinOnce();
    // Damage only the copy could find: judged, offered, and joined again once rebuilt.
    if (!lacking && result.error == RunError::CrcMismatch && offerRescue(firstPart, result) == Rescue::Rebuilt)
        joinOnce();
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

bool WindowHost::continueFrom(const std::string &partial, std::int64_t kept) {
    return showBox(Question(Msg::JoinContinueQuestion,
                            Text(Msg::JoinContinueQuestion, language, {{'X', partial}, {'N', ponComa(kept)}}),
                            partial)) == BoxAnswer::Yes;
}

std::string_view OptionControl(Option which) {
    switch (which) {
    case Option::chkCrc:
        return controls::chkCrc;
    case Option::chkRecovery:
        return controls::chkRecovery;
    case Option::CheckDest:
        return controls::CheckDest;
    case Option::CheckMacLeo:
        return controls::CheckMacLeo;
    case Option::chkDelete1:
        return controls::chkDelete1;
    }
    return {};
}

std::string_view StripControl(ProgressStrip strip) {
    return strip == ProgressStrip::picProgress ? controls::picProgress : controls::barra;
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

std::string WindowHost::chooseTargetFolder(const std::string &startIn) {
    for (;;) {
        const std::string path = browseFolder(kFolderChooserTitle, startIn);
        if (path.empty())
            return "";
        if (FolderIsWritable(path))
            return path;
        if (showBox(Question(Msg::FolderNotWritable, Text(Msg::FolderNotWritable, language), path)) == BoxAnswer::Yes)
            return "";
    }
}

bool WindowHost::confirmReplace(const std::string &target) {
    MessageBox box = Question(Msg::JoinOverwriteQuestion,
                              Text(Msg::JoinOverwriteQuestion, language, {{'X', FileNameOfPath(target)}}), target);
    box.title = Text(Msg::JoinOverwriteTitle, language);
    box.hideWindow = true;
    return showBox(box) == BoxAnswer::Yes;
}

WaitAnswer WindowHost::partMissing(int, const std::string &path, int attempt) {
    // Two notices to insert the next medium, then the question whether to
    // give up; a No starts the cycle again.
    if (attempt % 3 != 0) {
        MessageBox box;
        box.title = kTitleMain;
        box.subject = path;
        box.icon = BoxIcon::Information;
        box.text = Text(Msg::JoinInsertNextPart, language);
        box.message = Msg::JoinInsertNextPart;
        showBox(box);
        return WaitAnswer::Retry;
    }
    return showBox(Question(Msg::JoinNextPartNotFound, Text(Msg::JoinNextPartNotFound, language), path)) ==
                   BoxAnswer::Yes
               ? WaitAnswer::GiveUp
               : WaitAnswer::Retry;
}

} // namespace brolo::window
