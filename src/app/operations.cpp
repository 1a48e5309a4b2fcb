// The cut, the join and the destination panel as the user drives them.

#include "desktop_host.h"
#include "drawing.h"
#include "file_dialog.h"
#include "main_form.h"
#include "text_filter.h"

#include "decimal_size.h"
#include "file_helpers.h"
#include "part_set.h"
#include "result_texts.h"
#include "text_codec.h"
#include "text_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cerrno>
#include <limits>

namespace brolo::app {
namespace {

QString Qs(const std::string &text) { return QString::fromStdString(text); }

bool Blank(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace

void MainForm::connectOperations() {
    connect(cmd_cortar, &QPushButton::clicked, this, &MainForm::cmd_cortar_Click);
    connect(cmd_pegar, &QPushButton::clicked, this, &MainForm::cmd_pegar_Click);
    lblInitialize->onClick = [this] { lblInitialize_Click(); };
    b_Xcancelar->onClick = [this] { b_Xcancelar_Click(); };
    pegar->onClick = [this] { pegar_Click(); };
    b_Xcancelar2->onClick = [this] { b_Xcancelar2_Click(); };
    btn_select->onClick = [this] { btn_select_Click(); };
    cmdHecho->onClick = [this] { cmdHecho_Click(); };
    connect(des_sel, &QRadioButton::clicked, this, &MainForm::des_sel_Click);
    connect(des_nue, &QRadioButton::clicked, this, &MainForm::des_nue_Click);
    // Their keys are filtered in eventFilter(), which sees every event of the application.
}

void MainForm::setTitle(Msg text) {
    // Languages without a title of their own leave it as it is.
    if (const auto title = OwnText(text, LanguageId))
        setWindowTitle(Qs(*title));
}

void MainForm::resetActionLabel() {
    // Languages without a caption of their own leave the label as it is.
    if (const auto caption = OwnText(Msg::ActionLabelText, LanguageId))
        findChild<QLabel *>(QStringLiteral("lbl_cor_cor"))->setText(Qs(*caption));
}

void MainForm::messageBox(BoxIcon icon, const std::string &text, const char *title) {
    MessageBox box;
    box.icon = icon;
    box.title = title != nullptr ? title : kTitleMain;
    box.text = text;
    box.hideWindow = true;
    host.showBox(box);
}

// ---- The cut ----

namespace {

// Shows the open dialog; true with the chosen path in `chosen`.
bool PickFile(QWidget *owner, const std::string &languageId, const char *filter, std::uint32_t flags,
              QString &chosen) {
    FileDialog dialog;
    if (const auto title = OwnText(Msg::OpenTitle, languageId)) {
        dialog.DialogTitle = Qs(*title);
        dialog.titleSet = true;
    }
    dialog.Filter = QString::fromLatin1(filter);
    dialog.FilterIndex = 0;
    dialog.Flags = flags;
    dialog.hWndParent = owner;
    if (!dialog.Show(true))
        return false;
    chosen = dialog.Filename;
    return true;
}

} // namespace

void MainForm::txtSFName_Click() {
    QString chosen;
    if (!PickFile(this, LanguageId, "All Files (*.*)|*.*", FileDialog::OFN_FILEMUSTEXIST | FileDialog::OFN_HIDEREADONLY,
                  chosen)) {
        muestraCajas();
        return;
    }
    txtSFName->setText(chosen);
}

void MainForm::cmd_cortar_Click() {
    if (!atHome())
        return;
    ocultaCajas();
    txtSFName_Click();
    const QString path = txtSFName->text();
    if (Blank(path))
        return;
    setTitle(Msg::CutAsTitle);
    const std::string name = TrimBlanks(FileNameOfPath(path.toStdString()));
    txt_newname->setText(Qs(Remplaza(name, " ", "_", 1, -1, 0)));
    showPanel(Fra_cortar);
}

void MainForm::lblInitialize_Click() {
    pushbutton(*lblInitialize);
    setTitle(Msg::VersionTitleFirst);
    lblInitialize->setEnabled(false);
    host.clearCancelFlag();
    if (Blank(txtSFName->text())) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitNoSourceChosen, LanguageId));
        lblInitialize->setEnabled(true);
        return;
    }
    if (chkOrigen->isChecked()) {
        destinationFolder = FolderOfPath(txtSFName->text().toStdString());
        cortar_archivo();
        return;
    }
    placePanel(Fra_destino, Fra_cortar->pos());
    btn_select_Click();
}

QString MainForm::NormalisedSizeText(const QString &text) {
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text;
    return text.left(point + 1) + text.mid(point + 1, 2);
}

std::int64_t MainForm::PartSizeBytes(const QString &text) {
    // The leading number of the text in MiB, read exactly: 1.45 gives 1,520,435
    // bytes; a number too large for any file gives the largest size.
    const std::string utf8 = text.toStdString();
    const std::size_t start = utf8.find_first_not_of(' ');
    if (start == std::string::npos)
        return 0;
    return DecimalTimes(ReadDecimal(std::string_view(utf8).substr(start)), 1048576)
        .value_or(std::numeric_limits<std::int64_t>::max());
}

