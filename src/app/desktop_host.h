#pragma once
// The engines' host in the desktop program: Qt boxes (through a presenter),
// the main window hidden around the boxes that ask for it, event processing
// between copy blocks, the wait cursor, and the folder chooser.

#include "host.h"

#include <QString>

#include <functional>

class QWidget;

namespace brolo::app {

class BoxPresenter;

// The folder browser behind the folder chooser.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or "" when the user cancels.
    virtual QString browse(QWidget *owner, const QString &title) = 0;
};

class QtFolderPicker : public FolderPicker {
public:
    QString browse(QWidget *owner, const QString &title) override;
};

class DesktopHost : public BasicHost {
public:
    DesktopHost(BoxPresenter &boxes, FolderPicker &folders);
    ~DesktopHost() override;

    BoxAnswer showBox(const MessageBox &box) override;
    bool option(Option which) const override;
    void drawProgress(std::int16_t &percent, ProgressStrip strip) override;
    void processPendingEvents() override;
    void setBusyPointer(bool busy) override;
    std::string chooseTargetFolder() override;

    // The main window, once there is one, with its check boxes and progress strips.
    QWidget *window = nullptr;
    std::function<bool(Option)> optionSource;
    std::function<void(std::int16_t &, ProgressStrip)> progressPainter;

private:
    BoxPresenter &boxes_;
    FolderPicker &folders_;
    bool busy_ = false;
};

// A folder the user picked and that passed the write test, or "" when the user gave up.
std::string ChooseTargetFolder(Host &host, FolderPicker &folders, QWidget *owner);

inline constexpr const char *kFolderChooserTitle = "Seleccione la carpeta DESTINO";

} // namespace brolo::app
