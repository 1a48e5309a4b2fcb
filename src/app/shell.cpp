#include "shell.h"

#include "box_presenter.h"
#include "file_association.h"
#include "instance_lock.h"
#include "main_form.h"
#include "product.h"
#include "settings_store.h"
#include "splash_form.h"

#include "file_helpers.h"
#include "messages.h"
#include "part_format.h"
#include "resolve_path.h"
#include "result_texts.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

namespace brolo::app {

Shell::Shell(const ShellServices &services) : services_(services), host_(*services.boxes, *services.folders) {}

Shell::~Shell() = default;

namespace {

// What a later start sends: this line, the file's absolute path (UTF-8;
// empty: only come to the front), a line end.
constexpr char kHandoverTag[] = "brolo-open\n";
// A path is far shorter; anything longer is not a later start of ours.
constexpr qsizetype kMaxHandover = 64 * 1024;
constexpr int kHandoverWaitMs = 2000;

} // namespace

bool Shell::handOver(const QString &command) {
    if (services_.handoverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(services_.handoverName);
    if (!socket.waitForConnected(kHandoverWaitMs))
        return false;
    // The running window has a working folder of its own.
    const QString path = command.isEmpty() ? QString() : QFileInfo(command).absoluteFilePath();
    socket.write(QByteArray(kHandoverTag) + path.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(kHandoverWaitMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kHandoverWaitMs);
    return true;
}

void Shell::listenForHandovers() {
    if (services_.handoverName.isEmpty() || server_)
        return;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This process holds the instance lock: a socket left at the name is a
    // dead instance's, and the name is only ever ours.
    QLocalServer::removeServer(services_.handoverName);
    if (!server_->listen(services_.handoverName)) {
        server_.reset(); // later starts then end as they always did
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            auto message = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, message] {
                message->append(socket->readAll());
                if (message->size() > kMaxHandover)
                    socket->abort();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, message] {
                message->append(socket->readAll());
                socket->deleteLater();
                handedOver(*message);
            });
        }
    });
}

void Shell::handedOver(const QByteArray &message) {
    // Whatever arrives is checked before it names a file: the tag, one line, text.
    const QByteArray tag(kHandoverTag);
    if (message.size() > kMaxHandover || !message.startsWith(tag) || !message.endsWith('\n') ||
        message.count('\n') != 2 || message.contains('\0'))
        return;
    const QByteArray bytes = message.mid(tag.size(), message.size() - tag.size() - 1);
    const QString path = QString::fromUtf8(bytes);
    if (path.toUtf8() != bytes || host_.isClosing())
        return;
    if (form != nullptr) {
        form->showNormal();
        form->raise();
        form->activateWindow();
    }
    if (path.isEmpty())
        return;
    if (jobRunning_ || host_.isWorking()) {
        MessageBox box;
        box.icon = BoxIcon::Information;
        box.title = kTitleMain;
        box.text = Text(Msg::HandedWhileWorking, host_.language, {{'X', path.toStdString()}});
        box.message = Msg::HandedWhileWorking;
        host_.showBox(box);
        return;
    }
    jobRunning_ = true;
    runCommandLine(path);
    jobRunning_ = false;
}

QString Shell::CommandText(const QStringList &arguments) {
    if (arguments.isEmpty())
        return {};
    QString text = arguments.first();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

Shell::Mode Shell::Form_Load(const QStringList &arguments) {
    const QString command = CommandText(arguments);
    if (!services_.lock->tryAcquire()) {
        // The running window takes the file, or comes to the front.
        if (handOver(command)) {
            exitCode_ = 0;
            return Mode::HandedOver;
        }
        // No window listens (a command-line job runs): the file is not processed.
        exitCode_ = command.isEmpty() ? 0 : 1;
        return Mode::SecondInstance;
    }
    savedLanguage_ =
        services_.settings->read(QString::fromUtf8(kSettingsApplication), QString::fromUtf8(kSettingsSection),
                                 QString::fromUtf8(kSettingsKey));
    const std::string language = savedLanguage_.isEmpty() ? "ingles" : savedLanguage_.toStdString();
    if (!command.isEmpty()) {
        host_.setLanguage(language);
        runCommandLine(command);
        return Mode::CommandLine;
    }
    // The association is rewritten at every interactive start; a failure leaves it as it was.
    const auto writeAssociation = [this] {
        if (services_.association != nullptr)
            services_.association->write(services_.programPath);
    };
    if (form != nullptr) {
        form->StartUp(savedLanguage_.toStdString(), writeAssociation);
    } else {
        writeAssociation();
        host_.setLanguage(language);
    }
    return Mode::Interactive;
}

void Shell::resultBox(BoxIcon icon, std::string text) {
    MessageBox box;
    box.icon = icon;
    box.title = kTitleMain;
    box.text = std::move(text);
    host_.showBox(box);
}

void Shell::runCommandLine(const QString &name) {
    const std::string resolved = ResolveLongPath(name.toStdString());
    const std::string &lang = host_.language;
    if (IsFirstPartPath(resolved)) {
        const JoinResult result = host_.join(resolved);
        exitCode_ = result.good() ? 0 : 1;
        if (result.good())
            resultBox(BoxIcon::Information, Text(Msg::CmdJoinDone, lang));
        else if (result.error != RunError::NoPartsFound) // that one has shown its own box
            resultBox(BoxIcon::Stop, Text(Msg::CmdJoinFailed, lang, {{'R', JoinFailureText(result, lang)}}));
        return;
    }
    const SplitResult result = host_.cut(resolved, kCommandLinePartSize, FolderOfPath(resolved));
    exitCode_ = result.good() ? 0 : 1;
    if (result.good())
        resultBox(BoxIcon::Information, Text(Msg::CmdSplitDone, lang, {{'N', std::to_string(result.partCount)}}));
    else
        resultBox(BoxIcon::Stop, SplitFailureText(result, lang));
}

void Shell::Form_QueryUnload() {
    const QString language = QString::fromStdString(host_.language);
    if (language != savedLanguage_)
        services_.settings->write(QString::fromUtf8(kSettingsApplication), QString::fromUtf8(kSettingsSection),
                                  QString::fromUtf8(kSettingsKey), language);
    host_.beginClosing();
}

int RunDesktop(const ShellServices &services, const QStringList &arguments) {
    Shell shell(services);
    MainForm form(shell.host());
    shell.form = &form;
    QEventLoop loop;
    std::unique_ptr<SplashForm> splash;
    const auto closeSequence = [&] {
        if (splash)
            return;
        shell.Form_QueryUnload();
        splash = std::make_unique<SplashForm>(shell.exitCode(), services.splashMilliseconds);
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
    return loop.exec();
}

int RunHeadless(const ShellServices &services, const QStringList &arguments) {
    Shell shell(services);
    shell.Form_Load(arguments);
    shell.Form_QueryUnload();
    return shell.exitCode();
}

} // namespace brolo::app
