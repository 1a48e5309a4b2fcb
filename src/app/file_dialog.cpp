#include "file_dialog.h"

#include "accessibility.h"

#include <QFileDialog>
#include <QFileInfo>

namespace brolo::app {
namespace {
QtFileDialogBackend g_qtBackend;
} // namespace

FileDialogBackend *FileDialog::backend = &g_qtBackend;

QString StripAtNull(const QString &text) { return QString::fromStdString(window::UpToNul(text.toStdString())); }

bool FileDialog::Show(bool openDialog) {
    const std::optional<QString> chosen = backend->run(*this, openDialog);
    if (!chosen || chosen->isEmpty())
        return false;
    Filename = StripAtNull(*chosen);
    FileTitle = QFileInfo(Filename).fileName();
    return true;
}

QStringList QtFileDialogBackend::NameFilters(const QString &filter) {
    QStringList filters;
    for (const auto &[description, given] : window::FilterPairs(filter.toStdString())) {
        // "*.*" means every file there; here many names have no point at all.
        const std::string pattern = given == "*.*" ? "*" : given;
        filters << QString::fromStdString(pattern.empty() ? description : description + " (" + pattern + ")");
    }
    return filters;
}

void QtFileDialogBackend::Configure(QFileDialog &box, const FileDialog &dialog, bool openDialog) {
    box.setOption(QFileDialog::DontUseNativeDialog); // the same dialog on every desktop
    // The descriptions already name their patterns: the list shows them as they are.
    box.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.titleSet)
        box.setWindowTitle(dialog.DialogTitle);
    box.setAcceptMode(openDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    box.setFileMode(openDialog && (dialog.Flags & FileDialog::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                                 : QFileDialog::AnyFile);
    const QStringList filters = NameFilters(dialog.Filter);
    box.setNameFilters(filters);
    if (dialog.FilterIndex > 1 && dialog.FilterIndex <= filters.size())
        box.selectNameFilter(filters[dialog.FilterIndex - 1]);
    if (!dialog.InitialDir.isEmpty())
        box.setDirectory(dialog.InitialDir);
    if (!dialog.DefaultExt.isEmpty())
        box.setDefaultSuffix(dialog.DefaultExt);
    if (!dialog.Filename.isEmpty())
        box.selectFile(dialog.Filename);
}

std::optional<QString> QtFileDialogBackend::run(const FileDialog &dialog, bool openDialog) {
    QFileDialog box(dialog.hWndParent);
    Configure(box, dialog, openDialog);
    // Where the last file was picked, unless the caller names a folder: Qt's
    // own memory of the last folder is shared with the folder chooser, which
    // starts at the root.
    if (dialog.InitialDir.isEmpty() && !lastFolder_.isEmpty())
        box.setDirectory(lastFolder_);
    const int answer = box.exec();
    ReturnActivation(dialog.hWndParent);
    if (answer != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = box.selectedFiles().first();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

std::optional<QString> ScriptedFileDialogBackend::run(const FileDialog &dialog, bool) {
    titles.push_back(dialog.titleSet ? dialog.DialogTitle : QStringLiteral("<default>"));
    filters.push_back(dialog.Filter);
    flags.push_back(dialog.Flags);
    if (answers.empty())
        return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

} // namespace brolo::app
