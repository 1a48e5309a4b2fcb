// The main window on the offscreen platform: its tree against the layout, the
// views, the captions, the painted pixels, help, the shadow and the mouse.

#include "box_presenter.h"
#include "scripted_ui.h"
#include "desktop_host.h"
#include "drawing.h"
#include "file_dialog.h"
#include "main_form.h"
#include "shadow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QMessageBox>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

using namespace brolo;
using namespace brolo::app;

namespace {

// Caption of a label or a radio button, and an empty string for other widgets. A null widget gives
// an empty string too, because qobject_cast passes null through, so a name that child() cannot
// find ends in a failed comparison and not in a crash. Shares its name with the program's Text,
// which takes a message and a language; the argument types choose between them.
QString Text(QWidget *widget) {
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *radio = qobject_cast<QRadioButton *>(widget))
        return radio->text();
    return {};
}

// Keeps the positions in the tests in the layout's own unit. Fifteen twips make a pixel: the logo
// is 1710 by 1830 twips and its picture 114 by 122 pixels.
int Twips(int twips) { return Px(twips); }

} // namespace

// Checks a whole MainForm against scripted boxes, folders and file pickers, so that no test waits
// for a person. Qt Test runs the private slots in turn, with init before and cleanup after each of
// them, and once for each data row where a slot has a _data partner. A test therefore starts from
// a newly built window that has been neither shown nor started; those that need painted surfaces,
// a language or focus call StartUp, mi_lengua or show themselves and wait for the window system.
class MainFormTest : public QObject {
    Q_OBJECT

    test::ScriptedBoxes boxes_;
    // Like boxes_, handed to the host in init, and lives as long as the test object, so that what
    // a test writes into it stays there for the next one.
    test::ScriptedFolders folders_;
    ScriptedFileDialogBackend files_; // every picker is cancelled
    // Declared after the scripted objects it is built on and before the window built on it, so
    // that destruction in reverse order takes the window first, then the host, then the scripts.
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<MainForm> form_;

    // Looks a widget up by its object name at any depth below the window. The warning gives the
    // missing name, which the failing comparison after it would not show.
    QWidget *child(const char *name) const {
        QWidget *widget = form_->findChild<QWidget *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qWarning("no child %s", name);
        return widget;
    }

private slots:
    // Points the file dialogs at the scripted backend before the window exists, then builds the
    // host and the window on it. The list of shown boxes is emptied, so tests can count from zero.
    // The picker titles, the scripted answers and the onShow hook are not reset here: a test that
    // sets the hook puts it back, and one that counts titles compares with the count it found.
    void init() {
        FileDialog::backend = &files_;
        boxes_.shown.clear();
        host_ = std::make_unique<DesktopHost>(boxes_, folders_);
        form_ = std::make_unique<MainForm>(*host_);
    }
    // The window goes first because it was built on the host.
    void cleanup() {
        form_.reset();
        host_.reset();
    }

