/*
 * Runs the desktop program from start-up to its exit status and does the system work the session
 * asks for. RunDesktop() starts the session through Form_Load() and then returns at once after a
 * hand-over, shows the window, or goes straight to the credits, whose finished signal ends the
 * event loop. A later start calls handOver() in its own process, and the message arrives in the
 * running one at handedOver(). RunHeadless() takes the same steps without window, listener or
 * loop.
 */
#include "shell.h"

#include "box_presenter.h"
#include "file_association.h"
#include "handover_listener.h"
#include "instance_lock.h"
#include "main_form.h"
#include "product.h"
#include "settings_store.h"
#include "splash_form.h"

#include "form.h"
#include "messages.h"
#include "startup.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <memory>

namespace brolo::app {

// boxes and folders are dereferenced here and must not be null. host_ is declared before session_,
// so it is already built when the session receives it.
Shell::Shell(const ShellServices &services)
    : services_(services), host_(*services.boxes, *services.folders), session_(*this, host_) {}

// Defined here because the header only declares HandoverListener, and destroying the unique_ptr
// needs the full type.
Shell::~Shell() = default;

namespace {

constexpr int kHandoverWaitMs = 2000;

std::vector<std::string> Words(const QStringList &arguments) {
    std::vector<std::string> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    return words;
}

} // namespace

// True means the bytes were written, not that the other instance has acted on them. A relative
// name is made absolute first: "a.png" given in /tmp goes out as /tmp/a.png, while an empty
// command stays empty. Each wait lasts up to two seconds.
bool Shell::handOver(const std::string &given) {
    const QString command = QString::fromStdString(given);
    if (services_.handoverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(services_.handoverName);
    if (!socket.waitForConnected(kHandoverWaitMs))
        return false;
    // The running window has a working folder of its own.
    const QString path = command.isEmpty() ? QString() : QFileInfo(command).absoluteFilePath();
    socket.write(QByteArray::fromStdString(window::HandoverMessage(path.toStdString())));
    if (!socket.waitForBytesWritten(kHandoverWaitMs))
        return false;
    socket.disconnectFromServer();
    // The disconnect may already be complete, and then there is nothing to wait for. The result is
    // ignored, since the message has already been written.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kHandoverWaitMs);
    return true;
}

void Shell::listenForHandovers() {
    if (services_.handoverName.isEmpty() || listener_)
        return;
    // This process holds the instance lock: a socket left at the name is a
    // dead instance's, and the name is only ever ours.
    listener_ = std::make_unique<HandoverListener>([this](const QByteArray &message) { handedOver(message); });
    if (!listener_->listen(services_.handoverName))
        listener_.reset(); // later starts then end as they always did
}

void Shell::handedOver(const QByteArray &message) {
    session_.received(std::string_view(message.constData(), static_cast<std::size_t>(message.size())), [this] {
        if (form != nullptr) {
            // showNormal() comes first because raising alone doesn't bring back a minimised
            // window.
            form->showNormal();
            form->raise();
            form->activateWindow();
        }
    });
}

QString Shell::CommandText(const QStringList &arguments) {
    return QString::fromStdString(window::CommandText(Words(arguments)));
}

// form has to be set before this call: without it the session gets no callback for preparing a
// window.
Shell::Mode Shell::Form_Load(const QStringList &arguments) {
    const std::vector<std::string> words = Words(arguments);
    if (form == nullptr)
        return session_.start(words, nullptr);
    return session_.start(words, [this](const std::string &saved, const std::function<void()> &association) {
        form->StartUp(saved, association);
    });
}

void Shell::Form_QueryUnload() { session_.close(); }

bool Shell::tryLockInstance() { return services_.lock->tryAcquire(); }

std::string Shell::readSetting(const char *key) {
    return services_.settings
        ->read(QString::fromUtf8(kSettingsApplication), QString::fromUtf8(kSettingsSection), QString::fromUtf8(key))
        .toStdString();
}

void Shell::writeSetting(const char *key, const std::string &value) {
    services_.settings->write(QString::fromUtf8(kSettingsApplication), QString::fromUtf8(kSettingsSection),
                              QString::fromUtf8(key), QString::fromStdString(value));
}

void Shell::writeAssociation() {
    if (services_.association != nullptr)
        services_.association->write(services_.programPath);
}

int RunDesktop(const ShellServices &services, const QStringList &arguments) {
    Shell shell(services);
    MainForm form(shell.host());
    shell.form = &form;
    QEventLoop loop;
    std::unique_ptr<SplashForm> splash;
    const auto closeSequence = [&] {
        // The splash doubles as the mark that closing has begun, so a repeated closing signal
        // neither unloads twice nor starts a second set of credits.
        if (splash)
            return;
        shell.Form_QueryUnload();
        splash = std::make_unique<SplashForm>(
            shell.exitCode(), services.splashMilliseconds,
            QString::fromStdString(window::CreditsName(shell.host().languageId())));
        QObject::connect(splash.get(), &SplashForm::finished, &loop, [&loop](int code) { loop.exit(code); });
        splash->show();
    };
    const Shell::Mode mode = shell.Form_Load(arguments);
    if (mode == Shell::Mode::HandedOver)
        return shell.exitCode(); // no credits: the running window goes on
    if (mode == Shell::Mode::Interactive) {
        QObject::connect(&form, &MainForm::closing, &loop, closeSequence);
        form.show();
        shell.listenForHandovers();
    } else {
        closeSequence();
    }
    // The splash timer can only fire while this loop runs, so the exit call can't come too early,
    // even when the credits were started before it.
    return loop.exec();
}

int RunHeadless(const ShellServices &services, const QStringList &arguments) {
    Shell shell(services);
    shell.Form_Load(arguments);
    shell.Form_QueryUnload();
    return shell.exitCode();
}

} // namespace brolo::app
