#pragma once
// The main window. For now it carries the title and the icon and hands its
// close to the shell's close sequence; the boxes and panels live here later.

#include <QWidget>

namespace brolo::app {

class MainForm : public QWidget {
    Q_OBJECT
public:
    MainForm();

signals:
    // The window is closing, whatever the reason; it never refuses to close.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace brolo::app
