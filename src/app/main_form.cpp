#include "main_form.h"

#include "product.h"

#include <QCloseEvent>
#include <QIcon>

namespace brolo::app {

MainForm::MainForm() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                                            Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowIcon(QIcon(QStringLiteral(":/brolo/brolo.svg")));
    setFixedSize(339, 206);
    setStyleSheet(QStringLiteral("background-color: rgb(0, 64, 160);"));
}

void MainForm::closeEvent(QCloseEvent *event) {
    emit closing();
    event->accept();
}

} // namespace brolo::app
