/*
 * Carries out the window's two jobs, cutting a file into parts and joining parts again, as
 * handlers that click() finds by control name. The handlers reach controls, panels and boxes
 * through front_, and the work itself, the busy pointer and the cancel flag through runs_. A job
 * starts from the home view, hides its three boxes, asks for a file and shows a panel; its end
 * parks the panel and brings the boxes back. The source path travels in a text control and the
 * target in destinationFolder, so both have to be set before cortar_archivo runs.
 */
#include "commands.h"

#include "form.h"
#include "window_host.h"

#include "decimal_size.h"
#include "file_helpers.h"
#include "part_set.h"
#include "result_texts.h"
#include "text_codec.h"
#include "text_tools.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

namespace brolo::window {
namespace {

// Empty text counts as blank. The lambda takes unsigned char because isspace is undefined for
// negative values.
bool Blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Without this test, text of nothing but whitespace would reach substr with npos as its start,
    // which throws.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

// Splits at the bars and then pairs a description with the pattern after it: "All Files (*.*)|*.*"
// gives one pair. An odd last item gets an empty pattern, and an empty filter still gives one
// pair, of two empty strings.
std::vector<std::pair<std::string, std::string>> FilterPairs(std::string_view filter) {
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t bar = filter.find('|', start);
        items.emplace_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < items.size(); i += 2)
        pairs.emplace_back(items[i], i + 1 < items.size() ? items[i + 1] : std::string());
    return pairs;
}

// Builds the paragraphs that runJoin appends to its closing box after success and failure alike.
// The rebuilt names and the rescue note therefore do not depend on good(), while the remark on a
// missing CRC check does.
std::string JoinOutcomeExtras(const JoinOutcome &outcome, const std::string &lang) {
    std::string text;
    if (!outcome.rebuilt.empty()) {
        std::string names;
        for (const std::string &name : outcome.rebuilt)
            names += (names.empty() ? "" : ", ") + name;
        text += "\r\n\r\n" + Text(Msg::JoinRescueDone, lang, {{'X', names}});
    }
    if (outcome.good() && !outcome.crcChecked)
        text += "\r\n\r\n" + Text(Msg::JoinUnchecked, lang);
    if (!outcome.rescueNote.empty())
        text += "\r\n\r\n" + outcome.rescueNote;
    return text;
}

std::string SplitOutcomeExtras(const SplitResult &result, const std::string &lang) {
    if (result.recoveryFiles == 0)
        return {};
    return "\r\n\r\n" + Text(Msg::SplitRecoveryDone, lang,
                               {{'F', std::to_string(result.recoveryFiles)},
                                {'R', std::to_string(RecoveryPiecesFor(result.partCount))}});
}

// Where there is no null, find gives npos and substr keeps the whole text.
std::string UpToNul(std::string_view chosen) { return std::string(chosen.substr(0, chosen.find('\0'))); }

// Cuts after two decimals without rounding: "1.4567" becomes "1.45", while "700" and "2." stay as
// they are. A point at the very end is no problem, as substr accepts a start equal to the length.
std::string NormalisedSizeText(const std::string &text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    return text.substr(0, point + 1) + text.substr(point + 1, 2);
}

std::int64_t PartSizeBytes(const std::string &text) {
    // The leading number of the text in MiB, read exactly: 1.45 gives 1,520,435
    // bytes; a number too large for any file gives the largest size.
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return 0;
    return DecimalTimes(ReadDecimal(std::string_view(text).substr(start)), 1048576)
        .value_or(std::numeric_limits<std::int64_t>::max());
}

std::string ElapsedTimeText(std::int64_t total, const std::string &languageId) {
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total - 3600 * hours) / 60;
    const std::int64_t seconds = total - 3600 * hours - 60 * minutes;
    if (seconds == 0)
        return "";
    const auto two = [](std::int64_t value) {
        std::string digits(value < 10 ? "0" : "");
        digits += std::to_string(value);
        return digits.substr(digits.size() - 2);
    };
    // Built by appending and cut by taking what follows: GCC 12 sees a false
    // overlap in a string's insert and erase at -O3.
    std::string t = two(hours) + "h:" + two(minutes) + "m:" + two(seconds) + " segundo";
    // rfind with position 0 tests for a prefix. The hours go first, because "00m:" can be a prefix
    // only once they are gone: 65 seconds start as "00h:01m:05 segundo" and end as "1m:05 segundos
    // !", while 3605 keep their minutes as "1h:00m:05 segundos !".
    if (t.rfind("00h:", 0) == 0)
        t = t.substr(4);
    if (t.rfind("00m:", 0) == 0)
        t = t.substr(4);
    if (t.rfind('0', 0) == 0)
        t = t.substr(1);
    t += seconds == 1 ? " !" : "s !";
    return Text(Msg::SplitElapsedLabel, languageId) + t + "\r\n\r\n";
}

