#pragma once
// Boxes and folder browsers answered in advance, for the GUI tests.

#include "box_presenter.h"
#include "desktop_host.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace brolo::app::test {

class ScriptedBoxes : public BoxPresenter {
public:
    BoxAnswer show(QWidget *, const MessageBox &box) override {
        shown.push_back(box);
        if (onShow)
            onShow(box);
        if (!answers.empty()) {
            const BoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return ConsoleBoxPresenter::SafeAnswer(box);
    }
    std::vector<MessageBox> shown;
    std::deque<BoxAnswer> answers;
    // Runs while the box is up, as the user's time with a real one does.
    std::function<void(const MessageBox &)> onShow;
};

class ScriptedFolders : public FolderPicker {
public:
    QString browse(QWidget *, const QString &title, const QString &startIn) override {
        titles << title;
        startFolders << startIn;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers;
    QStringList titles;
    QStringList startFolders;
};

} // namespace brolo::app::test
