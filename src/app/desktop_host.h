#pragma once
// The engines' host in the desktop program, and the state the window shares
// with the command-line job: the language, the cancel flag, the panels' check
// boxes. It turns what a run reports and asks into the window's boxes, its
// progress strips, the wait cursor and the folder chooser.

#include "window_host.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace brolo::app {

class BoxPresenter;

// The folder browser behind the folder chooser.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or "" when the user cancels.
    // Opens at `startIn` (empty: the file system's root).
    virtual QString browse(QWidget *owner, const QString &title, const QString &startIn) = 0;
};

class QtFolderPicker : public FolderPicker {
public:
    QString browse(QWidget *owner, const QString &title, const QString &startIn) override;
};

using window::Option;
using window::ProgressStrip;
using window::kFolderChooserTitle;

class DesktopHost : public window::WindowHost {
public:
    DesktopHost(BoxPresenter &boxes, FolderPicker &folders);
    ~DesktopHost() override;

    // The language of everything the program shows, Qt's own words included.
    void setLanguage(const std::string &languageId) override;
    // A cut or a join of the window's is running (its busy pointer is on).
    bool isWorking() const override { return busy_; }
    bool option(Option which) const override;
    void setOption(Option which, bool on) { options_[static_cast<int>(which)] = on; }

    // A value above 100 is clamped, in the caller's variable too.
    void drawProgress(std::int16_t &percent, ProgressStrip strip) override;
    void processPendingEvents() override;
    void setBusyPointer(bool busy) override;

    // The main window, once there is one, with its check boxes and progress strips.
    QWidget *window = nullptr;
    std::function<bool(Option)> optionSource;
    std::function<void(std::int16_t &, ProgressStrip)> progressPainter;

protected:
    BoxAnswer presentBox(const MessageBox &box) override;
    std::string browseFolder(const std::string &title, const std::string &startIn) override;

private:
    BoxPresenter &boxes_;
    FolderPicker &folders_;
    bool options_[5] = {true, false, true, false, false};
    bool busy_ = false;
};

} // namespace brolo::app