std::string MainForm::ElapsedTimeText(std::int64_t total, const std::string &languageId) {
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total - 3600 * hours) / 60;
    const std::int64_t seconds = total - 3600 * hours - 60 * minutes;
    if (seconds == 0)
        return "";
    const auto two = [](std::int64_t value) {
        std::string digits = std::to_string(value);
        if (digits.size() < 2)
            digits.insert(0, "0");
        return digits.substr(digits.size() - 2);
    };
    std::string t = two(hours) + "h:" + two(minutes) + "m:" + two(seconds) + " segundo";
    if (t.rfind("00h:", 0) == 0)
        t.erase(0, 4);
    if (t.rfind("00m:", 0) == 0)
        t.erase(0, 4);
    if (t.rfind('0', 0) == 0)
        t.erase(0, 1);
    t += seconds == 1 ? " !" : "s !";
    return Text(Msg::SplitElapsedLabel, languageId) + t + "\r\n\r\n";
}

void MainForm::cortar_archivo() {
    const auto finish = [this] {
        host.clearCancelFlag();
        resetActionLabel();
        parkPanel(Fra_cortar);
        txtSFName->clear();
        txt_newname->clear();
        setTitle(Msg::VersionTitleSecond);
        lblInitialize->setEnabled(true);
        muestraCajas();
    };
    if (TrimBlanks(destinationFolder).empty()) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitNoDestination, LanguageId));
        finish();
        return;
    }
    if (!FolderIsWritable(destinationFolder)) {
        messageBox(BoxIcon::Stop, Text(Msg::SplitCannotWrite, LanguageId, {{'X', destinationFolder}}));
        finish();
        return;
    }
    txtSegSize->setText(NormalisedSizeText(txtSegSize->text()));
    const std::int64_t partSize = PartSizeBytes(txtSegSize->text());
    const std::string source = txtSFName->text().toStdString();
    host.setBusyPointer(true);
    const SplitResult result = host.cut(source, partSize, destinationFolder);
    host.setBusyPointer(false);
    if (result.good()) {
        if (chkDelete[0]->isChecked()) {
            const RunResult removal = DeleteCutSource(source, result.firstPart, result.partCount, host);
            if (!removal.good())
                messageBox(BoxIcon::Stop, Text(Msg::SourceNotDeleted, LanguageId,
                                               {{'X', source}, {'R', SystemReason(removal.systemError)}}));
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(result.ended - result.started).count();
        messageBox(BoxIcon::Information,
                   ElapsedTimeText(seconds, LanguageId) +
                       Text(Msg::SplitDone, LanguageId, {{'N', std::to_string(result.partCount)}}));
    } else {
        messageBox(BoxIcon::Stop, SplitFailureText(result, LanguageId));
    }
    lblInitialize->setEnabled(true);
    txtSFName->clear();
    chkCrc->setChecked(false);
    host.setBusyPointer(false);
    finish();
}

void MainForm::b_Xcancelar_Click() {
    pushbutton(*b_Xcancelar);
    host.setCancelFlag();
    resetActionLabel();
    lblInitialize->setEnabled(true);
    parkPanel(Fra_cortar);
    txtSFName->clear();
    txt_newname->clear();
    setTitle(Msg::VersionTitleCancel);
    muestraCajas();
}

