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
#include <memory>

namespace brolo::app {

Shell::Shell(const ShellServices &services) : services_(services), host_(*services.boxes, *services.folders) {}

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
        // Nothing else happens: a named file is neither processed nor handed on.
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
    if (shell.Form_Load(arguments) == Shell::Mode::Interactive) {
        QObject::connect(&form, &MainForm::closing, &loop, closeSequence);
        form.show();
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
