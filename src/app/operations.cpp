// The cut, the join and the destination panel as the user drives them.

#include "desktop_host.h"
#include "drawing.h"
#include "file_dialog.h"
#include "main_form.h"
#include "text_filter.h"

#include "decimal_size.h"
#include "form.h"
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

} // namespace

void MainForm::connectOperations() {
    commands_ = std::make_unique<window::Commands>(*this, host, host.language);
    window::Commands *commands = commands_.get();
    // The hidden triggers, the panels' faces and the destination options run
    // the command the layer gives their click; the boxes have their own press.
    for (const window::Control &control : window::MainFormControls()) {
        const std::string_view name = control.name;
        const auto run = [commands, name] { commands->click(name); };
        if (control.role == window::Role::Trigger || control.role == window::Role::Radio)
            connect(static_cast<QAbstractButton *>(this->control(name)), &QAbstractButton::clicked, this, run);
        else if (control.role == window::Role::Face && !window::PanelOf(name).empty())
            static_cast<Surface *>(this->control(name))->onClick = run;
    }
    // Their keys are filtered in eventFilter(), which sees every event of the application.
}

// ---- The window's controls as the commands reach them ----

std::string MainForm::text(std::string_view name) const {
    const QWidget *widget = control(name);
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text().toStdString();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text().toStdString();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text().toStdString();
    return {};
}

void MainForm::setText(std::string_view name, const std::string &value) {
    QWidget *widget = control(name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(Qs(value));
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(Qs(value));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(Qs(value));
}

void MainForm::fitCaption(std::string_view name) { FitCaption(control(name)); }

bool MainForm::checked(std::string_view name) const {
    const auto *button = qobject_cast<const QAbstractButton *>(control(name));
    return button != nullptr && button->isChecked();
}

void MainForm::setChecked(std::string_view name, bool on) {
    if (auto *button = qobject_cast<QAbstractButton *>(control(name)))
        button->setChecked(on);
}

bool MainForm::visible(std::string_view name) const {
    const QWidget *widget = control(name);
    return widget != nullptr && !widget->isHidden();
}

void MainForm::setVisible(std::string_view name, bool shown) { control(name)->setVisible(shown); }

void MainForm::setEnabled(std::string_view name, bool enabled) { control(name)->setEnabled(enabled); }

void MainForm::focus(std::string_view name) { control(name)->setFocus(); }

int MainForm::panelLeft(std::string_view panel) const { return control(panel)->x(); }

int MainForm::panelTop(std::string_view panel) const { return control(panel)->y(); }

void MainForm::placePanel(std::string_view panel, int left, int top) {
    // A hidden widget hears of its move only once shown: the panels' view is
    // settled here, where every panel moves.
    control(panel)->move(left, top);
    showPanelsInView();
    keepFocusInView();
}

void MainForm::viewChanged() { keepFocusInView(); }

void MainForm::setTitle(const std::string &title) { setWindowTitle(Qs(title)); }

void MainForm::flash(std::string_view face) {
    if (auto *surface = qobject_cast<Surface *>(control(face)))
        pushbutton(*surface);
}

void MainForm::drawProgress(std::string_view strip, std::int16_t &percent) {
    DrawProgress(percent, static_cast<Surface *>(control(strip)));
}

BoxAnswer MainForm::showBox(const MessageBox &box) { return host.showBox(box); }

std::optional<std::string> MainForm::pickFile(const window::FilePick &pick) {
    FileDialog dialog;
    if (!pick.title.empty()) {
        dialog.DialogTitle = Qs(pick.title);
        dialog.titleSet = true;
    }
    dialog.Filter = Qs(pick.filter);
    dialog.FilterIndex = 0;
    dialog.Flags = pick.flags;
    dialog.hWndParent = this;
    if (!dialog.Show(true))
        return std::nullopt;
    return dialog.Filename.toStdString();
}

// ---- The commands, described in the portable layer ----

void MainForm::ocultaCajas() { commands_->ocultaCajas(); }
void MainForm::muestraCajas() { commands_->muestraCajas(); }
void MainForm::showPanel(Surface *panel) { commands_->showPanel(panel->objectName().toStdString()); }
void MainForm::parkPanel(Surface *panel) { commands_->parkPanel(panel->objectName().toStdString()); }

// ---- The keys the boxes take ----

namespace {

// Tab moves the focus on, Enter runs the panel and Escape cancels it: keys,
// not characters the box could take.
bool IsCommandKey(const QKeyEvent *event) {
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
    if (text.isEmpty() || IsCommandKey(event))
        return false; // not a character: moving the caret or the focus and the like
    const QChar c = text.front();
    if (c == u'\b')
        return false;
    // A point only while the focused box holds none; every other character is dropped.
    const auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return !SizeCharacter(c, focused != nullptr ? focused->text() : QString());
}

bool MainForm::filterFolderKey(QKeyEvent *event) {
    const QString text = event->text();
    if (text.isEmpty() || IsCommandKey(event))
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

} // namespace brolo::app