// Leaves the home view. atHome() is false from here until muestraCajas(), which keeps the two
// starting commands from acting. The front end is told once, after the three changes.
void Commands::ocultaCajas() {
    for (const std::string_view box : {controls::caja1, controls::caja2, controls::caja3})
        front_.setVisible(box, false);
    front_.viewChanged();
}

void Commands::muestraCajas() {
    for (const std::string_view box : {controls::caja1, controls::caja2, controls::caja3})
        front_.setVisible(box, true);
    front_.viewChanged();
}

void Commands::showPanel(std::string_view panel) { front_.placePanel(panel, Px(kPanelLeft), Px(kShownTop)); }

// Puts a panel away by moving it, not by hiding it: the left edge stays and the top changes.
void Commands::parkPanel(std::string_view panel) {
    front_.placePanel(panel, front_.panelLeft(panel),
                      Px(panel == kDestinationPanel ? kParkedDestinationTop : kParkedTop));
}

// One box answers for the three, since ocultaCajas and muestraCajas switch them together.
bool Commands::atHome() const {
    return front_.visible(controls::caja1);
}

void Commands::setTitle(Msg text) {
    // Languages without a title of their own leave it as it is.
    if (const auto title = OwnText(text, language_))
        front_.setTitle(*title);
}

void Commands::resetActionLabel() {
    // Languages without a caption of their own leave the label as it is.
    if (const auto caption = OwnText(Msg::ActionLabelText, language_))
        front_.setText(controls::lbl_cor_cor, *caption);
}

void Commands::messageBox(BoxIcon icon, const std::string &text) {
    MessageBox box;
    box.icon = icon;
    box.title = kTitleMain;
    box.text = text;
    box.hideWindow = true;
    front_.showBox(box);
}

// ---- The cut ----

void Commands::pickInto(std::string_view control, const char *filter, std::uint32_t flags) {
    FilePick pick;
    pick.title = OwnText(Msg::OpenTitle, language_).value_or("");
    pick.filter = filter;
    pick.flags = flags;
    const auto chosen = front_.pickFile(pick);
    // A dismissed dialog leaves the control's text alone and restores the home view here, so
    // callers have nothing to undo. They learn the result by reading the control.
    if (!chosen) {
        muestraCajas();
        return;
    }
    front_.setText(control, *chosen);
}

void Commands::txtSFName_Click() {
    pickInto(controls::txtSFName, "All Files (*.*)|*.*", kPickMustExist | kPickHideReadOnly);
}

void Commands::cmd_cortar_Click() {
    if (!atHome())
        return;
    ocultaCajas();
    txtSFName_Click();
    const std::string path = front_.text(controls::txtSFName);
    // Blank after a dismissed dialog; the boxes are already back, and the title has not been
    // touched yet.
    if (Blank(path))
        return;
    setTitle(Msg::CutAsTitle);
    const std::string name = TrimBlanks(FileNameOfPath(path));
    front_.setText(controls::txt_newname, Remplaza(name, " ", "_", 1, -1, 0));
    showPanel(kCutPanel);
}