namespace {

// Tab moves the focus on, Enter runs the panel and Escape cancels it: keys,
// not characters the box could take.
bool MovesFocus(const QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

bool MainForm::filterSizeKey(QKeyEvent *event) {
    const QString text = event->text();
    if (text.isEmpty() || MovesFocus(event))
        return false; // not a character: moving the caret or the focus and the like
    const QChar c = text.front();
    if (c == u'\b')
        return false;
    // A point only while the focused box holds none; every other character is dropped.
    const auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return !SizeCharacter(c, focused != nullptr ? focused->text() : QString());
}

// ---- The destination panel ----

void MainForm::btn_select_Click() {
    pushbutton(*btn_select);
    for (;;) {
        destinationFolder = host.chooseTargetFolder();
        if (!TrimBlanks(destinationFolder).empty()) {
            des_sel->setVisible(true);
            des_nue->setVisible(true);
            cmdHecho->setVisible(true);
            return;
        }
        MessageBox box;
        box.buttons = BoxButtons::YesNo;
        box.icon = BoxIcon::Question;
        box.title = kTitleOneBlank;
        box.text = Text(Msg::DestinationCancelQuestion, LanguageId);
        box.defaultAnswer = BoxAnswer::No;
        box.message = Msg::DestinationCancelQuestion;
        if (host.showBox(box) == BoxAnswer::Yes)
            break;
    }
    // The cut is abandoned.
    host.clearCancelFlag();
    auto *caption = findChild<QLabel *>(QStringLiteral("lbl_cor_cor"));
    caption->setText(Qs(Text(Msg::DestAbandonCaption, LanguageId)));
    FitCaption(caption);
    caption->setEnabled(true);
    placePanel(Fra_cortar, QPoint(Fra_cortar->x(), Px(kParkedTop)));
    placePanel(Fra_destino, QPoint(Fra_destino->x(), Px(kParkedTop)));
    txtSFName->clear();
    newFolderName.clear();
    txt_newname->clear();
    setTitle(Msg::VersionTitleCancel);
    lblInitialize->setEnabled(true);
    muestraCajas();
}

void MainForm::des_sel_Click() {
    Txt_Folder->clear();
    Txt_Folder->setEnabled(false);
}

void MainForm::des_nue_Click() {
    Txt_Folder->clear();
    Txt_Folder->setEnabled(true);
    Txt_Folder->setFocus();
}

bool MainForm::filterFolderKey(QKeyEvent *event) {
    const QString text = event->text();
    if (text.isEmpty() || MovesFocus(event))
        return false;
    const QChar c = text.front();
    if (FolderNameCharacter(c))
        return false;
    if (c == u'\b') {
        // The removal is done here and the key itself dropped.
        const int caret = Txt_Folder->cursorPosition();
        if (!Txt_Folder->text().isEmpty() && caret >= 1) {
            QString value = Txt_Folder->text();
            value.remove(caret - 1, 1);
            Txt_Folder->setText(value);
            Txt_Folder->setCursorPosition(caret - 1);
        }
        return true;
    }
    return true;
}

void MainForm::cmdHecho_Click() {
    pushbutton(*cmdHecho);
    if (des_nue->isChecked()) {
        if (Blank(Txt_Folder->text())) {
            MessageBox box;
            box.icon = BoxIcon::Warning;
            box.title = kTitleOneBlank;
            box.text = Text(Msg::NewFolderNameMissing, LanguageId);
            box.message = Msg::NewFolderNameMissing;
            host.showBox(box);
        } else {
            destinationFolder = WithTrailingSeparator(destinationFolder);
            newFolderName = Txt_Folder->text().trimmed().toLower().toStdString();
            const std::string path = destinationFolder + newFolderName;
            if (MakeFolderPath(path))
                destinationFolder = path;
        }
    }
    parkPanel(Fra_destino);
    Fra_cortar->setVisible(true);
    Txt_Folder->clear();
    Txt_Folder->setEnabled(false);
    des_nue->setVisible(false);
    des_sel->setChecked(true);
    des_sel->setVisible(false);
    cortar_archivo();
}

// ---- The join ----

void MainForm::txtSegfname_Click() {
    QString chosen;
    if (!PickFile(this, LanguageId, "Brolo Files (*.0)|*.0",
                  FileDialog::OFN_CREATEPROMPT | FileDialog::OFN_FILEMUSTEXIST | FileDialog::OFN_HIDEREADONLY, chosen)) {
        muestraCajas();
        return;
    }
    txtSegfname->setText(chosen);
}

void MainForm::cmd_pegar_Click() {
    if (!atHome())
        return;
    ocultaCajas();
    txtSegfname_Click();
    if (Blank(txtSegfname->text()))
        return;
    showPanel(Fra_pegar);
    std::int16_t zero = 0;
    DrawProgress(zero, barra);
}

void MainForm::pegar_Click() {
    pushbutton(*pegar);
    runJoin();
}

JoinResult MainForm::pegabroloori(const std::string &firstPart) { return host.join(firstPart); }

void MainForm::runJoin() {
    setTitle(Msg::JoinRunTitle);
    host.clearCancelFlag();
    if (Blank(txtSegfname->text())) {
        messageBox(BoxIcon::Stop, Text(Msg::JoinNoFileChosen, LanguageId));
        muestraCajas();
        return;
    }
    pegar->setEnabled(false);
    const JoinResult result = pegabroloori(txtSegfname->text().toStdString());
    pegar->setEnabled(true);
    if (result.good()) {
        messageBox(BoxIcon::Information, Text(Msg::JoinDoneNotice, LanguageId));
        for (const std::string &part : result.partsNotDeleted)
            messageBox(BoxIcon::Stop, Text(Msg::PartsNotDeleted, LanguageId, {{'X', part}}));
    } else if (result.error != RunError::NoPartsFound) { // that one has shown its own box
        messageBox(BoxIcon::Stop, JoinFailureText(result, LanguageId));
    }
    txtSegfname->clear();
    CheckDest->setChecked(true);
    chkDelete[1]->setChecked(false);
    CheckMacLeo->setChecked(false);
    host.setBusyPointer(false);
    parkPanel(Fra_pegar);
    muestraCajas();
}

void MainForm::b_Xcancelar2_Click() {
    pushbutton(*b_Xcancelar2);
    host.setCancelFlag();
    parkPanel(Fra_pegar);
    pegar->setEnabled(true);
    setTitle(Msg::VersionTitleCancel);
    muestraCajas();
}

} // namespace brolo::app
