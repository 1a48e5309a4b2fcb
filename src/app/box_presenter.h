#pragma once
// Where the engines' and the shell's message boxes appear. The desktop shows
// Qt boxes; without a display the text goes to the terminal and every question
// gets its safe answer; tests answer from a script.

#include "message_box.h"

#include <QStringList>

class QFontMetrics;
class QMessageBox;
class QWidget;

namespace brolo::app {

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    virtual BoxAnswer show(QWidget *parent, const MessageBox &box) = 0;
};

class QtBoxPresenter : public BoxPresenter {
public:
    BoxAnswer show(QWidget *parent, const MessageBox &box) override;
    // Sets `dialog` up to show `box`, as show() does before it waits.
    static void Prepare(QMessageBox &dialog, const MessageBox &box);
    // A line as lines no wider than `room`: broken after blanks and path
    // separators first, then wherever a piece reaches the edge.
    static QStringList WrappedToRoom(const QString &line, const QFontMetrics &metrics, int room);
};

class ConsoleBoxPresenter : public BoxPresenter {
public:
    BoxAnswer show(QWidget *parent, const MessageBox &box) override;
    // The answer a question gets when nobody can be asked.
    static BoxAnswer SafeAnswer(const MessageBox &box);
};

} // namespace brolo::app
