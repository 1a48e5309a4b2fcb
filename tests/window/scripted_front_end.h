/*
 * Lets a test set up a window, run a command against it and read back what the command did. One
 * class stores the state of each control and logs requests that leave no state behind, such as
 * flashes and boxes; the other logs cuts and joins and returns results set beforehand. Replies
 * come from queues the test fills first and are used up front to back. An empty queue gives a
 * fixed fallback, so no call waits for a user.
 */
#pragma once
// The window's controls as plain values, and the engines' runs answered in
// advance: the commands run here without any toolkit.

#include "commands.h"
#include "form.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brolo::window::testing {

class ScriptedFrontEnd : public FrontEnd {
public:
    struct State {
        std::string text;
        bool checked = false, visible = true, enabled = true;
        int left = 0, top = 0;
    };

    // Starts each control from its entry in MainFormControls(), placed where LogicalRect puts it;
    // shown() later compares that top with Px(kShownTop).
    ScriptedFrontEnd() {
        for (const Control &control : MainFormControls()) {
            const Rect place = LogicalRect(control);
            controls[std::string(control.name)] = {std::string(control.design), control.checked, control.visible,
                                                   control.enabled, place.x, place.y};
        }
    }

    // An unknown name throws std::out_of_range here, where the map's own operator[] would quietly
    // add a blank control.
    State &operator[](const std::string &name) { return controls.at(name); }

    std::string text(std::string_view c) const override { return at(c).text; }
    void setText(std::string_view c, const std::string &t) override { at(c).text = t; }
    void fitCaption(std::string_view c) override { fitted.emplace_back(c); }
    bool checked(std::string_view c) const override { return at(c).checked; }
    void setChecked(std::string_view c, bool on) override { at(c).checked = on; }
    bool visible(std::string_view c) const override { return at(c).visible; }
    void setVisible(std::string_view c, bool shown) override { at(c).visible = shown; }
    void setEnabled(std::string_view c, bool on) override { at(c).enabled = on; }
    void focus(std::string_view c) override { focused = std::string(c); }
    int panelLeft(std::string_view p) const override { return at(p).left; }
    int panelTop(std::string_view p) const override { return at(p).top; }
    void placePanel(std::string_view p, int left, int top) override {
        at(p).left = left;
        at(p).top = top;
    }
    void viewChanged() override { ++viewChanges; }
    void setTitle(const std::string &t) override { title = t; }
    void flash(std::string_view face) override { flashes.emplace_back(face); }
    void drawProgress(std::string_view strip, std::int16_t &percent) override {
        progress.emplace_back(std::string(strip), percent);
    }
    BoxAnswer showBox(const MessageBox &box) override {
        boxes.push_back(box);
        // An Ok box returns before the queue is looked at, so a notice uses up no answer: with
        // answers {No}, a YesNo box, an Ok box and a second YesNo box get No, Ok and the second
        // one's defaultAnswer.
        if (box.buttons == BoxButtons::Ok)
            return BoxAnswer::Ok;
        if (answers.empty())
            return box.defaultAnswer;
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> pickFile(const FilePick &pick) override {
        picks.push_back(pick);
        if (chosen.empty())
            return std::nullopt;
        // An entry may itself be nullopt, which lets a test cancel one pick and still answer the
        // next.
        auto answer = chosen.front();
        chosen.pop_front();
        return answer;
    }

    // Shown: the panel lies at its shown place.
    bool shown(const std::string &panel) const { return at(panel).top == Px(kShownTop); }

    std::map<std::string, State, std::less<>> controls;
    std::string title, focused;
    std::vector<std::string> flashes, fitted;
    std::vector<std::pair<std::string, int>> progress;
    std::vector<MessageBox> boxes;
    std::vector<FilePick> picks;
    std::deque<BoxAnswer> answers;
    std::deque<std::optional<std::string>> chosen;
    int viewChanges = 0;

private:
    // Precondition: name is already a key of controls; these lookups never add one.
    State &at(std::string_view name) { return controls.find(name)->second; }
    const State &at(std::string_view name) const { return controls.find(name)->second; }
};

// Serves as its own host: runHost() returns this same object, so folders asked for and flags set
// through it are recorded beside the cuts and joins.
class ScriptedRuns : public Runs, public RunHost {
public:
    struct Cut {
        std::string source;
        std::int64_t partSize;
        std::string folder;
    };
    SplitResult cut(const std::string &source, std::int64_t partSize, const std::string &folder) override {
        cuts.push_back({source, partSize, folder});
        return cutResult;
    }
    JoinOutcome join(const std::string &firstPart) override {
        joins.push_back(firstPart);
        return joinResult;
    }
    std::string chooseTargetFolder(const std::string &startIn) override {
        startFolders.push_back(startIn);
        if (folders.empty())
            return "";
        std::string folder = folders.front();
        folders.pop_front();
        return folder;
    }
    // Only records the flag: cut() and join() don't look at it and return their preset results
    // either way.
    void setCancelFlag() override { cancel = true; }
    void clearCancelFlag() override { cancel = false; }
    void setBusyPointer(bool on) override { busy = on; }
    RunHost &runHost() override { return *this; }

    SplitResult cutResult;
    JoinOutcome joinResult;
    std::vector<Cut> cuts;
    std::vector<std::string> joins;
    std::deque<std::string> folders;
    std::vector<std::string> startFolders; // where each chooser opened
    bool cancel = false, busy = false;
};

} // namespace brolo::window::testing