    // One row for each control: its name, its parent's name and its rectangle in twips, relative
    // to that parent. The name is also the row's tag, so a failure says which control moved.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        // Plain C strings and integers keep the table readable; the loop below turns them into the
        // column types that QFETCH expects. The types there must match those given to addColumn.
        const struct {
            const char *name, *parent;
            int l, t, w, h;
        } rows[] = {
            {"Fra_destino", "MainForm", 150, 5250, 4660, 2320}, {"Fra_pegar", "MainForm", 150, 2925, 4660, 2320},
            {"Fra_cortar", "MainForm", 150, 7725, 4660, 2320},  {"caja3", "MainForm", 3150, 9300, 1365, 285},
            {"cmd_pegar", "MainForm", 1125, 9150, 840, 240},    {"cmd_cortar", "MainForm", 2025, 9150, 915, 270},
            {"caja2", "MainForm", 2175, 225, 1365, 795},        {"caja1", "MainForm", 3300, 1170, 1365, 795},
            {"PIC_PIC", "MainForm", 300, 2175, 4380, 255},      {"p2", "MainForm", 1425, 9570, 630, 435},
            {"p1", "MainForm", 1500, 9570, 630, 435},           {"c2", "MainForm", 1500, 9570, 720, 435},
            {"c1", "MainForm", 1650, 9570, 720, 435},           {"Image1", "MainForm", 300, 180, 1710, 1830},
            {"txtSegfname", "MainForm", -75, 9570, 3240, 285},  {"txtSFName", "MainForm", -75, 9660, 3240, 285},
            {"des_sel", "Fra_destino", 75, 825, 4515, 225},     {"des_nue", "Fra_destino", 75, 1125, 4515, 225},
            {"btn_select", "Fra_destino", 780, 225, 3090, 390}, {"cmdHecho", "Fra_destino", 2580, 1770, 1890, 390},
            {"Txt_Folder", "Fra_destino", 405, 1350, 2040, 285}, {"barra", "Fra_pegar", 300, 375, 4110, 256},
            {"CheckMacLeo", "Fra_pegar", 2715, 765, 195, 195},  {"chkDelete(1)", "Fra_pegar", 420, 1065, 195, 195},
            {"CheckDest", "Fra_pegar", 420, 765, 195, 195},     {"pegar", "Fra_pegar", 495, 1500, 1740, 390},
            {"b_Xcancelar2", "Fra_pegar", 2445, 1500, 1740, 390}, {"lbl_crc1", "Fra_pegar", 2955, 765, 1425, 195},
            {"lbl_borrar", "Fra_pegar", 660, 1065, 1890, 195},  {"lbl_oriDes1", "Fra_pegar", 660, 765, 1920, 195},
            {"txt_newname", "Fra_cortar", 225, 150, 4140, 315}, {"chkDelete(0)", "Fra_cortar", 375, 1215, 195, 195},
            {"chkCrc", "Fra_cortar", 2715, 945, 195, 195},      {"chkOrigen", "Fra_cortar", 375, 945, 195, 195},
            {"txtSegSize", "Fra_cortar", 1350, 525, 780, 285},  {"picProgress", "Fra_cortar", 450, 1500, 3690, 256},
            {"lblInitialize", "Fra_cortar", 450, 1800, 1740, 390}, {"b_Xcancelar", "Fra_cortar", 2400, 1800, 1740, 390},
            {"lbl_crc2", "Fra_cortar", 2970, 945, 1500, 195},   {"lbl_oriDes2", "Fra_cortar", 720, 945, 1770, 195},
            {"lbl_borrar2", "Fra_cortar", 720, 1215, 1665, 195}, {"lbl_size", "Fra_cortar", 375, 555, 1065, 195},
            {"Label(2)", "Fra_cortar", 2175, 600, 360, 195},    {"ImgCortar", "caja1", 340, 75, 720, 435},
            {"lblCortar", "caja1", 0, 520, 1365, 315},          {"ImgPegar", "caja2", 370, 75, 630, 435},
            {"lblPegar", "caja2", 0, 520, 1365, 315},           {"lblAyuda", "caja3", 75, 0, 1365, 315},
            {"lblselect", "btn_select", 0, 75, 3080, 315},      {"lblHecho", "cmdHecho", 0, 75, 1860, 315},
            {"lbl_peg_peg", "pegar", 0, 70, 1740, 315},         {"lbl_peg_can", "b_Xcancelar2", 0, 70, 1740, 315},
            {"lbl_cor_cor", "lblInitialize", 0, 70, 1740, 315}, {"lbl_cor_can", "b_Xcancelar", 0, 75, 1740, 315},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.parent)
                                    << QRect(row.l, row.t, row.w, row.h);
    }

    // Runs on a new window for each row. The parent is compared before the geometry because a
    // rectangle means nothing without the widget it is relative to. As an example, Image1 at 300,
    // 180 with 1710 by 1830 twips has to stand at pixel 20, 12 and measure 114 by 122.
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        QWidget *widget = form_->findChild<QWidget *>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), TwipRect(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    // The state the constructor alone leaves: nothing here calls StartUp or shows the window. A
    // change that moves work from StartUp into the constructor, or back, shows up in this test.
    void zOrderAndInitialState() {
        // Earlier in the layout lies above: the join panel covers the boxes it parks over.
        const QObjectList &children = form_->children();
        // Qt keeps sibling widgets in stacking order in the children list, with the topmost last,
        // so a greater index lies above a smaller one.
        const auto at = [&](const char *name) { return children.indexOf(child(name)); };
        QVERIFY(at("Fra_destino") > at("Fra_pegar"));
        QVERIFY(at("Fra_pegar") > at("caja2"));
        QVERIFY(at("caja1") > at("PIC_PIC"));
        QVERIFY(at("Image1") > at("txtSFName"));
        QCOMPARE(form_->size(), QSize(333, 174));
        // The title before a language has been applied has no leading space. The titles the
        // languages set do have one, as captions() expects, and this is how startUpSequence tells
        // that an unknown language changed nothing.
        QCOMPARE(form_->windowTitle(), QStringLiteral("Brolo v3.7"));
        QVERIFY(form_->chkCrc->isChecked() && form_->chkOrigen->isChecked() && form_->CheckDest->isChecked());
        QVERIFY(!form_->chkDelete[0]->isChecked() && !form_->chkDelete[1]->isChecked());
        QVERIFY(!form_->CheckMacLeo->isChecked());
        QCOMPARE(form_->txtSegSize->text(), QStringLiteral("2.5"));
        // isHidden asks whether the widget itself was hidden. isVisible would be false for every
        // control here, because the window has not been shown, and would prove nothing.
        QVERIFY(form_->des_sel->isChecked() && form_->des_sel->isHidden() && form_->des_nue->isHidden());
        QVERIFY(form_->cmdHecho->isHidden() && !form_->Txt_Folder->isEnabled());
        QCOMPARE(form_->Image1->toolTip(), QStringLiteral(" Click derecho  - aqui "));
        QCOMPARE(form_->Image1->pixmap().size(), QSize(114, 122));
        QCOMPARE(form_->c1->pixmap().size(), QSize(48, 29));
        QCOMPARE(form_->p2->pixmap().size(), QSize(42, 29));
        QCOMPARE(Text(child("lbl_cor_cor")), QStringLiteral("Metele Brolo"));
        QVERIFY(form_->txtSFName->text().isEmpty() && form_->txtSegfname->text().isEmpty());
        // The timer has its interval but stands still until StartUp starts it; startUpSequence
        // follows it from there.
        QVERIFY(!form_->Timer_pinta.isActive());
        QCOMPARE(form_->Timer_pinta.interval(), 300);
        // Languages: six visible entries, two hidden, a separator and help.
        QStringList visible;
        // Collects what a person would read in the menu, in order. The separator is left out
        // because it has no text to compare, and the hidden entries because they must not appear.
        for (QAction *action : form_->mnu_titulo->actions())
            if (action->isVisible() && !action->isSeparator())
                visible << action->text();
        QCOMPARE(visible, (QStringList{QStringLiteral("English"), QStringLiteral("Castellano"),
                                       QStringLiteral("Deutsch"), QStringLiteral("Français"),
                                       QStringLiteral("Italian"), QStringLiteral("Catalan"), QStringLiteral("Help")}));
        QCOMPARE(form_->mnu_titulo->title(), QStringLiteral("Languages:"));
    }

    // Walks the panels through the places they take during work: shown at 150 by 130 twips inside
    // the window, or parked far below it. Parking moves a panel and does not hide it, so the test
    // compares positions.
    void viewsAndPanelPositions() {
        form_->ocultaCajas();
        QVERIFY(form_->caja1->isHidden() && form_->caja2->isHidden() && form_->caja3->isHidden());
        form_->showPanel(form_->Fra_cortar);
        // 150 twips are 10 pixels from the left edge.
        QCOMPARE(form_->Fra_cortar->pos(), QPoint(Twips(150), Twips(130)));
        // Choosing a folder: the destination panel over the cut panel.
        form_->showPanel(form_->Fra_destino);
        QCOMPARE(form_->Fra_destino->geometry().topLeft(), form_->Fra_cortar->geometry().topLeft());
        form_->parkPanel(form_->Fra_destino);
        // The destination panel is parked lower, at 7000 twips, than the cut and join panels,
        // which go to 6000.
        QCOMPARE(form_->Fra_destino->y(), Twips(7000));
        form_->parkPanel(form_->Fra_cortar);
        QCOMPARE(form_->Fra_cortar->y(), Twips(6000));
        form_->muestraCajas();
        QVERIFY(!form_->caja1->isHidden() && !form_->caja2->isHidden() && !form_->caja3->isHidden());
        form_->showPanel(form_->Fra_pegar);
        QCOMPARE(form_->Fra_pegar->y(), Twips(130));
        form_->parkPanel(form_->Fra_pegar);
        QCOMPARE(form_->Fra_pegar->y(), Twips(6000));
        // Parked panels lie outside the client area even at the start-up height.
        QVERIFY(Twips(6000) > MainForm::kStartUpOuterHeight);
    }

    // The steps build on one another, so their order matters. A language that lacks a caption
    // leaves the one before it standing, and Basque can be seen to do so only because German came
    // first. The unknown name is tried while Basque is set, so an unwanted change would show
    // against its title.
    void captions() {
        form_->do_aleman();
        QCOMPARE(Text(child("lblPegar")), QStringLiteral("Kleben"));
        QCOMPARE(Text(child("lblCortar")), QStringLiteral("Teilen"));
        QCOMPARE(Text(child("des_nue")), QStringLiteral("Erstelle neue Unterverzeichnisse in ausgewähltem Pfad."));
        QCOMPARE(form_->mnu_ayuda->text(), QStringLiteral("Hilfe"));
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Mert v3.7"));
        QCOMPARE(form_->LanguageId, std::string("aleman"));

        // Basque has only a help entry and a title: the German captions stay.
        form_->mi_lengua("euskera");
        QCOMPARE(Text(child("lblPegar")), QStringLiteral("Kleben"));
        QCOMPARE(form_->mnu_ayuda->text(), QStringLiteral("Ayuda"));
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Trune v3.7"));
        // The host keeps the language as well as the window, and the two have to agree after each
        // change.
        QCOMPARE(host_->languageId(), std::string("euskera"));

        form_->mi_lengua("Ingles"); // names no language: nothing changes
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Trune v3.7"));
        QCOMPARE(form_->LanguageId, std::string("euskera"));

        // Italian has its own word for the cut, while its cancel and help captions read Cancelar
        // and HELP; the test holds them as they are.
        form_->mi_lengua("italiano");
        QCOMPARE(Text(child("lbl_cor_cor")), QStringLiteral("Mettili gazzo"));
        QCOMPARE(Text(child("lbl_cor_can")), QStringLiteral("Cancelar"));
        QCOMPARE(Text(child("lblAyuda")), QStringLiteral("HELP"));

        const struct {
            const char *id, *join, *size, *title, *help;
        } table[] = {
            {"ingles", "JOIN", "Size:", " Pim v3.7", "Help"},
            {"castellano", "PEGAR", "Tamaño:", " Brolo v3.7", "Ayuda"},
            {"catalan", "AFERRAR", "Grandària:", " Trune v3.7", "Ayuda"},
            {"frances", "COLLER", "Taille:", " Trune v3.7", "Aide"},
        };
        // The captions go through fromUtf8 because some carry letters outside ASCII, such as those
        // in Tamaño and Grandària; fromLatin1 would split each of them into two wrong characters.
        for (const auto &row : table) {
            form_->mi_lengua(row.id);
            QCOMPARE(Text(child("lblPegar")), QString::fromUtf8(row.join));
            QCOMPARE(Text(child("lbl_size")), QString::fromUtf8(row.size));
            QCOMPARE(form_->windowTitle(), QString::fromUtf8(row.title));
            QCOMPARE(form_->mnu_ayuda->text(), QString::fromUtf8(row.help));
        }
        // The menu's entries call the procedures.
        form_->mnu_titulo->findChild<QAction *>(QStringLiteral("lan_aleman"))->trigger();
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Mert v3.7"));
    }

    // What a screen reader finds, through Qt's accessibility interfaces (what
    // the AT-SPI bridge serves): roles, names in the language, the press
    // action of a face, a strip's value; parked panels are not showing.
    void accessibleTree() {
        // The window is started, shown and exposed first, because the checks of the invisible
        // state further down mean something only for a window that is on the screen.
        form_->StartUp("ingles", {});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Qt owns the interface it returns and keeps it for reuse, so callers must not delete it.
        // A widget without one gives null and a warning with its name.
        const auto node = [](QWidget *widget) {
            QAccessibleInterface *found = QAccessible::queryAccessibleInterface(widget);
            if (found == nullptr)
                qWarning("no interface for %s", qPrintable(widget->objectName()));
            return found;
        };
        // A null name in both languages, as for des_nue, asks only that the control has some name.
        // Its text is a long sentence, which captions() compares in German.
        const struct {
            const char *control;
            QAccessible::Role role;
            const char *english, *german;
        } rows[] = {
            {"caja1", QAccessible::Button, "CUT", "Teilen"},
            {"caja2", QAccessible::Button, "JOIN", "Kleben"},
            {"lblInitialize", QAccessible::Button, "Metele Brolo", "Nimm die Mert"},
            {"b_Xcancelar2", QAccessible::Button, "Cancel", "Abbrechen"},
            {"chkCrc", QAccessible::CheckBox, "Generate CRC", "CRC erzeugen"},
            {"txtSegSize", QAccessible::EditableText, "Size:", "Größe:"},
            {"Txt_Folder", QAccessible::EditableText, "Name of the new folder", "Name des neuen Ordners"},
            {"des_nue", QAccessible::RadioButton, nullptr, nullptr},
            {"barra", QAccessible::ProgressBar, "Progress", "Fortschritt"},
            {"Image1", QAccessible::StaticText, "Languages and help", "Sprachen und Hilfe"},
        };
        // Both languages run over the same window, so the second round proves that the names
        // follow a change of language and are not fixed when the interface is first made.
        for (const char *language : {"ingles", "aleman"}) {
            form_->mi_lengua(language);
            for (const auto &row : rows) {
                QAccessibleInterface *face = node(child(row.control));
                QVERIFY(face != nullptr);
                // Image1 is checked by its name alone. The std::string makes this a comparison of
                // the characters; two char pointers would compare addresses.
                if (row.control != std::string("Image1"))
                    QCOMPARE(face->role(), row.role);
                // The same reason for std::string as above: language is a pointer into a string
                // literal.
                const char *expected = language == std::string("ingles") ? row.english : row.german;
                if (expected != nullptr)
                    QCOMPARE(face->text(QAccessible::Name), QString::fromUtf8(expected));
                else
                    QVERIFY2(!face->text(QAccessible::Name).isEmpty(), row.control);
            }
        }
        // The size box is labelled by its caption.
        const auto relations = node(form_->txtSegSize)->relations(QAccessible::Label);
        // One relation and no more: a second label would make a reader announce two captions for
        // one field. The first member of the pair is the label's interface, whose object has to be
        // the caption itself.
        QCOMPARE(relations.size(), 1);
        QCOMPARE(relations.front().first->object(), child("lbl_size"));

        // A strip's value follows what it shows.
        std::int16_t percent = 42;
        form_->DrawProgress(percent, form_->barra);
        QAccessibleValueInterface *value = node(form_->barra)->valueInterface();
        QVERIFY(value != nullptr);
        QCOMPARE(value->currentValue().toInt(), 42);
        QCOMPARE(value->maximumValue().toInt(), 100);

        // Parked panels, the hidden triggers and the stores are not showing.
        for (const char *name : {"Fra_cortar", "Fra_pegar", "Fra_destino", "cmd_cortar", "cmd_pegar", "c1", "txtSFName"})
            QVERIFY2(node(child(name))->state().invisible, name);
        // The counterpart of the loop above: a control in view must not count as invisible, or the
        // loop would also pass in a window that shows nothing.
        QVERIFY(!node(form_->caja1)->state().invisible);

        // Pressing the cut box as a screen reader does opens its picker.
        QAccessibleActionInterface *actions = node(form_->caja1)->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The count before the press, since titles may hold entries from earlier tests. One more
        // title afterwards means one picker was asked for; the scripted backend cancels it, so no
        // cut begins.
        const auto asked = files_.titles.size();
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(files_.titles.size(), asked + 1);
    }

    // Reads the window's own image, so it needs StartUp but no shown window. Pixel 10 of the top
    // row has to carry the gradient's colour there.
    void fadeBoxBands() {
        // At start-up the window's own image carries the gradient.
        form_->StartUp("ingles", {});
        QCOMPARE(QColor(form_->image().pixel(10, 0)), QColor(0, 128, 255));
    }

    // Each control with a colour of its own shows it behind its text, in every language.
    // Qt's own words follow the program's language, at start-up and from the menu.
    void qtWordsInTheProgramsLanguage() {
        struct Row {
            const char *language;
            const char *yes;
            const char *lookIn;
        };
        // The order of the rows counts: English follows German and Basque follows French, so a
        // translation that stayed installed would show its words where English ones are due.
        const Row rows[] = {
            {"castellano", "&Sí", "Ver en:"}, {"aleman", "&Ja", "Suchen in:"},
            {"ingles", "&Yes", "Look in:"},          {"frances", "&Oui", "Voir dans :"},
            {"euskera", "&Yes", "Look in:"},         // no Qt translation: Qt's English
        };
        // Builds a new message box and a new file dialog on every call, so that their words come
        // from the translation in force at that moment. Neither is shown.
        const auto words = [] {
            QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
            QFileDialog dialog;
            // The label searched for below belongs to Qt's own dialog; a dialog of the platform
            // has no such child. If it is missing, the empty string fails the comparison.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            auto *label = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
            return std::make_pair(box.button(QMessageBox::Yes)->text(), label ? label->text() : QString());
        };
        // Start-up is tried by itself first, because the loop after it changes the language by
        // mi_lengua alone.
        form_->StartUp("castellano", {});
        QCOMPARE(words().first, QStringLiteral("&Sí"));
        for (const Row &row : rows) {
            form_->mi_lengua(row.language);
            const auto [yes, lookIn] = words();
            // The ampersand in the expected words marks the shortcut letter and is part of the
            // button's text.
            QCOMPARE(yes, QString::fromUtf8(row.yes));
            QCOMPARE(lookIn, QString::fromUtf8(row.lookIn));
        }
    }

    // A 13-by-13 check box shows its indicator whole: all four borders.
    void checkBoxIndicatorsAreWhole() {
        const auto boxes = form_->findChildren<QCheckBox *>();
        // Without this count the loop would pass on an empty list. A new check box has to be
        // counted here.
        QCOMPARE(boxes.size(), 7);
        for (QCheckBox *box : boxes) {
            const QImage image = box->grab().toImage();
            const int w = image.width(), h = image.height();
            // 195 twips are 13 pixels.
            QCOMPARE(QSize(w, h), QSize(13, 13));
            // Each far border matches the near one across from it.
            QVERIFY2(QColor(image.pixel(w - 1, h / 2)) == QColor(image.pixel(0, h / 2)), qPrintable(box->objectName()));
            QVERIFY2(QColor(image.pixel(w / 2, h - 1)) == QColor(image.pixel(w / 2, 0)), qPrintable(box->objectName()));
            // Keeps the two comparisons above honest: a box painted in one flat colour would pass
            // them both. With 13 pixels a side, 13 / 2 - 3 gives the point 3, 3, inside the
            // border.
            QVERIFY(QColor(image.pixel(0, h / 2)) != QColor(image.pixel(w / 2 - 3, h / 2 - 3)));
        }
    }

    // A focused check box or radio button wears a white frame all round (a
    // clear mark of the focus); unfocused, its edge is not white.
    void focusedOptionsShowAClearMark() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Returns the number of nearly white pixels on the outermost ring and the length of that
        // ring. A corner counts once: a box of 13 by 13 has 48 edge pixels, not 52.
        const auto whiteEdge = [](QWidget *widget) {
            const QImage image = widget->grab().toImage();
            int white = 0, edge = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (x != 0 && y != 0 && x != image.width() - 1 && y != image.height() - 1)
                        continue;
                    ++edge;
                    const QColor c = image.pixel(x, y);
                    // Near white is enough, above 240 in all three channels, so a slight blend at
                    // the edge does not spoil the count.
                    white += c.red() > 240 && c.green() > 240 && c.blue() > 240 ? 1 : 0;
                }
            return std::pair(white, edge);
        };
        form_->showPanel(form_->Fra_cortar);
        form_->showPanel(form_->Fra_destino);
        // The radio button starts out hidden by itself, so showing its panel is not enough.
        form_->des_sel->show();
        for (QWidget *option : std::initializer_list<QWidget *>{form_->chkOrigen, form_->des_sel}) {
            // Brings the option's own panel into view again, because both panels take the same
            // place in the window.
            form_->showPanel(option == form_->chkOrigen ? form_->Fra_cortar : form_->Fra_destino);
            // The focus goes to another field first, so that the first measurement is of an option
            // that surely lacks it.
            form_->txtSegSize->setFocus();
            QTRY_VERIFY(!option->hasFocus());
            const auto [before, edge] = whiteEdge(option);
            option->setFocus();
            QTRY_VERIFY(option->hasFocus());
            const auto [after, same] = whiteEdge(option);
            // For a ring of 48 pixels at least 43 must be white with the focus, and fewer than 24
            // without it. The gap between the two limits is what makes the mark clear.
            QVERIFY2(after >= edge * 9 / 10, qPrintable(option->objectName() + QStringLiteral(": %1 of %2 white").arg(after).arg(edge)));
            QVERIFY2(before < edge / 2, qPrintable(option->objectName() + QStringLiteral(": white unfocused")));
            (void)same;
        }
    }

    // Each radio button's circle stands out from its blue band, checked or
    // not, and a checked one shows its dot: the circle's inside is light and
    // the dot dark, as a radio button is drawn on any other background.
    void radioCirclesShow() {
        for (QRadioButton *radio : {form_->des_sel, form_->des_nue}) {
            for (const bool checked : {false, true}) {
                radio->setChecked(checked);
                QStyleOptionButton option;
                option.initFrom(radio);
                // Asking the style keeps the test right when a style draws the indicator at
                // another place or size. The rectangle is in the widget's coordinates, the same as
                // those of the grabbed image.
                const QRect circle = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
                const QImage image = radio->grab().toImage();
                // The top right corner lies away from the indicator and the text, so it gives the
                // band's plain colour.
                const QColor band = image.pixel(image.width() - 1, 0);
                int light = 0, dark = 0;
                for (int y = circle.top(); y <= circle.bottom(); ++y)
                    for (int x = circle.left(); x <= circle.right(); ++x) {
                        const int grey = qGray(image.pixel(x, y));
                        light += grey > 200 ? 1 : 0;
                        // Dark means darker than the band and not plain black. For the band 0, 50,
                        // 139 that renderedBackgrounds expects, qGray gives (50 * 16 + 139 * 5) /
                        // 32 = 46, so a dot pixel has to fall below 46.
                        dark += grey < qGray(band.rgb()) ? 1 : 0;
                    }
                const QString what = QStringLiteral("%1, %2").arg(radio->objectName(),
                                                                     checked ? QStringLiteral("checked") : QStringLiteral("not checked"));
                // A quarter of the rectangle is asked for, since the circle does not fill its
                // square and the dot takes some of its inside. An indicator of 13 by 13 would need
                // 42 light pixels.
                QVERIFY2(light >= circle.width() * circle.height() / 4, qPrintable(what + QStringLiteral(": no light inside")));
                if (checked)
                    QVERIFY2(dark >= 4, qPrintable(what + QStringLiteral(": no dot")));
            }
        }
        form_->des_sel->setChecked(true);
    }

    // A box is as wide as its widest line where the screen allows: a path is
    // never broken, and no word is left alone on the last line.
    void boxTextKeepsItsLines() {
        struct Row {
            const char *language;
            Msg message;
        };
        const Row rows[] = {
            {"aleman", Msg::JoinPartMissing}, {"castellano", Msg::JoinPartMissing}, {"ingles", Msg::JoinPartMissing},
            {"castellano", Msg::JoinNoPartsFound}, {"frances", Msg::JoinPartMissing},
        };
        for (const Row &row : rows) {
            MessageBox box;
            box.icon = BoxIcon::Stop;
            box.text = Text(row.message, row.language, {{'X', "/srv/small3m.bin.1"}});
            QMessageBox dialog;
            // Prepare fills the dialog from the box and may put line breaks into the text. The
            // checks below therefore read the label's text, not the text that went in.
            QtBoxPresenter::Prepare(dialog, box);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // The name Qt gives to the text label inside a QMessageBox. Without it there would be
            // nothing to measure.
            auto *label = dialog.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            // Each line is measured by itself, since the label must be as wide as the widest of
            // them.
            const QStringList lines = label->text().split(u'\n');
            for (const QString &line : lines)
                QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(line),
                         qPrintable(line));
            // A label that wraps grows taller, so equal heights at its real width and at 10000
            // pixels mean that no line was broken on the way.
            QCOMPARE(label->heightForWidth(label->contentsRect().width()),
                     label->heightForWidth(10000)); // laid out as wide as it likes: no more lines
        }
        // A path wider than the screen wraps, after its separators where it can:
        // every line fits the label and not a character is lost.
        {
            // The path has 250 characters: a folder name of 60 and a file name of 184 between and
            // after the separators. The file name alone is long enough to need breaks where no
            // separator stands.
            const std::string name = "/srv/" + std::string(60, 'a') + "/" + std::string(180, 'n') + ".bin";
            MessageBox question;
            question.icon = BoxIcon::Question;
            question.buttons = BoxButtons::YesNo;
            question.text = Text(Msg::JoinOverwriteQuestion, "ingles", {{'X', name}});
            QMessageBox dialog;
            QtBoxPresenter::Prepare(dialog, question);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *label = dialog.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            const QStringList lines = label->text().split(u'\n');
            for (const QString &line : lines)
                QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(line),
                         qPrintable(line));
            // The break falls after the separator, not inside the folder's name.
            QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
                return line.endsWith(QStringLiteral("/srv/") + QString(60, u'a') + u'/');
            }));
            // Takes the line breaks out on both sides, so that what remains must be the same text,
            // character by character. The program's texts end their lines with a carriage return
            // and a line feed, hence the two removals on the right. The label's text is copied
            // first because remove changes the string it is called on.
            QCOMPARE(QString(label->text()).remove(u'\n'),
                     QString::fromStdString(question.text).remove(u'\r').remove(u'\n'));
            QVERIFY(dialog.frameGeometry().width() <= dialog.screen()->availableGeometry().width());
        }
        // A line wider than the screen wraps, and the box stays on the screen.
        MessageBox wide;
        // 300 equal letters offer no separator and no space, so a break has to fall inside the
        // word.
        wide.text = Text(Msg::JoinPartMissing, "aleman", {{'X', std::string(300, 'x')}});
        QMessageBox dialog;
        QtBoxPresenter::Prepare(dialog, wide);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.frameGeometry().width() <= dialog.screen()->availableGeometry().width());
    }

    // Every caption of every language fits its control with the fonts the
    // program really gets, and runs under no neighbour: one table, language
    // by control.
    void captionsFit() {
        const char *controls[] = {"lblPegar",    "lblCortar",   "lbl_oriDes1", "lbl_oriDes2", "lbl_borrar", "lbl_crc1",
                                  "lbl_borrar2", "lbl_crc2",    "lbl_peg_peg", "lbl_peg_can", "lbl_cor_cor",
                                  "lbl_cor_can", "lbl_size",    "lblselect",   "des_sel",     "des_nue",    "lblHecho"};
        // The control a caption must end before, where one stands on its line.
        const std::map<std::string, std::string> neighbours = {{"lbl_size", "txtSegSize"}};
        // Misfits are gathered and reported together at the end, so one run lists every language
        // and control that needs work.
        QStringList overflows;
        // The cut's caption after a destination was not chosen, as well.
        const auto abandonCut = [this] {
            // The answers have to be in place before the click that uses them up: an empty folder
            // means the picker was cancelled, and Yes answers the question that follows.
            folders_.answers = {QString()};
            boxes_.answers = {BoxAnswer::Yes};
            form_->commands().btn_select_Click();
        };
        for (const char *language : {"aleman", "castellano", "catalan", "ingles", "euskera", "frances", "gallego",
                                     "italiano", "portugues"})
          for (const bool abandoned : {false, true}) {
            // Started afresh for both passes, so the first one does not measure a caption that an
            // abandoned choice left behind.
            form_->StartUp(language, {});
            if (abandoned) {
                abandonCut();
                // Makes sure the script really led to the abandoned state. Otherwise the second
                // pass would measure the ordinary caption again and pass for the wrong reason.
                QCOMPARE(form_->findChild<QLabel *>(QStringLiteral("lbl_cor_cor"))->text(),
                         QString::fromStdString(brolo::Text(Msg::DestAbandonCaption, language)));
            }
            for (const char *name : controls) {
                // The abandoned choice is tested for this one caption; the others were measured in
                // the first pass.
                if (abandoned && std::string(name) != "lbl_cor_cor")
                    continue;
                auto *control = form_->findChild<QWidget *>(QString::fromLatin1(name));
                QVERIFY2(control != nullptr, name);
                QString text;
                int start = 0; // where the text begins inside the control
                int room = control->width();
                if (auto *label = qobject_cast<QLabel *>(control)) {
                    text = label->text();
                    // The contents rectangle leaves out the label's frame and margins, where text
                    // cannot go.
                    room = label->contentsRect().width();
                } else if (auto *radio = qobject_cast<QRadioButton *>(control)) {
                    text = radio->text();
                    QStyleOptionButton option;
                    option.initFrom(radio);
                    option.text = text;
                    // The text of a radio button begins after its circle, so that width has to be
                    // added to what the text needs.
                    start = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).x();
                }
                // The font the control ends up with, which depends on the fonts installed where
                // the test runs.
                const QFontMetrics metrics(control->font());
                int need = 0;
                // A caption may hold line breaks of its own; its widest line decides.
                for (const QString &line : text.split(u'\n'))
                    need = std::max(need, metrics.horizontalAdvance(line));
                auto *label = qobject_cast<QLabel *>(control);
                const bool elided = label != nullptr && label->wordWrap();
                // The width of a single line says nothing about a label that wraps.
                if (elided)
                    continue; // wraps within its own box
                const bool centred = label != nullptr && (label->alignment() & Qt::AlignHCenter);
                int left = control->x() + start, right = left + need;
                if (centred) {
                    // Centred text leaves half the spare width on either side. A label of 116
                    // pixels at 0 with a text of 90 has it from 13 to 103. A text wider than the
                    // room makes this negative, which the check of the edges then catches.
                    left = control->x() + (room - need) / 2;
                    right = left + need;
                }
                // A face's frame: its first column on the left; on the right its line
                // and shadow take the last four. One clear column inside each.
                const int leftEdge = centred ? 2 : 0;
                // On a face 116 pixels wide, centred text therefore has to end by 111.
                const int rightEdge = centred ? 5 : 0;
                QString why;
                // The first reason found is the one reported. Centred text skips this test because
                // the stricter one of the frame's edges covers it.
                if (start + need > room && !centred)
                    why = QStringLiteral("needs %1 of %2").arg(start + need).arg(room);
                else if (left < leftEdge || right > control->parentWidget()->width() - rightEdge)
                    why = QStringLiteral("reaches the edge of %1").arg(control->parentWidget()->objectName());
                else if (neighbours.count(name) != 0) {
                    auto *next = form_->findChild<QWidget *>(QString::fromStdString(neighbours.at(name)));
                    // The size caption starts at pixel 25 and its field at 90, so a text of 64
                    // pixels ends at 89 and fits, while one of 65 touches the field. The caption's
                    // own 71 pixels would have let both pass.
                    if (right >= next->x())
                        why = QStringLiteral("runs under %1").arg(next->objectName());
                }
                if (!why.isEmpty())
                    overflows << QStringLiteral("%1 %2 \"%3\": %4").arg(QLatin1String(language), QLatin1String(name),
                                                                         text, why);
            }
          }
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(u'\n')));
    }

    // Grabs the controls one by one, which paints them even though the window is not shown and
    // some of them lie outside it. The languages are gone through because a start in another
    // language must not lose a colour.
    void renderedBackgrounds() {
        struct Row {
            const char *name;
            QColor colour;
        };
        const Row rows[] = {
            {"des_sel", QColor(0, 50, 139)},      {"des_nue", QColor(0, 68, 165)},
            {"txtSegSize", QColor(Qt::white)},    {"txtSegfname", QColor(23, 159, 210)},
            {"txtSFName", QColor(0, 128, 0)},
        };
        for (const char *language : {"ingles", "castellano", "aleman", "frances"}) {
            form_->StartUp(language, {});
            for (const Row &row : rows) {
                auto *widget = form_->findChild<QWidget *>(QString::fromLatin1(row.name));
                QVERIFY2(widget != nullptr, row.name);
                const QImage image = widget->grab().toImage();
                // The far corners: away from the text and from a radio button's indicator.
                for (const QPoint corner : {QPoint(image.width() - 1, 0), QPoint(image.width() - 1, image.height() - 1)})
                    QVERIFY2(QColor(image.pixel(corner)) == row.colour,
                             qPrintable(QStringLiteral("%1 in %2: %3 at (%4,%5)")
                                            .arg(QLatin1String(row.name), QLatin1String(language),
                                                 QColor(image.pixel(corner)).name())
                                            .arg(corner.x())
                                            .arg(corner.y())));
            }
        }
    }

    // Draws the frame on the surface of the cut box and checks single pixels at the places where
    // lines meet or stop. The box is cleared first, so no earlier drawing can stand in for a
    // missing line.
    void dibujaLines() {
        Surface &box = *form_->caja1;
        box.clear();
        // Two colours unlike those of the shadow, so that a pixel tells which line was drawn there
        // last.
        const QColor c1(0, 124, 249), c2(81, 81, 81);
        dibuja(box, c1, c2);
        const QImage &image = box.image();
        const int w = image.width(), h = image.height(); // 91 by 53
        const QColor foreground = QApplication::palette().color(QPalette::ButtonText);
        QCOMPARE(QColor(image.pixel(0, 10)), QColor(Qt::white));  // left highlight
        // Pixel 0, 0 belongs to both the left and the top line, and the later one wins. Drawing
        // them in the other order would turn the corner white.
        QCOMPARE(QColor(image.pixel(0, 0)), foreground);          // the top edge is drawn after it
        QCOMPARE(QColor(image.pixel(30, 0)), foreground);
        // With 53 rows the black edge lies on row 49, and the three shadow lines follow on rows
        // 50, 51 and 52.
        QCOMPARE(QColor(image.pixel(30, h - 4)), QColor(Qt::black)); // bottom edge
        // With 91 columns the right edge stands at column 87, and the shadow takes 88 to 90.
        QCOMPARE(QColor(image.pixel(w - 4, 20)), QColor(Qt::black)); // right edge
        QCOMPARE(QColor(image.pixel(30, h - 3)), kShadow1);
        QCOMPARE(QColor(image.pixel(30, h - 2)), kShadow2);
        QCOMPARE(QColor(image.pixel(30, h - 1)), kShadow3);
        QCOMPARE(QColor(image.pixel(w - 1, 20)), kShadow3);
        QCOMPARE(QColor(image.pixel(4, h - 3)), c2); // the corner cuts
        QCOMPARE(QColor(image.pixel(0, h - 1)), c2);
        // Together with the pixel to its left this fixes where the cut ends: column 4 still has
        // the cut's colour, column 5 is the first of the shadow.
        QCOMPARE(QColor(image.pixel(5, h - 3)), kShadow1);
        // The cut at the upper right takes the other colour, the first one passed in.
        QCOMPARE(QColor(image.pixel(w - 3, 4)), c1);
        QCOMPARE(QColor(image.pixel(w - 1, 5)), kShadow3); // line 16 stops short of 80 twips
        QCOMPARE(QColor(image.pixel(40, 20)), box.background()); // the inside stays

    }

    // Columns: the number given, the number left in the variable afterwards, whether anything is
    // filled, and whether the text is white.
    void progressStrip_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("whiteText");
        // The join's strip is light grey: its figure is black throughout, readable on it and on the fill.
        QTest::newRow("0") << 0 << 0 << false << false;
        QTest::newRow("4") << 4 << 4 << true << false;
        QTest::newRow("5") << 5 << 5 << true << false;
        QTest::newRow("42") << 42 << 42 << true << false;
        // Too large a number is written back as 100, so the caller's variable changes.
        QTest::newRow("150 is clamped") << 150 << 100 << true << false;
        // A negative number is left as it is and fills nothing; unlike the upper end, the lower
        // one is not corrected.
        QTest::newRow("negative") << -3 << -3 << false << false;
    }

    // Draws into the join strip and then into the cut strip, and reads the colours back from their
    // images.
    void progressStrip() {
        QFETCH(int, given);
        QFETCH(int, after);
        QFETCH(bool, filled);
        QFETCH(bool, whiteText);
        // DrawProgress writes through this variable, so it must be a 16-bit one and not the int
        // from the table.
        std::int16_t percent = static_cast<std::int16_t>(given);
        form_->DrawProgress(percent, form_->barra);
        QCOMPARE(int(percent), after);
        const QImage &image = form_->barra->image();
        const int w = image.width(), h = image.height();
        const QColor background(224, 224, 224);
        // The first column is enough to tell whether there is a fill: the strip is 4110 twips or
        // 274 pixels wide, so even 4 percent reaches about ten columns in.
        if (filled) {
            QCOMPARE(QColor(image.pixel(0, h - 1)), QColor(255, 0, 0));  // red at the bottom
            QCOMPARE(QColor(image.pixel(0, 0)).red(), 255);               // yellow at the top
            QVERIFY(QColor(image.pixel(0, 0)).green() > 230);
        } else {
            QCOMPARE(QColor(image.pixel(0, h - 1)), background);
        }
        // A full strip must reach the last column; a rounding that stops one short would show
        // here.
        if (after == 100)
            QCOMPARE(QColor(image.pixel(w - 1, h - 1)), QColor(255, 0, 0));
        // The text's own pixels, in the colour that reads on what they stand on.
        int white = 0, black = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QColor c(image.pixel(x, y));
                // Exact black and exact white are counted, so blended pixels at the edges of the
                // letters belong to neither. More than five are asked for because the exact number
                // depends on the font.
                white += c == QColor(Qt::white);
                black += c == QColor(Qt::black);
            }
        QVERIFY2(whiteText ? white > 5 && black == 0 : black > 5 && white == 0, qPrintable(QString::number(white)));
        // The cut panel's strip is black behind its text, which is white there.
        std::int16_t zero = 0;
        form_->DrawProgress(zero, form_->picProgress);
        const QImage &cut = form_->picProgress->image();
        // The right end of an empty strip, away from the figure, shows the plain background.
        QCOMPARE(QColor(cut.pixel(form_->picProgress->width() - 1, 5)), QColor(Qt::black));
        int whiteOnBlack = 0;
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                whiteOnBlack += QColor(cut.pixel(x, y)) == QColor(Qt::white);
        QVERIFY(whiteOnBlack > 5);
    }

    // Replaces the folder of pages and the opening of a document, so no browser starts. The pages
    // are created halfway through: help is tried first with an empty folder and then with English
    // and Spanish pages.
    void helpPerLanguage() {
        QTemporaryDir folder;
        form_->helpFolder = folder.path();
        QStringList opened;
        // Records the path and reports success, as if the document had opened.
        form_->openDocument = [&](const QString &path) {
            opened << path;
            return true;
        };
        // Makes an empty page, since only its place matters here. The return type must stay void,
        // because QVERIFY returns from the lambda on failure.
        const auto page = [&folder](const char *language) {
            QDir(folder.path()).mkpath(QString::fromLatin1(language));
            QFile file(folder.filePath(QString::fromLatin1(language) + QStringLiteral("/index.html")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };

        // No pages at all: the box, in the language, and the window stays.
        form_->move(200, 150);
        form_->mi_lengua("italiano");
        form_->ayuda();
        QVERIFY(opened.isEmpty());
        QCOMPARE(form_->pos(), QPoint(200, 150));
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QCOMPARE(boxes_.shown[0].title, std::string(" Quorvell"));
        QCOMPARE(boxes_.shown[0].icon, BoxIcon::Information);
        QCOMPARE(boxes_.shown[0].text,
                 std::string("In apparenza ha cancellato il file d'aiuto...\r\nScaricare dalla mia pagina web www.brolo.example"));

        // The English pages serve a language without its own; a page of its own is preferred.
        page("en");
        page("es");
        const struct {
            const char *language;
            const char *page;
        } rows[] = {{"aleman", "en"}, {"castellano", "es"}, {"gallego", "en"}, {"ingles", "en"}};
        for (const auto &row : rows) {
            opened.clear();
            // Put back before each round, or the move to 0, 0 would already be done by the round
            // before.
            form_->move(200, 150);
            form_->mi_lengua(row.language);
            form_->ayuda();
            QCOMPARE(opened, QStringList{folder.filePath(QString::fromLatin1(row.page) + QStringLiteral("/index.html"))});
            QCOMPARE(form_->pos(), QPoint(0, 0));
        }
        // Still the one box from the first part: a page opened in the other language counts as
        // help found.
        QCOMPARE(boxes_.shown.size(), size_t{1});
    }

    // The pages are found relative to the program, installed or in a build tree.
    void helpPagesAreFound() {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        // A program folder without pages near it gives an empty string, not a path that does not
        // exist.
        QCOMPARE(FindHelpFolder(prefix.filePath(QStringLiteral("bin"))), QString());
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/doc/brolo/help/en")));
        QFile index(prefix.filePath(QStringLiteral("share/doc/brolo/help/en/index.html")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.close();
        // The expected path is cleaned, so the folder that comes back must hold no steps up such
        // as bin/.. in it.
        QCOMPARE(FindHelpFolder(prefix.filePath(QStringLiteral("bin"))),
                 QDir::cleanPath(prefix.filePath(QStringLiteral("share/doc/brolo/help"))));

        // The program as built finds the pages it ships, and they say what F1 promises.
        const QString shipped = FindHelpFolder(QStringLiteral(BROLO_APP_DIR));
        QVERIFY(!shipped.isEmpty());
        // Five languages have pages of their own; the others open the English ones.
        const std::pair<const char *, const char *> pages[] = {
            {"aleman", "de"},  {"castellano", "es"}, {"catalan", "ca"},  {"ingles", "en"},   {"frances", "fr"},
            {"italiano", "en"}, {"euskera", "en"},   {"gallego", "en"},  {"portugues", "en"}};
        for (const auto &[language, code] : pages) {
            const QString page = HelpPage(shipped, language);
            QVERIFY2(page.endsWith(QStringLiteral("/%1/index.html").arg(QLatin1String(code))), qPrintable(page));
            QFile file(page);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains(QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(code))), language);
            for (const char *section : {"id=\"cut\"", "id=\"join\"", "id=\"keyboard\"", "id=\"files\"",
                                        "id=\"messages\"", "id=\"terminal\""})
                QVERIFY2(text.contains(QLatin1String(section)), section);
            // The keyboard's section names the keys that have no other name.
            const QString keys = text.section(QStringLiteral("id=\"keyboard\""), 1).section(QStringLiteral("<h2"), 0, 0);
            for (const char *named : {"Tab", "F1", "F10", "+Tab"})
                QVERIFY2(keys.contains(QLatin1String(named)), named);
            // A page names the window's controls as the window shows them in its language.
            const std::string shown = std::string(code) == "en" ? "ingles" : language;
            for (const Msg caption : {Msg::CapLblCortar, Msg::CapLblPegar, Msg::CapLblSize, Msg::CapLblOriDes1,
                                      Msg::CapLblCrc2, Msg::CapLblCorCan})
                QVERIFY2(text.contains(QString::fromStdString(Text(caption, shown))),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(language),
                                                                  QString::fromStdString(Text(caption, shown)))));
        }
    }

    // Sends the keys to the size box and not to the window, as happens in use. With no pages set
    // up in this test, each request for help ends in one box that can be counted.
    void f1FromAFocusedChild() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        form_->showPanel(form_->Fra_cortar);
        form_->txtSegSize->setFocus();
        QTRY_VERIFY(form_->txtSegSize->hasFocus());
        // A real box takes the focus while it is up; the key then travels on
        // to the child's parents, and must not open help a second time.
        boxes_.onShow = [](const MessageBox &) {
            if (QApplication::focusWidget() != nullptr)
                QApplication::focusWidget()->clearFocus();
        };
        for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                     Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            // Emptied for each key, so a count of one means this key opened help exactly once.
            boxes_.shown.clear();
            // The hook above took the focus away in the round before.
            form_->txtSegSize->setFocus();
            QTRY_VERIFY(form_->txtSegSize->hasFocus());
            QTest::keyClick(form_->txtSegSize, Qt::Key_F1, modifiers);
            QCOMPARE(boxes_.shown.size(), size_t{1});
            QCOMPARE(boxes_.shown[0].message, Msg::HelpMissing);
        }
        // The scripted boxes outlive this test, and the hook would go on clearing the focus in
        // later ones.
        boxes_.onShow = nullptr;
        form_->txtSegSize->setFocus();
        QTRY_VERIFY(form_->txtSegSize->hasFocus());
        // An ordinary key after the three, to show that what catches F1 lets the rest through. It
        // is typed at the end of the 2.5 the field starts with.
        QTest::keyClick(form_->txtSegSize, Qt::Key_7);
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QCOMPARE(form_->txtSegSize->text(), QStringLiteral("2.57")); // keys still reach the child
    }

    // Tab leaves the size box and the folder box as it leaves any other, and
    // changes neither.
    void tabLeavesTheFilteredBoxes() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        form_->showPanel(form_->Fra_cortar);
        form_->showPanel(form_->Fra_destino);
        form_->Txt_Folder->setEnabled(true); // as choosing a new folder there leaves it
        form_->Txt_Folder->setText(QStringLiteral("out"));
        for (QLineEdit *field : {form_->txtSegSize, form_->Txt_Folder}) {
            const QString before = field->text();
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClick(field, Qt::Key_Tab);
            QTRY_VERIFY(!field->hasFocus());
            QCOMPARE(field->text(), before);
        }
    }

    // The language menu is the keyboard's too: the Menu key and Shift+F10
    // open it from a focused child, and the child's own menu stays shut.
    void languageMenuFromTheKeyboard() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        form_->showPanel(form_->Fra_cortar);
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            // The focus is set again for each key, since the menu that opened in the round before
            // may have taken it.
            form_->txtSegSize->setFocus();
            QTRY_VERIFY(form_->txtSegSize->hasFocus());
            QTest::keyClick(form_->txtSegSize, key, modifiers);
            QTRY_VERIFY(form_->mnu_titulo->isVisible());
            // Looks through all menus under the window, so that an edit menu opened beside the
            // language menu is found as well.
            for (QMenu *menu : form_->findChildren<QMenu *>())
                QVERIFY(menu == form_->mnu_titulo || !menu->isVisible());
            // Closed before the next key, or its check would find the menu of the last one still
            // open.
            form_->mnu_titulo->hide();
        }
        // F10 alone is no menu key.
        form_->txtSegSize->setFocus();
        QTest::keyClick(form_->txtSegSize, Qt::Key_F10);
        // Something that must not happen needs a moment in which it could; a check straight after
        // the key might come before the menu.
        QTest::qWait(50);
        QVERIFY(!form_->mnu_titulo->isVisible());
    }

    // Typing, the menu's Paste and a drop (an insert) meet the same rule.
    void everyWayIntoTheTextFieldsIsFiltered() {
        struct Row {
            QLineEdit *field;
            const char *before;
            int caret;
            const char *arriving;
            const char *after;
        };
        // Read a row as: the text before, the caret, what arrives, the text after. In the first,
        // the letters and the comma go and 1.12544 is left. In the second, 7.5 arrives behind 2.5
        // and loses its point, since the field has one already. In the folder's rows the points,
        // slashes and the space are dropped.
        const Row rows[] = {
            {form_->txtSegSize, "", 0, "1.abc12,5x44", "1.12544"},
            {form_->txtSegSize, "2.5", 3, "7.5", "2.575"},
            {form_->txtSegSize, "2.5", 0, "١٢3", "32.5"}, // digits of other scripts are not digits here
            {form_->Txt_Folder, "", 0, "../etc/new folder", "etcnewfolder"},
            {form_->Txt_Folder, "ab", 1, "/x", "axb"},
        };
        form_->Txt_Folder->setEnabled(true);
        for (const Row &row : rows) {
            for (const bool pasted : {true, false}) {
                // Set again for both ways in, so the second does not start from the result of the
                // first.
                row.field->setText(QString::fromUtf8(row.before));
                row.field->setCursorPosition(row.caret);
                if (pasted) {
                    QApplication::clipboard()->setText(QString::fromUtf8(row.arriving));
                    row.field->paste();
                } else {
                    row.field->insert(QString::fromUtf8(row.arriving));
                }
                QCOMPARE(row.field->text(), QString::fromUtf8(row.after));
            }
        }
        // The menu offers Paste, and no shortcut that the key filter would swallow.
        for (QLineEdit *field : {form_->txtSegSize, form_->Txt_Folder}) {
            // The caller owns the menu it gets, hence the unique_ptr.
            std::unique_ptr<QMenu> menu(EditMenuWithoutShortcuts(field));
            bool paste = false;
            for (QAction *action : menu->actions()) {
                // Qt writes the shortcut behind a tab in the text of such an entry, so the text
                // and the shortcut itself both have to be free of it.
                QVERIFY2(!action->text().contains(u'\t'), qPrintable(action->text()));
                QVERIFY(action->shortcut().isEmpty());
                // The ampersand marks the shortcut letter and may stand anywhere in the word.
                paste = paste || QString(action->text()).remove(u'&') == QLatin1String("Paste");
            }
            QVERIFY(paste);
        }
    }

    // The boxes pass their clicks on to the hidden buttons, so the spies listen there. Right and
    // middle buttons are used because the left one would not show that any button will do.
    void boxesFireTheirCommandsOnAnyButton() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QSignalSpy cut(form_->cmd_cortar, &QPushButton::clicked);
        QSignalSpy join(form_->cmd_pegar, &QPushButton::clicked);
        QTest::mousePress(form_->caja1, Qt::RightButton, {}, QPoint(40, 20));
        // While the button is down the box shows the second picture, and after the release the
        // first again. Pixmaps have no comparison of their own, so their images are compared.
        QCOMPARE(form_->ImgCortar->pixmap().toImage(), form_->c2->pixmap().toImage());
        // Released far off the box: the release still belongs to it.
        QTest::mouseRelease(form_->caja1, Qt::RightButton, {}, QPoint(-50, 300));
        QCOMPARE(cut.count(), 1);
        QCOMPARE(form_->ImgCortar->pixmap().toImage(), form_->c1->pixmap().toImage());
        QTest::mouseClick(form_->caja2, Qt::MiddleButton, {}, QPoint(20, 40));
        QCOMPARE(join.count(), 1);
        // The click on the join box must not have reached the cut button as well.
        QCOMPARE(cut.count(), 1);
    }

    // Three attempts: the left button on the logo, the right button on the background, and the
    // left button on the background. Only the last may move the window.
    void dragByTheBackgroundOnly() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->move(100, 100);
        const QPoint start = form_->pos();
        QTest::mousePress(form_->Image1, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(form_.get(), QPoint(60, 60));
        QCOMPARE(form_->pos(), start);
        QTest::mouseRelease(form_->Image1, Qt::LeftButton, {}, QPoint(10, 10));
        // Five pixels from the left is background: the logo and the address strip both begin at
        // 300 twips, which is pixel 20.
        QTest::mousePress(form_.get(), Qt::RightButton, {}, QPoint(5, 150));
        QTest::mouseMove(form_.get(), QPoint(60, 160));
        QCOMPARE(form_->pos(), start);
        QTest::mouseRelease(form_.get(), Qt::RightButton, {}, QPoint(60, 160));
        // The background between the children, with the left button.
        QTest::mousePress(form_.get(), Qt::LeftButton, {}, QPoint(5, 150));
        // Built by hand so that it says outright that the left button is held during the move. The
        // button that caused the event is none, as for any move.
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 160), form_->mapToGlobal(QPointF(25, 160)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_.get(), &move);
        // The window follows by the way the mouse went since the press, from 5, 150 to 25, 160,
        // and does not jump to the pointer.
        QCOMPARE(form_->pos(), start + QPoint(20, 10));
        QTest::mouseRelease(form_.get(), Qt::LeftButton, {}, QPoint(25, 160));
    }

    // The left button is tried first, while no menu can be open from before. Hiding the menu at
    // the end leaves no popup behind for the next test.
    void logoMenuOnTheRightButtonOnly() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QTest::mouseClick(form_->Image1, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!form_->mnu_titulo->isVisible());
        QTest::mouseClick(form_->Image1, Qt::RightButton, {}, QPoint(20, 20));
        QTRY_VERIFY(form_->mnu_titulo->isVisible());
        form_->mnu_titulo->hide();
    }

    // Runs the wait on a made-up clock that counts milliseconds since midnight and goes forward 20
    // at each reading. A wait that simply looked for a time 200 later would look for one the clock
    // never reaches.
    void waitSurvivesMidnight() {
        double now = 86399950.0; // 50 ms before midnight
        int reads = 0;
        const DayClock clock = [&] {
            ++reads;
            now += 20.0;
            // The day has 86400000 milliseconds; the third reading passes that and gives 10.
            if (now >= 86400000.0)
                now -= 86400000.0;
            return now;
        };
        WaitMilliseconds(200, clock);
        // Forty readings are 800 milliseconds on this clock, four times the wait asked for.
        QVERIFY2(reads < 40, qPrintable(QString::number(reads)));
        // Counted from the first reading at 86399970, 200 milliseconds end at 170 after midnight.
        // The range leaves room for a few readings more or less.
        QVERIFY(now > 150 && now < 400);
    }

    // Follows a start in a known language until the timer has fired, then a second window started
    // with a language that does not exist.
    void startUpSequence() {
        host_->language = "";
        form_->StartUp("castellano", {});
        QCOMPARE(form_->LanguageId, std::string("castellano"));
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Brolo v3.7"));
        QVERIFY(form_->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(form_->Timer_pinta.isActive());
        QCOMPARE(form_->height(), MainForm::kLaidOutJoinPanelTop); // no window manager here
        // 206 pixels in all with a frame; never past the join panel's top.
        for (const auto &[frame, client] : {std::pair{0, 195}, {4, 195}, {21, 185}, {32, 174}})
            QCOMPARE(MainForm::StartUpClientHeight(frame), client);
        // The address strip: its gradient with the address printed over it.
        const QImage &strip = form_->PIC_PIC->image();
        // On a 17-pixel strip the first band rounds to no row at all; row 0 takes the second band.
        QCOMPARE(QColor(strip.pixel(0, 0)), QColor(247, 247, 247));
        QTRY_VERIFY(!form_->Timer_pinta.isActive()); // fired once, then off
        // The white left line of the box's frame, the same pixel dibujaLines checks.
        QCOMPARE(QColor(form_->caja1->image().pixel(0, 10)), QColor(Qt::white));
        QVERIFY(form_->shadow != nullptr);

        auto fresh = std::make_unique<MainForm>(*host_);
        fresh->StartUp("Klingon", {});
        QCOMPARE(fresh->windowTitle(), QStringLiteral("Brolo v3.7")); // a value naming no language changes nothing
        // The host still keeps the word it was given, although no caption followed from it.
        QCOMPARE(host_->language, std::string("Klingon"));
    }

    // Covers the shadow in three steps: where the strips lie, how transparent their pixels are,
    // and how they behave on a real window as it moves, hides and loses its compositor.
    void shadowStrips() {
        // A 339-pixel-wide window with Depth 15.
        const QRect frame(100, 50, 339, 206);
        // The bottom strip starts 15 to the right of the window and right below it, at 50 + 206 =
        // 256. It is 339 - 15 = 324 wide and so ends at 439, where the right strip begins; the
        // corner belongs to the right strip, and the two do not overlap.
        QCOMPARE(cShadow::BottomStripRect(frame, 15), QRect(115, 256, 324, 15));
        QCOMPARE(cShadow::RightStripRect(frame, 15), QRect(439, 65, 15, 206));

        const QImage bottom = cShadow::StripImage(324, 15, false, Qt::black, false);
        // Counts rows from the bottom, so in a strip 15 high row 14 is the first row of the image,
        // the one that touches the window.
        const auto alpha = [](const QImage &image, int c, int rowFromBottom) {
            return qAlpha(image.pixel(c, image.height() - 1 - rowFromBottom));
        };
        QCOMPARE(alpha(bottom, 100, 0), 0);          // the bottom row is clear
        QCOMPARE(alpha(bottom, 100, 14), 255 * 14 / 15); // darkest against the window
        QCOMPARE(alpha(bottom, 0, 14), 0);           // the left end fades in
        // The two fades are applied one after the other, each rounded down: 7 * 255 / 15 is 119,
        // and 119 * 14 / 15 is 111. The order of the divisions is part of the expected value.
        QCOMPARE(alpha(bottom, 7, 14), (7 * 255 / 15) * 14 / 15);
        QCOMPARE(alpha(bottom, 7, 9), (7 * 255 / 15) * 9 / 15);

        const QImage right = cShadow::StripImage(15, 206, true, QColor(0, 0, 200), false);
        QCOMPARE(alpha(right, 0, 100), 255);         // the column touching the window
        QCOMPARE(alpha(right, 14, 100), 255 * 1 / 15);
        QCOMPARE(alpha(right, 0, 3), 3 * 255 / 15);  // fades at both ends
        // Six rows from the upper end: 6 * 255 / 15 = 102.
        QCOMPARE(alpha(right, 0, 200), (206 - 200) * 255 / 15);
        const QRgb pixel = right.pixel(5, 100);      // premultiplied colour
        // Premultiplied means that the colour is already scaled by the transparency: at an alpha
        // of 170 a blue of 200 is stored as 133.
        QCOMPARE(qBlue(pixel), static_cast<int>(std::lround(200 * qAlpha(pixel) / 255.0)));
        QCOMPARE(qRed(pixel), 0);

        const QImage luna = cShadow::StripImage(15, 206, true, Qt::black, true);
        // The last argument cuts the corner round, and these pairs fix the cut row by row: clear
        // from column 10 in the top row, from column 12 in the second, and only column 14 in the
        // fifth. Rows count from the top here.
        QCOMPARE(qAlpha(luna.pixel(14, 0)), 0);
        QCOMPARE(qAlpha(luna.pixel(10, 0)), 0);
        QVERIFY(qAlpha(luna.pixel(9, 0)) > 0);
        QCOMPARE(qAlpha(luna.pixel(12, 1)), 0);
        QVERIFY(qAlpha(luna.pixel(11, 1)) > 0);
        QCOMPARE(qAlpha(luna.pixel(14, 4)), 0);
        QVERIFY(qAlpha(luna.pixel(13, 4)) > 0);

        // On a window: strips follow it, and an unchanged value redraws nothing.
        cShadow shadow;
        QVERIFY(shadow.supported());
        shadow.setDepth(15);
        shadow.setTransparency(175);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // Attaches the shadow to the shown window; from here on the strips have to follow it by
        // themselves.
        shadow.Shadow(form_.get());
        form_->move(120, 80);
        QTRY_VERIFY(shadow.rightStrip() && shadow.rightStrip()->isVisible());
        QCOMPARE(shadow.bottomStrip()->geometry(), cShadow::BottomStripRect(form_->frameGeometry(), 15));
        QVERIFY(shadow.rightStrip()->testAttribute(Qt::WA_TranslucentBackground));
        // The strips lie over whatever is beside the window, so clicks have to pass through them.
        QVERIFY(shadow.rightStrip()->windowFlags() & Qt::WindowTransparentForInput);
        QCOMPARE(shadow.rightStrip()->parentWidget(), form_.get());
        // The counter makes redrawing visible: the steps below compare with it to see whether a
        // strip was drawn anew or merely moved.
        const int draws = shadow.drawCount();
        shadow.setTransparency(175);
        QCOMPARE(shadow.drawCount(), draws);
        form_->move(150, 90); // moving without resizing redraws nothing either
        QTRY_COMPARE(shadow.rightStrip()->geometry(), cShadow::RightStripRect(form_->frameGeometry(), 15));
        QCOMPARE(shadow.drawCount(), draws);
        shadow.setTransparency(100);
        // Two drawings, one for each strip.
        QCOMPARE(shadow.drawCount(), draws + 2);
        form_->hide();
        QVERIFY(!shadow.rightStrip()->isVisible());

        // The capability goes (a compositor stops) and comes back: so do the strips.
        form_->show();
        QTRY_VERIFY(shadow.rightStrip()->isVisible());
        bool compositor = false;
        // Stands in for the question whether the screen can show transparency. It reads the
        // variable by reference, so setting compositor is enough to change the answer.
        shadow.capabilityProbe = [&compositor] { return compositor; };
        QEvent themeChange(QEvent::ThemeChange);
        // sendEvent returns after the event has been handled, so the results can be checked at
        // once without waiting.
        QCoreApplication::sendEvent(form_.get(), &themeChange);
        QVERIFY(!shadow.supported());
        QVERIFY(shadow.rightStrip() == nullptr);
        compositor = true;
        QCoreApplication::sendEvent(form_.get(), &themeChange);
        QVERIFY(shadow.supported());
        // The strips were destroyed and made again, so pointers to them must be fetched anew after
        // such a change, as the calls here do.
        QVERIFY(shadow.rightStrip() != nullptr && shadow.bottomStrip() != nullptr);
        QTRY_VERIFY(shadow.rightStrip()->isVisible() && shadow.bottomStrip()->isVisible());
        QCOMPARE(shadow.rightStrip()->geometry(), cShadow::RightStripRect(form_->frameGeometry(), 15));
        QVERIFY(!shadow.rightStrip()->image().isNull());

        // Nothing tells the window when a compositor stops or starts: it finds out by itself.
        compositor = false;
        // No event is sent this time, so the check has to wait for the shadow's own look at the
        // probe, up to three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(shadow.rightStrip() == nullptr, 3000);
        compositor = true;
        QTRY_VERIFY_WITH_TIMEOUT(shadow.rightStrip() != nullptr && shadow.rightStrip()->isVisible(), 3000);
    }
};

// Written out in place of a QTest main macro, because the platform has to be chosen before the
// application object exists.
int main(int argc, char **argv) {
    // A platform set from outside is respected; only without one do the tests run offscreen.
    // QApplication reads the variable while it is constructed, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tests hide and destroy their windows all the time. Left on, the closing of the last one
    // could ask the application to quit and cut short the waits of a later test.
    QApplication::setQuitOnLastWindowClosed(false);
    MainFormTest test;
    // The result is zero when no test failed, and becomes the exit code that a test runner looks
    // at.
    return QTest::qExec(&test, argc, argv);
}

#include "main_form_test.moc"
