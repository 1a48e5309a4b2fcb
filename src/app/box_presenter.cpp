#include "box_presenter.h"

#include "text_codec.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace brolo::app {
BoxAnswer QtBoxPresenter::show(QWidget *parent, const MessageBox &box) {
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
    QMessageBox dialog(icon, QString::fromStdString(box.title), QString::fromStdString(WithLineFeeds(box.text)),
                       yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, parent);
    dialog.setTextFormat(Qt::PlainText);
    if (yesNo)
        dialog.setDefaultButton(box.defaultAnswer == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    const int result = dialog.exec();
    if (!yesNo)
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