void Commands::lblInitialize_Click() {
    front_.flash(controls::lblInitialize);
    setTitle(Msg::VersionTitleFirst);
    // Stays disabled while the job lasts. The blank-source branch, cortar_archivo,
    // leaveDestination and b_Xcancelar_Click enable it again, and a new way out of the job has to
    // do the same.
    front_.setEnabled(controls::lblInitialize, false);
    runs_.clearCancelFlag();
    if (Blank(front_.text(controls::txtSFName))) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitNoSourceChosen, language_));
        front_.setEnabled(controls::lblInitialize, true);
        return;
    }
    // With chkOrigen the parts go beside the source and the cut starts at once. Otherwise
    // btn_select_Click asks for a folder, and the cut starts later from cmdHecho_Click.
    if (front_.checked(controls::chkOrigen)) {
        destinationFolder = FolderOfPath(front_.text(controls::txtSFName));
        cortar_archivo();
        return;
    }
    // Lays the destination panel exactly where the cut panel stands.
    front_.placePanel(kDestinationPanel, front_.panelLeft(kCutPanel), front_.panelTop(kCutPanel));
    btn_select_Click();
}

void Commands::cortar_archivo() {
    // The shared ending for the two failed folder checks and for a finished run, good or bad. It
    // clears the cancel flag, so a cancelled cut does not leave it raised for the next job.
    const auto finish = [this] {
        runs_.clearCancelFlag();
        resetActionLabel();
        parkPanel(kCutPanel);
        front_.setText(controls::txtSFName, "");
        front_.setText(controls::txt_newname, "");
        setTitle(Msg::VersionTitleSecond);
        front_.setEnabled(controls::lblInitialize, true);
        muestraCajas();
    };
    if (TrimBlanks(destinationFolder).empty()) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitNoDestination, language_));
        finish();
        return;
    }
    if (!FolderIsWritable(destinationFolder)) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitCannotWrite, language_, {{'X', destinationFolder}}));
        finish();
        return;
    }
    // The shortened text goes back into the control, so what is shown is what is used: "1.4567"
    // becomes "1.45" and then 1,520,435 bytes.
    front_.setText(controls::txtSegSize, NormalisedSizeText(front_.text(controls::txtSegSize)));
    const std::int64_t partSize = PartSizeBytes(front_.text(controls::txtSegSize));
    // Copied before the run, because b_Xcancelar_Click empties the control and the path is needed
    // again for the deletion.
    const std::string source = front_.text(controls::txtSFName);
    runs_.setBusyPointer(true);
    const SplitResult result = runs_.cut(source, partSize, destinationFolder);
    runs_.setBusyPointer(false);
    if (result.good()) {
        // The source is removed only after a good cut. If the removal fails, the user gets an
        // extra box, and the cut is still reported as done.
        if (front_.checked(controls::chkDelete0)) {
            const RunResult removal = DeleteCutSource(source, result.firstPart, result.partCount, runs_.runHost());
            if (!removal.good())
                messageBox(BoxIcon::Stop, Text(Msg::SourceNotDeleted, language_,
                                               {{'X', source}, {'R', SystemReason(removal.systemError)}}));
        }
        // Fractions are dropped: 1.9 seconds count as 1, and a run of less than a second counts as
        // 0, for which ElapsedTimeText gives no text.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(result.ended - result.started).count();
        messageBox(BoxIcon::Information, ElapsedTimeText(seconds, language_) +
                                             Text(Msg::SplitDone, language_, {{'N', std::to_string(result.partCount)}}) +
                                             SplitOutcomeExtras(result, language_));
    } else {
        messageBox(BoxIcon::Stop, SplitFailureText(result, language_));
    }
    front_.setEnabled(controls::lblInitialize, true);
    front_.setText(controls::txtSFName, "");
    front_.setChecked(controls::chkCrc, false);
    runs_.setBusyPointer(false);
    finish();
}

// Raises the flag and returns the window to its home view without waiting for a run to end. The
// flag stays raised here; cortar_archivo's ending or the start of the next job clears it.
void Commands::b_Xcancelar_Click() {
    front_.flash(controls::b_Xcancelar);
    runs_.setCancelFlag();
    resetActionLabel();
    front_.setEnabled(controls::lblInitialize, true);
    parkPanel(kCutPanel);
    front_.setText(controls::txtSFName, "");
    front_.setText(controls::txt_newname, "");
    setTitle(Msg::VersionTitleCancel);
    muestraCajas();
}

// ---- The destination panel ----

