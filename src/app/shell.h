#pragma once
// Start-up, the command-line job, and the close sequence of the desktop program.

#include "desktop_host.h"
#include "shadow_geometry.h"
#include "startup.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brolo::app {

class BoxPresenter;
class HandoverListener;
class MainForm;
class FileAssociation;
class InstanceLock;
class SettingsStore;

struct ShellServices {
    BoxPresenter *boxes = nullptr;
    FolderPicker *folders = nullptr;
    SettingsStore *settings = nullptr;
    FileAssociation *association = nullptr;
    InstanceLock *lock = nullptr;
    // Where the running window hears of a file a second start hands it
    // (a local socket of the user's own); "" for none.
    QString handoverName;
    // The running program's file, for the association.
    QString programPath;
    // How long the credits stay up before the process ends.
    int splashMilliseconds = window::kSplashMilliseconds;
};

// The system's side of a run of the desktop program (the instance lock, the
// hand-over socket, the settings file, the association) under the portable
// session, which decides what they are used for.
class Shell : public window::SystemServices {
public:
    explicit Shell(const ShellServices &services);
    ~Shell() override;

    // HandedOver: another instance runs and was handed the file (or told to
    // come to the front); this one ends at once.
    using Mode = window::StartMode;

    // The main window's load handler. With a file named on the command line the
    // job runs here, its result box included.
    Mode Form_Load(const QStringList &arguments);
    // Stores a changed language and begins closing (the run in progress is
    // cancelled, and no box is shown any more); the caller shows the credits.
    void Form_QueryUnload();
    // The interactive window hears from later starts from now on.
    void listenForHandovers();

    // 0 when a command-line job succeeded (or nothing was asked), 1 otherwise.
    int exitCode() const { return session_.exitCode(); }
    DesktopHost &host() { return host_; }
    // The window an interactive start prepares; none without a display.
    MainForm *form = nullptr;
    QString savedLanguage() const { return QString::fromStdString(session_.savedLanguage()); }

    // What the session asks of the system.
    bool tryLockInstance() override;
    bool handOver(const std::string &command) override;
    std::string readSetting(const char *key) override;
    void writeSetting(const char *key, const std::string &value) override;
    void writeAssociation() override;

    // The file named on the command line: the first argument whole, without
    // surrounding double quotes; "" when there is none.
    static QString CommandText(const QStringList &arguments);

private:
    // What a later start handed over: its job runs here, or the window comes to the front.
    void handedOver(const QByteArray &message);

    ShellServices services_;
    DesktopHost host_;
    window::Session session_;
    std::unique_ptr<HandoverListener> listener_;
};

// The whole desktop program: start-up, the window or the command-line job,
// the close sequence and the credits. Returns the process exit status.
int RunDesktop(const ShellServices &services, const QStringList &arguments);

// Without a display: only a command-line job, its boxes printed on the terminal.
int RunHeadless(const ShellServices &services, const QStringList &arguments);

} // namespace brolo::app
