#include "box_presenter.h"

#include "accessibility.h"

#include "window_host.h"

#include "text_codec.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QStringList>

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
    QString text = QString::fromStdString(WithLineFeeds(box.text));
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
        const QFontMetrics metrics = label->fontMetrics();
        int widest = 0;
        for (const QString &line : text.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
        const QScreen *screen = dialog.screen();
        // Room for the icon, the margins and the window's frame.
        const int room = std::max(screen != nullptr ? screen->availableGeometry().width() - 120 : widest, 200);
        if (widest > room) {
            // A word wrap cannot break a long path, which the label would clip.
            QStringList lines;
            for (const QString &line : text.split(u'\n'))
                lines += WrappedToRoom(line, metrics, room - 2);
            text = lines.join(u'\n');
            dialog.setText(text);
        }
        label->setMinimumWidth(std::min(widest, room));
    }
}

QStringList QtBoxPresenter::WrappedToRoom(const QString &line, const QFontMetrics &metrics, int room) {
    // Pieces end after a blank or a path separator; a piece wider than the
    // room on its own is cut where it reaches the edge.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == u' ' || line[i] == u'/' || line[i] == u'\\') {
            pieces += line.mid(start, i + 1 - start);
            start = i + 1;
        }
    if (start < line.size())
        pieces += line.mid(start);
    QStringList lines;
    QString current;
    for (QString piece : pieces) {
        if (metrics.horizontalAdvance(current + piece) <= room) {
            current += piece;
            continue;
        }
        if (!current.isEmpty())
            lines += current;
        current.clear();
        while (metrics.horizontalAdvance(piece) > room) {
            qsizetype fit = 1;
            while (fit < piece.size() && metrics.horizontalAdvance(piece.left(fit + 1)) <= room)
                ++fit;
            lines += piece.left(fit);
            piece = piece.mid(fit);
        }
        current = piece;
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines += current;
    return lines;
}

BoxAnswer QtBoxPresenter::show(QWidget *parent, const MessageBox &box) {
    QMessageBox dialog(parent);
    Prepare(dialog, box);
    const int result = dialog.exec();
    ReturnActivation(parent);
    if (box.buttons != BoxButtons::YesNo)
        return BoxAnswer::Ok;
    return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

BoxAnswer ConsoleBoxPresenter::SafeAnswer(const MessageBox &box) { return window::WindowHost::SafeAnswer(box); }

BoxAnswer ConsoleBoxPresenter::show(QWidget *, const MessageBox &box) {
    std::FILE *stream = box.icon == BoxIcon::Information && box.buttons == BoxButtons::Ok ? stdout : stderr;
    std::fprintf(stream, "%s\n", WithLineFeeds(box.text).c_str());
    std::fflush(stream);
    return SafeAnswer(box);
}

} // namespace brolo::app
