#include "box_presenter.h"

#include "text_codec.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace brolo::app {
void QtBoxPresenter::Prepare(QMessageBox &dialog, const MessageBox &box) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (box.icon) {
    case BoxIcon::Information:
        icon = QMessageBox::Information;
        break;
    case BoxIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case BoxIcon::Question:
        icon = QMessageBox::Question;
        break;
    case BoxIcon::Stop:
        icon = QMessageBox::Critical;
        break;
    }
    const bool yesNo = box.buttons == BoxButtons::YesNo;
    const QString text = QString::fromStdString(WithLineFeeds(box.text));
    dialog.setIcon(icon);
    dialog.setWindowTitle(QString::fromStdString(box.title));
    dialog.setText(text);
    dialog.setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    dialog.setTextFormat(Qt::PlainText);
    if (yesNo)
        dialog.setDefaultButton(box.defaultAnswer == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    // The box is as wide as its widest line where the screen allows, so a path
    // stays on one line and no word is left alone on the last one; only a line
    // wider than the screen wraps.
    if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        int widest = 0;
        for (const QString &line : text.split(u'\n'))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line) + 2);
        const QScreen *screen = dialog.screen();
        // Room for the icon, the margins and the window's frame.
        const int room = screen != nullptr ? screen->availableGeometry().width() - 120 : widest;
        label->setMinimumWidth(std::min(widest, std::max(room, 200)));
    }
}

BoxAnswer QtBoxPresenter::show(QWidget *parent, const MessageBox &box) {
    QMessageBox dialog(parent);
    Prepare(dialog, box);
    const int result = dialog.exec();
    if (box.buttons != BoxButtons::YesNo)
        return BoxAnswer::Ok;
    return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

BoxAnswer ConsoleBoxPresenter::SafeAnswer(const MessageBox &box) {
    if (box.buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    switch (box.message) {
    case Msg::JoinNextPartNotFound: // Yes gives up waiting for a medium nobody can insert
    case Msg::FolderNotWritable:    // Yes gives up choosing
        return BoxAnswer::Yes;
    default: // above all: never overwrite a file unasked
        return BoxAnswer::No;
    }
}

BoxAnswer ConsoleBoxPresenter::show(QWidget *, const MessageBox &box) {
    std::FILE *stream = box.icon == BoxIcon::Information && box.buttons == BoxButtons::Ok ? stdout : stderr;
    std::fprintf(stream, "%s\n", WithLineFeeds(box.text).c_str());
    std::fflush(stream);
    return SafeAnswer(box);
}

} // namespace brolo::app
