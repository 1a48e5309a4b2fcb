/*
 * Replaces the calls through which WindowHost reaches the user, so a test can run the base class's
 * cuts, joins and questions unattended. The base calls back into these overrides, which log what
 * they are given and reply from queues filled beforehand. With its queue empty, a question gets
 * its default answer and the folder chooser an empty string.
 */
#pragma once
// The window's engine host with its boxes, folder browser and options
// answered in advance; the runs themselves are real.

#include "window_host.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brolo::window::testing {

class ScriptedHost : public WindowHost {
public:
    std::vector<MessageBox> boxes;
    std::deque<BoxAnswer> answers;
    std::deque<std::string> folders;
    std::vector<std::string> browsedFrom; // where each folder chooser opened
    // An option missing from this map reads as off, so only these two start on.
    std::map<Option, bool> options{{Option::chkCrc, true}, {Option::CheckDest, true}};
    std::vector<std::pair<int, ProgressStrip>> drawn;
    int pending = 0;
    bool busy = false;

    void setBusyPointer(bool on) override { busy = on; }
    bool isWorking() const override { return busy; }
    bool option(Option which) const override {
        const auto it = options.find(which);
        return it != options.end() && it->second;
    }

protected:
    BoxAnswer presentBox(const MessageBox &box) override {
        boxes.push_back(box);
        // Ok boxes leave the queue alone, so answers holds replies to questions only.
        if (box.buttons == BoxButtons::Ok || answers.empty())
            return box.buttons == BoxButtons::Ok ? BoxAnswer::Ok : box.defaultAnswer;
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string browseFolder(const std::string &, const std::string &startIn) override {
        // Logged before the queue is checked, so a cancelled chooser still leaves its starting
        // folder here.
        browsedFrom.push_back(startIn);
        if (folders.empty())
            return "";
        std::string folder = folders.front();
        folders.pop_front();
        return folder;
    }
    void drawProgress(std::int16_t &percent, ProgressStrip strip) override { drawn.emplace_back(percent, strip); }
    void processPendingEvents() override { ++pending; }
};

} // namespace brolo::window::testing
