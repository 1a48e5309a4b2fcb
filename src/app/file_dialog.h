#pragma once
// The open and save dialog behind the two file pickers. Show() asks a backend:
// Qt's own file dialog in the program, a scripted one in tests.

#include "commands.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

class QWidget;

class QFileDialog;

namespace brolo::app {

class FileDialog;

class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    // The chosen full path, or no value when the user cancelled.
    virtual std::optional<QString> run(const FileDialog &dialog, bool openDialog) = 0;
};

class QtFileDialogBackend : public FileDialogBackend {
public:
    std::optional<QString> run(const FileDialog &dialog, bool openDialog) override;
    // "desc|pattern|desc|pattern" as Qt's name filters.
    static QStringList NameFilters(const QString &filter);
    // Sets `box` up as run() shows it.
    static void Configure(QFileDialog &box, const FileDialog &dialog, bool openDialog);

private:
    QString lastFolder_; // of the last file picked
};

// Answers from a queue; records the dialogs it was shown.
class ScriptedFileDialogBackend : public FileDialogBackend {
public:
    std::optional<QString> run(const FileDialog &dialog, bool openDialog) override;
    // A path to choose, or "" for a cancelled dialog.
    std::deque<QString> answers;
    std::deque<QString> titles;
    std::deque<QString> filters;
    std::deque<std::uint32_t> flags;
};

class FileDialog {
public:
    static constexpr std::uint32_t OFN_FILEMUSTEXIST = window::kPickMustExist;
    static constexpr std::uint32_t OFN_CREATEPROMPT = window::kPickCreatePrompt;
    static constexpr std::uint32_t OFN_HIDEREADONLY = window::kPickHideReadOnly;

    QString DefaultExt;
    QString DialogTitle;
    QString Filename;
    QString FileTitle;
    QString InitialDir;
    QString Filter;
    std::int16_t FilterIndex = 0;
    std::uint32_t Flags = 0;
    std::int16_t MaxFileSize = 0;
    QWidget *hWndParent = nullptr;
    // Whether DialogTitle was set at all (unset: the dialog's own default title).
    bool titleSet = false;

    // True when the user confirmed a file: Filename and FileTitle then hold it.
    bool Show(bool openDialog);

    // The backend every FileDialog uses; the program's is Qt's dialog.
    static FileDialogBackend *backend;
};

// The text before the first NUL character.
QString StripAtNull(const QString &text);

} // namespace brolo::app