void Commands::btn_select_Click() {
    front_.flash(controls::btn_select);
    // Goes round until a folder is chosen or the user confirms giving up.
    for (;;) {
        destinationFolder = runs_.chooseTargetFolder(FolderOfPath(front_.text(controls::txtSFName)));
        if (!TrimBlanks(destinationFolder).empty()) {
            for (const std::string_view shown : {controls::des_sel, controls::des_nue, controls::cmdHecho})
                front_.setVisible(shown, true);
            front_.viewChanged();
            // The folder is chosen: Enter goes on, not back to the chooser.
            front_.focus(controls::cmdHecho);
            return;
        }
        MessageBox box;
        box.buttons = BoxButtons::YesNo;
        box.icon = BoxIcon::Question;
        box.title = kTitleOneBlank;
        box.text = Text(Msg::DestinationCancelQuestion, language_);
        // Enter on this box leads back to the folder chooser and does not drop the job.
        box.defaultAnswer = BoxAnswer::No;
        box.message = Msg::DestinationCancelQuestion;
        if (front_.showBox(box) == BoxAnswer::Yes)
            break;
    }
    leaveDestination();
}

// Reached when the user gives up choosing a folder. Both panels are parked, since the destination
// panel was laid over the cut panel, and the fields and the start button are made ready for
// another cut.
void Commands::leaveDestination() {
    // The cut is abandoned.
    runs_.clearCancelFlag();
    front_.setText(controls::lbl_cor_cor, Text(Msg::DestAbandonCaption, language_));
    front_.fitCaption(controls::lbl_cor_cor);
    front_.setEnabled(controls::lbl_cor_cor, true);
    front_.placePanel(kCutPanel, front_.panelLeft(kCutPanel), Px(kParkedTop));
    front_.placePanel(kDestinationPanel, front_.panelLeft(kDestinationPanel), Px(kParkedTop));
    front_.setText(controls::txtSFName, "");
    newFolderName.clear();
    front_.setText(controls::txt_newname, "");
    setTitle(Msg::VersionTitleCancel);
    front_.setEnabled(controls::lblInitialize, true);
    muestraCajas();
}

// The chosen folder is used as it is, so the name box is emptied and closed.
void Commands::des_sel_Click() {
    front_.setText(controls::Txt_Folder, "");
    front_.setEnabled(controls::Txt_Folder, false);
}

// A new folder is to be made inside the chosen one. The name box is enabled before it gets the
// focus, which a disabled control does not take.
void Commands::des_nue_Click() {
    front_.setText(controls::Txt_Folder, "");
    front_.setEnabled(controls::Txt_Folder, true);
    front_.focus(controls::Txt_Folder);
}

