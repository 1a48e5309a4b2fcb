#pragma once
// A host for the engine tests: answers boxes from a script and records what
// the engine showed, drew and copied.

#include "host.h"
#include "split_engine.h"
#include "temp_dir.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace brolo::test {

class ScriptedHost : public BasicHost {
public:
    ScriptedHost() {
        setOption(Option::chkCrc, true);
        setOption(Option::CheckDest, true);
        setOption(Option::CheckMacLeo, true);
    }

    BoxAnswer showBox(const MessageBox &box) override {
        boxes.push_back(box);
        if (onBox)
            onBox(box);
        if (!answers.empty()) {
            const BoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // An unscripted question is a test fault; answer it the safe way.
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    void drawProgress(std::int16_t &percent, ProgressStrip strip) override {
        BasicHost::drawProgress(percent, strip);
        progress.push_back(percent);
    }
    void processPendingEvents() override {
        ++eventRounds;
        if (onEvents)
            onEvents();
        if (cancelAtBlock > 0 && static_cast<int>(blocks.size()) == cancelAtBlock)
            setCancelFlag();
    }
    void setBusyPointer(bool busy) override { busyPointer = busy; }
    std::string chooseTargetFolder() override {
        ++folderRequests;
        return chosenFolder;
    }
    void copiedBlock(std::int64_t bytes) override { blocks.push_back(bytes); }

    std::deque<BoxAnswer> answers;
    std::function<void(const MessageBox &)> onBox;
    std::function<void()> onEvents;
    std::vector<MessageBox> boxes;
    std::vector<int> progress;
    std::vector<std::int64_t> blocks;
    int eventRounds = 0;
    // The "cancel button" is pressed while events are processed after this many blocks.
    int cancelAtBlock = 0;
    bool busyPointer = false;
    std::string chosenFolder;
    int folderRequests = 0;
};

// Cuts a pattern source into a set in `dir`, removes the source and returns its bytes.
inline std::vector<unsigned char> MakeSet(const TempDir &dir, const std::string &name, std::size_t length,
                                          std::int64_t partSize, bool crc = true) {
    const auto bytes = PatternBytes(length, static_cast<std::uint32_t>(length));
    WriteFile(dir / name, bytes);
    ScriptedHost host;
    host.setOption(Option::chkCrc, crc);
    const auto result = SplitFiles(host, dir / name, partSize, dir.str());
    if (!result.good())
        return {};
    std::filesystem::remove(dir / name);
    return bytes;
}

} // namespace brolo::test
