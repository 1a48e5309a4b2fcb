#pragma once
// What the window's commands do: the cut box, the join box, their panels and
// the destination panel, as the user drives them. The commands speak of
// controls by their names in the window's table; a front end carries them
// out on its own controls, and the engines' host runs the cut and the join.

#include "message_box.h"

#include "join_engine.h"
#include "split_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brolo::window {

// A file picker as a command opens it.
struct FilePick {
    // "" where the language has no title of its own (the system's stands).
    std::string title;
    // "Description|pattern" pairs.
    std::string filter;
    std::uint32_t flags = 0;
};
// A filter's (description, pattern) pairs; a description without a pattern keeps "".
std::vector<std::pair<std::string, std::string>> FilterPairs(std::string_view filter);
// What a picker hands back, up to a NUL a system may leave in it.
std::string UpToNul(std::string_view chosen);

inline constexpr std::uint32_t kPickMustExist = 0x1000;
inline constexpr std::uint32_t kPickCreatePrompt = 0x2000;
inline constexpr std::uint32_t kPickHideReadOnly = 0x4;

// The window's controls as the commands reach them.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual std::string text(std::string_view control) const = 0;
    virtual void setText(std::string_view control, const std::string &text) = 0;
    // Narrows (or shortens) a caption that its control cannot hold.
    virtual void fitCaption(std::string_view control) = 0;
    virtual bool checked(std::string_view control) const = 0;
    virtual void setChecked(std::string_view control, bool on) = 0;
    virtual bool visible(std::string_view control) const = 0;
    virtual void setVisible(std::string_view control, bool shown) = 0;
    virtual void setEnabled(std::string_view control, bool enabled) = 0;
    virtual void focus(std::string_view control) = 0;
    // A panel's place in the window, in logical pixels.
    virtual int panelLeft(std::string_view panel) const = 0;
    virtual int panelTop(std::string_view panel) const = 0;
    virtual void placePanel(std::string_view panel, int left, int top) = 0;
    // The focus follows the view: into a panel that opened, back to the boxes.
    virtual void viewChanged() = 0;
    virtual void setTitle(const std::string &title) = 0;
    // A face's click flash, with its pause.
    virtual void flash(std::string_view face) = 0;
    virtual void drawProgress(std::string_view strip, std::int16_t &percent) = 0;
    virtual BoxAnswer showBox(const MessageBox &box) = 0;
    // The chosen file, or none when the user cancels.
    virtual std::optional<std::string> pickFile(const FilePick &pick) = 0;
};

// A join as the window runs it: the engine's result, and what was done or
// found for it beyond the join itself.
struct JoinOutcome : JoinResult {
    // Parts rebuilt from the set's recovery files before the join.
    std::vector<std::string> rebuilt;
    // Why the set's recovery files could not mend it, in the program's
    // language ("" when they could, or there are none).
    std::string rescueNote;
};

// What the result box of a join adds to its first sentence: the parts
// rebuilt, a file that could not be checked, what a failed join kept, why a
// set could not be mended ("" when none of these).
std::string JoinOutcomeExtras(const JoinOutcome &outcome, const std::string &languageId);

// What the result box of a good cut adds: the recovery files written ("" when none).
std::string SplitOutcomeExtras(const SplitResult &result, const std::string &languageId);

// The engines' host as the commands need it.
class Runs {
public:
    virtual ~Runs() = default;
    virtual SplitResult cut(const std::string &source, std::int64_t partSize, const std::string &folder) = 0;
    // Shows the boxes that belong to the run itself; the caller shows the result.
    virtual JoinOutcome join(const std::string &firstPart) = 0;
    // A folder the user picked and that passed the write test, or "" when
    // the user gave up; the chooser opens at `startIn` (the source's folder).
    virtual std::string chooseTargetFolder(const std::string &startIn) = 0;
    virtual void setCancelFlag() = 0;
    virtual void clearCancelFlag() = 0;
    virtual void setBusyPointer(bool busy) = 0;
    // The host a deletion reports to.
    virtual RunHost &runHost() = 0;
};

// Panel places, in twips.
inline constexpr int kShownTop = 130;
inline constexpr int kPanelLeft = 150;
inline constexpr int kParkedTop = 6000;
inline constexpr int kParkedDestinationTop = 7000;

class Commands {
public:
    Commands(FrontEnd &front, Runs &runs, const std::string &languageId)
        : front_(front), runs_(runs), language_(languageId) {}

    void ocultaCajas();
    void muestraCajas();
    void showPanel(std::string_view panel);
    void parkPanel(std::string_view panel);
    // Whether the boxes are up: not while a panel, a picker or a run is, when no box command may start.
    bool atHome() const;

    // The cut.
    void cmd_cortar_Click();
    void txtSFName_Click();
    void lblInitialize_Click();
    void cortar_archivo();
    void b_Xcancelar_Click();
    // The join.
    void cmd_pegar_Click();
    void txtSegfname_Click();
    void pegar_Click();
    // What the join's face does after its flash.
    void runJoin();
    void b_Xcancelar2_Click();
    // The destination panel.
    void btn_select_Click();
    // Leaves the destination panel and the cut with it, as Yes to its cancel
    // question does: nothing has started there, so nothing is asked (Escape).
    void leaveDestination();
    void des_sel_Click();
    void des_nue_Click();
    void cmdHecho_Click();

    // The command a click on a control of that name gives (a panel's face, a
    // hidden trigger, a destination option); false where it gives none here.
    bool click(std::string_view control);

    std::string destinationFolder;
    std::string newFolderName;

private:
    // A file picker whose choice goes into `control`; cancelled, the boxes come back.
    void pickInto(std::string_view control, const char *filter, std::uint32_t flags);
    void setTitle(Msg text);
    void resetActionLabel();
    void messageBox(BoxIcon icon, const std::string &text);

    FrontEnd &front_;
    Runs &runs_;
    const std::string &language_;
};

// "HHh:MMm:SS segundos !" with the label of the language, or "" when the seconds are 0.
std::string ElapsedTimeText(std::int64_t totalSeconds, const std::string &languageId);
// The part-size text cut to two decimals ("1.4567" gives "1.45").
std::string NormalisedSizeText(const std::string &text);
// floor(value x 1,048,576), "." the decimal point; 0 for no number, the largest
// 64-bit value for one too large to hold.
std::int64_t PartSizeBytes(const std::string &text);

} // namespace brolo::window