void Commands::cmdHecho_Click() {
    front_.flash(controls::cmdHecho);
    if (front_.checked(controls::des_nue)) {
        const std::string typed = front_.text(controls::Txt_Folder);
        if (Blank(typed)) {
            MessageBox box;
            box.icon = BoxIcon::Warning;
            box.title = kTitleOneBlank;
            box.text = Text(Msg::NewFolderNameMissing, language_);
            box.message = Msg::NewFolderNameMissing;
            front_.showBox(box);
        } else {
            // The new folder's name is put in lower case and added to the chosen folder: C:\Out
            // and "Parts" give C:\Out\parts. destinationFolder changes to it only when
            // MakeFolderPath succeeds; otherwise the cut goes to the chosen folder.
            destinationFolder = WithTrailingSeparator(destinationFolder);
            // The box takes ASCII letters and digits only.
            newFolderName = Trimmed(typed);
            std::transform(newFolderName.begin(), newFolderName.end(), newFolderName.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const std::string path = destinationFolder + newFolderName;
            if (MakeFolderPath(path))
                destinationFolder = path;
        }
    }
    // The panel is reset before the cut starts: the two choices are hidden until btn_select_Click
    // shows them again, with des_sel preselected.
    parkPanel(kDestinationPanel);
    front_.setVisible(kCutPanel, true);
    front_.setText(controls::Txt_Folder, "");
    front_.setEnabled(controls::Txt_Folder, false);
    front_.setVisible(controls::des_nue, false);
    front_.setChecked(controls::des_sel, true);
    front_.setVisible(controls::des_sel, false);
    cortar_archivo();
}

// ---- The join ----

void Commands::txtSegfname_Click() {
    pickInto(controls::txtSegfname, "Brolo Files (*.0)|*.0",
             kPickCreatePrompt | kPickMustExist | kPickHideReadOnly);
}

void Commands::cmd_pegar_Click() {
    if (!atHome())
        return;
    ocultaCajas();
    txtSegfname_Click();
    if (Blank(front_.text(controls::txtSegfname)))
        return;
    showPanel(kJoinPanel);
    // The strip starts at 0 %, whatever an earlier join left on it.
    std::int16_t zero = 0;
    front_.drawProgress(controls::barra, zero);
}

void Commands::pegar_Click() {
    front_.flash(controls::pegar);
    runJoin();
}

void Commands::runJoin() {
    setTitle(Msg::JoinRunTitle);
    // b_Xcancelar2_Click leaves the flag raised, so without this a join after a cancelled one
    // would start with it set.
    runs_.clearCancelFlag();
    if (Blank(front_.text(controls::txtSegfname))) {
        messageBox(BoxIcon::Stop, Text(Msg::JoinNoFileChosen, language_));
        muestraCajas();
        return;
    }
    // Disabled during the run, so that another click cannot start a second join.
    front_.setEnabled(controls::pegar, false);
    const JoinOutcome result = runs_.join(front_.text(controls::txtSegfname));
    front_.setEnabled(controls::pegar, true);
    if (result.good()) {
        messageBox(BoxIcon::Information, Text(Msg::JoinDoneNotice, language_) + JoinOutcomeExtras(result, language_));
        // The join itself has succeeded, so leftover parts are reported afterwards, one box for
        // each.
        for (const std::string &part : result.partsNotDeleted)
            messageBox(BoxIcon::Stop, Text(Msg::PartsNotDeleted, language_, {{'X', part}}));
    } else if (result.error != RunError::NoPartsFound) { // that one has shown its own box
        messageBox(BoxIcon::Stop, JoinFailureText(result, language_) + JoinOutcomeExtras(result, language_));
    }
    // After success and failure alike, the path is emptied and the options return to their
    // defaults: CheckDest on, the other two off.
    front_.setText(controls::txtSegfname, "");
    front_.setChecked(controls::CheckDest, true);
    front_.setChecked(controls::chkDelete1, false);
    front_.setChecked(controls::CheckMacLeo, false);
    runs_.setBusyPointer(false);
    parkPanel(kJoinPanel);
    muestraCajas();
}

// Like b_Xcancelar_Click, it raises the flag and goes home at once. The button is enabled here
// too, since runJoin may have disabled it.
void Commands::b_Xcancelar2_Click() {
    front_.flash(controls::b_Xcancelar2);
    runs_.setCancelFlag();
    parkPanel(kJoinPanel);
    front_.setEnabled(controls::pegar, true);
    setTitle(Msg::VersionTitleCancel);
    muestraCajas();
}

// Returns false for a name outside the table, so the caller can tell that nothing ran. A new
// button needs an entry here. The two file pickers have none, as cmd_cortar_Click and
// cmd_pegar_Click call them directly.
bool Commands::click(std::string_view control) {
    using Command = void (Commands::*)();
    static constexpr std::pair<std::string_view, Command> kClicks[] = {
        {controls::cmd_cortar, &Commands::cmd_cortar_Click},
        {controls::cmd_pegar, &Commands::cmd_pegar_Click},
        {controls::lblInitialize, &Commands::lblInitialize_Click},
        {controls::b_Xcancelar, &Commands::b_Xcancelar_Click},
        {controls::pegar, &Commands::pegar_Click},
        {controls::b_Xcancelar2, &Commands::b_Xcancelar2_Click},
        {controls::btn_select, &Commands::btn_select_Click},
        {controls::cmdHecho, &Commands::cmdHecho_Click},
        {controls::des_sel, &Commands::des_sel_Click},
        {controls::des_nue, &Commands::des_nue_Click},
    };
    for (const auto &[name, command] : kClicks)
        if (name == control) {
            (this->*command)();
            return true;
        }
    return false;
}

} // namespace brolo::window
