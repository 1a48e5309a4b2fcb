// The cut, the join and the destination panel driven as a person would: clicks
// on the boxes and buttons, keys into the text boxes, pickers and boxes
// answered in advance. Offscreen platform.

#include "box_presenter.h"
#include "scripted_ui.h"
#include "desktop_host.h"
#include "file_dialog.h"
#include "main_form.h"

#include "join_engine.h"
#include "split_engine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <random>

using namespace brolo;
using namespace brolo::app;

namespace {

// The length is also the seed of the generator, so two files of the same length have the same
// bytes and every run of a test sees the same data.
void WriteBytes(const QString &path, qsizetype length) {
    QByteArray bytes(length, Qt::Uninitialized);
    std::mt19937 rng(static_cast<unsigned>(length));
    for (auto &b : bytes)
        b = static_cast<char>(rng());
    QFile file(path);
    // QVERIFY returns from the function it stands in. A failed open is recorded as a failure here,
    // but the calling test goes on to its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Looks the label up by object name among all descendants of the form. The result is dereferenced
// at once, so the name has to belong to an existing QLabel.
QString LabelText(QWidget *form, const char *name) {
    return form->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

} // namespace

// Drives a real MainForm on a real DesktopHost, with the message boxes, the folder chooser and the
// file picker replaced by scripted ones. A test queues the answers first, acts on the widgets,
// then reads what the scripted objects recorded and what lies on disk. One object serves all
// tests, so init has to bring every shared field back to its starting state.
class OperationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The host is built on boxes_ and folders_, and the form on the host. They are declared in
    // that order, so that destruction in reverse order takes the form first and the scripted
    // objects after it.
    test::ScriptedBoxes boxes_;
    test::ScriptedFolders folders_;
    ScriptedFileDialogBackend files_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<MainForm> form_;

    QString path(const QString &name) const { return dir_->filePath(name); }
    // The point near the top left corner is deliberate: a Qt check box reacts only over its
    // indicator and label, and a click in the centre of a wide one, the default, can miss both.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5)); }
    // The picker opens and is answered within this call, so files_.answers has to be filled before
    // it. On return the panel is already in place, or the form is back home if the pick was
    // cancelled.
    void pressBox(Surface *box) {
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(10, 10));
    }
    // With no box shown this gives an empty string, so a comparison fails normally instead of
    // calling back() on an empty container.
    std::string lastText() const { return boxes_.shown.empty() ? std::string() : boxes_.shown.back().text; }
    // The result of a good cut; a slow machine may add the line with the time taken.
    bool splitDone(int parts) const {
        const std::string sentence = "File splitted in " + std::to_string(parts) + " Parts.";
        const std::string text = lastText();
        // Either the text is exactly the sentence, "File splitted in 3 Parts." for 3, or it starts
        // with the timing words, ends with the sentence and mentions " segundo". rfind with
        // position 0 tests the start only. The size comparison must come before the subtraction,
        // which is unsigned and would wrap round for a text shorter than the sentence.
        return text == sentence || (text.rfind("Done in only:  ", 0) == 0 && text.size() > sentence.size() &&
                                    text.compare(text.size() - sentence.size(), sentence.size(), sentence) == 0 &&
                                    text.find(" segundo") != std::string::npos);
    }
    bool atHome() const {
        // Parked: out of the client area (at start-up the panels lie at their laid-out places).
        const int bottom = form_->height();
        // A panel counts as parked when its top edge is at or below the bottom of the form. All
        // three panels and both boxes are tested, so this is false while any panel is open.
        return form_->caja1->isVisible() && form_->caja2->isVisible() && form_->Fra_cortar->y() >= bottom &&
               form_->Fra_pegar->y() >= bottom && form_->Fra_destino->y() >= bottom;
    }

private slots:
    void init() {
        // The new directory is made before the assignment deletes the one of the previous test, so
        // each test starts with an empty folder of its own.
        dir_ = std::make_unique<QTemporaryDir>();
        boxes_ = {};
        folders_.answers.clear();
        folders_.titles.clear();
        files_ = {};
        // A static pointer that every FileDialog goes through. It still points at files_ after a
        // test ends, which holds because files_ lives as long as the fixture.
        FileDialog::backend = &files_;
        host_ = std::make_unique<DesktopHost>(boxes_, folders_);
        form_ = std::make_unique<MainForm>(*host_);
        // The language is fixed here because the tests compare whole English titles and messages.
        form_->StartUp("ingles", {});
        form_->show();
        // Visibility, positions and focus are checked right after the first action, so the window
        // has to be on screen before a test begins.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        // The form goes first because it was built on a reference to the host.
        form_.reset();
        host_.reset();
    }

    // The hidden triggers are never in the keyboard's way: they take no focus,
    // and one fired while a panel is open starts nothing over it.
    void hiddenTriggersNeverStackAPanel() {
        QCOMPARE(form_->cmd_cortar->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form_->cmd_pegar->focusPolicy(), Qt::NoFocus);
        WriteBytes(path(QStringLiteral("a.bin")), 1000);
        files_.answers = {path(QStringLiteral("a.bin"))};
        pressBox(form_->caja1);
        QCOMPARE(form_->Fra_cortar->y(), Px(130));
        // This answer is bait. A picker opened by either trigger would use it up, and the count
        // checked below would no longer be 1.
        files_.answers = {path(QStringLiteral("a.bin"))};
        form_->cmd_pegar->click();
        form_->cmd_cortar->click();
        QCOMPARE(files_.answers.size(), size_t{1}); // no picker was opened
        QVERIFY(form_->Fra_pegar->y() != Px(130));
        QCOMPARE(form_->Fra_cortar->y(), Px(130));
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Cut as"));
        QCOMPARE(form_->txtSFName->text(), path(QStringLiteral("a.bin")));
    }

    // 3000000 bytes in parts of 1048576 give two full parts and a third of 902848 bytes. Parts are
    // numbered from 0, so the short one ends in .2.
    void cutBesideTheSource() {
        WriteBytes(path(QStringLiteral("my film.avi")), 3000000);
        files_.answers = {path(QStringLiteral("my film.avi"))};
        pressBox(form_->caja1);
        QCOMPARE(files_.titles.front(), QStringLiteral("Open"));
        QCOMPARE(files_.filters.front(), QStringLiteral("All Files (*.*)|*.*"));
        QCOMPARE(files_.flags.front(), 0x1004u);
        QCOMPARE(form_->Fra_cortar->y(), Px(130));
        QVERIFY(!form_->caja1->isVisible());
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Cut as"));
        // The name proposed in the box has an underscore for the space, while the parts checked
        // below keep the space of the source's name.
        QCOMPARE(form_->txt_newname->text(), QStringLiteral("my_film.avi"));

        form_->txtSegSize->setFocus();
        form_->txtSegSize->selectAll();
        // Typed as key events, so the digit passes the box's key filter. It replaces whatever was
        // there because the text was selected first.
        QTest::keyClicks(form_->txtSegSize, QStringLiteral("1"));
        // The cut runs to its end inside this click, so the checks can follow without waiting.
        // chkOrigen was left alone, so the destination panel does not come up and the parts land
        // beside the source.
        click(form_->lblInitialize);

        QCOMPARE(boxes_.shown.size(), size_t{1});
        QVERIFY2(splitDone(3), lastText().c_str());
        QCOMPARE(boxes_.shown[0].icon, BoxIcon::Information);
        QCOMPARE(boxes_.shown[0].title, std::string("  Quorvell"));
        QVERIFY(boxes_.shown[0].hideWindow);
        QCOMPARE(QFileInfo(path(QStringLiteral("my film.avi.2"))).size(), qint64(3000000 - 2 * 1048576));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("my film.avi"))));
        QVERIFY(atHome());
        QVERIFY(!form_->chkCrc->isChecked()); // every run leaves the CRC option off
        QVERIFY(form_->txtSFName->text().isEmpty() && form_->txt_newname->text().isEmpty());
        // The leading spaces are part of the comparison: this title has one after a finished run,
        // but two after the cancelled operations in destinationCancelQuestionNoThenYes and
        // cancelDuringAJoin.
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Pim v3.7"));
        QCOMPARE(LabelText(form_.get(), "lbl_cor_cor"), QStringLiteral("Hit whith PIM"));
        QVERIFY(form_->lblInitialize->isEnabled());
    }

    void sizeBoxFilterAndNormalisation() {
        // Opened directly, without a picker, as only the text box is under test in this half.
        form_->showPanel(form_->Fra_cortar);
        form_->txtSegSize->setFocus();
        QTRY_VERIFY(form_->txtSegSize->hasFocus());
        form_->txtSegSize->clear();
        // The filter lets 1 through, drops the x, takes the first point and the 4, drops the
        // second point and takes the last 4, which leaves 1.44.
        QTest::keyClicks(form_->txtSegSize, QStringLiteral("1x.4.4"));
        QCOMPARE(form_->txtSegSize->text(), QStringLiteral("1.44"));
        QTest::keyClick(form_->txtSegSize, Qt::Key_Backspace);
        QCOMPARE(form_->txtSegSize->text(), QStringLiteral("1.4"));

        // Through the window: 1.4567 is cut to 1.45 and gives parts of 1,520,435 bytes.
        WriteBytes(path(QStringLiteral("s.bin")), 3100000);
        // Two answers, because the cut box is pressed twice below.
        files_.answers = {path(QStringLiteral("s.bin")), path(QStringLiteral("s.bin"))};
        pressBox(form_->caja1);
        // setText sends no key events and so goes round the filter. Four decimals can therefore
        // reach the run, which has to shorten them itself.
        form_->txtSegSize->setText(QStringLiteral("1.4567"));
        click(form_->lblInitialize);
        QCOMPARE(form_->txtSegSize->text(), QStringLiteral("1.45"));
        // 1.45 times 1048576 is 1520435.2 and the fraction is dropped. Rounding 1.4567 to 1.46
        // would give a larger part. Part .1 is the one measured because it is a full one: two of
        // them leave 59130 bytes for part .2.
        QCOMPARE(QFileInfo(path(QStringLiteral("s.bin.1"))).size(), qint64(1520435));
        // An empty size is a wrong size.
        pressBox(form_->caja1);
        form_->txtSegSize->clear();
        click(form_->lblInitialize);
        QCOMPARE(lastText(), std::string("Wrong size"));
        QCOMPARE(boxes_.shown.back().icon, BoxIcon::Stop);
        QVERIFY(atHome());
    }

    void cutIntoANewFolderFromTypedKeys() {
        WriteBytes(path(QStringLiteral("photos.zip")), 2500000);
        QDir().mkpath(path(QStringLiteral("target")));
        files_.answers = {path(QStringLiteral("photos.zip"))};
        // This answers the folder chooser, which comes up before the destination panel when the
        // source's own folder is not wanted.
        folders_.answers = {path(QStringLiteral("target"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        // The box starts checked, so this click turns it off and sends the run through the folder
        // chooser and the destination panel.
        click(form_->chkOrigen);
        QVERIFY(!form_->chkOrigen->isChecked());
        click(form_->lblInitialize);
        // The destination panel lies over the cut panel with its choices shown.
        QCOMPARE(form_->Fra_destino->pos(), form_->Fra_cortar->pos());
        QVERIFY(form_->des_sel->isVisible() && form_->des_nue->isVisible() && form_->cmdHecho->isVisible());
        QTest::mouseClick(form_->des_nue, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(form_->Txt_Folder->isEnabled());
        QTRY_VERIFY(form_->Txt_Folder->hasFocus());
        QTest::keyClick(form_->Txt_Folder, Qt::Key_Backspace); // at the start: nothing happens
        // The keys go in one at a time, each through the box's filter. Spaces are refused, so "Mis
        // Fotos 2" arrives as "MisFotos2".
        for (const char *key : {"M", "i", "s", " ", "F", "o", "t", "o", "s", " ", "2"})
            QTest::keyClicks(form_->Txt_Folder, QString::fromLatin1(key));
        QCOMPARE(form_->Txt_Folder->text(), QStringLiteral("MisFotos2"));
        // With the cursor behind the s, Backspace must remove that letter and leave the cursor at
        // 2. A filter that rewrote the whole text could send the cursor to the end, and the s
        // typed next would then land in the wrong place.
        form_->Txt_Folder->setCursorPosition(3);
        QTest::keyClick(form_->Txt_Folder, Qt::Key_Backspace);
        QCOMPARE(form_->Txt_Folder->text(), QStringLiteral("MiFotos2"));
        QCOMPARE(form_->Txt_Folder->cursorPosition(), 2);
        QTest::keyClicks(form_->Txt_Folder, QStringLiteral("s"));
        click(form_->cmdHecho);
        QVERIFY2(splitDone(3), lastText().c_str());
        // The folder on disk is in lower case although the box held "MisFotos2". On a
        // case-sensitive file system this check depends on that.
        QVERIFY(QFileInfo::exists(path(QStringLiteral("target/misfotos2/photos.zip.2"))));
        QVERIFY(atHome());
        // The destination panel has to be back to its first state after the run, or the next cut
        // would open it with the old choice still made.
        QVERIFY(!form_->des_nue->isVisible() && form_->des_sel->isChecked() && !form_->Txt_Folder->isEnabled());

        // No name typed: the warning, then the chosen folder itself.
        files_.answers = {path(QStringLiteral("photos.zip"))};
        folders_.answers = {path(QStringLiteral("target"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        // chkOrigen is not clicked again: it stayed off after the first run, so this click leads
        // to the destination panel once more. A second click on it would turn it on and skip the
        // panel.
        click(form_->lblInitialize);
        QTest::mouseClick(form_->des_nue, Qt::LeftButton, {}, QPoint(5, 5));
        click(form_->cmdHecho);
        // The boxes pile up over the whole test. The last one is the result of the second cut, so
        // the warning shown before it is the last but one.
        QCOMPARE(boxes_.shown[boxes_.shown.size() - 2].message, Msg::NewFolderNameMissing);
        QCOMPARE(boxes_.shown[boxes_.shown.size() - 2].text,
                 std::string("Didn't write new folder name...\r\n\r\nI'll use the default folder!"));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("target/photos.zip.2"))));
    }

    // No folder answer is queued, which the scripted chooser reports as a cancel. Both rounds of
    // chooser and question then take place inside the single click on lblInitialize.
    void destinationCancelQuestionNoThenYes() {
        WriteBytes(path(QStringLiteral("a.bin")), 2500000);
        files_.answers = {path(QStringLiteral("a.bin"))};
        pressBox(form_->caja1);
        click(form_->chkOrigen);
        boxes_.answers = {BoxAnswer::No, BoxAnswer::Yes};
        click(form_->lblInitialize);
        QCOMPARE(folders_.titles.size(), 2); // No brought the browser back
        QCOMPARE(boxes_.shown.size(), size_t{2});
        for (const auto &box : boxes_.shown) {
            QCOMPARE(box.text, std::string("Cancel the operation?"));
            QCOMPARE(box.title, std::string(" Quorvell"));
            // No is the default, so an absent-minded Enter goes back to the chooser instead of
            // dropping the operation.
            QCOMPARE(box.defaultAnswer, BoxAnswer::No);
        }
        QVERIFY(atHome());
        QCOMPARE(LabelText(form_.get(), "lbl_cor_cor"), QStringLiteral("Hit whith PIM"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("  Pim v3.7"));
        QVERIFY(form_->txtSFName->text().isEmpty());
        // Part .0 is the first that would be written, so its absence shows that the cut did not
        // start.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.bin.0"))));
    }

    void joinWithCrcCheckAndPartsDeleted() {
        WriteBytes(path(QStringLiteral("j.bin")), 2500000);
        {
            // A second host makes the parts without touching the form. It shares boxes_ with the
            // form's host, so the count of one box further down also requires that this cut shows
            // none.
            DesktopHost cutter(boxes_, folders_);
            QVERIFY(cutter.cut(path(QStringLiteral("j.bin")).toStdString(), 1000000, dir_->path().toStdString())
                        .good());
        }
        QFile original(path(QStringLiteral("j.bin")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        // With the source gone, the file read back below can only have come from the join.
        QFile::remove(path(QStringLiteral("j.bin")));

        files_.answers = {path(QStringLiteral("j.bin.0"))};
        pressBox(form_->caja2);
        QCOMPARE(files_.filters.front(), QStringLiteral("Brolo Files (*.0)|*.0"));
        QCOMPARE(files_.flags.front(), 0x3004u);
        QCOMPARE(form_->Fra_pegar->y(), Px(130));
        click(form_->CheckMacLeo);
        // Index 1 is the option on the join panel, which deletes the parts. Index 0 belongs to the
        // cut panel and deletes the source.
        click(form_->chkDelete[1]);
        click(form_->pegar);
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QCOMPARE(lastText(), std::string("Done !\r\nThe file is joined"));
        QFile rebuilt(path(QStringLiteral("j.bin")));
        QVERIFY(rebuilt.open(QIODevice::ReadOnly));
        QCOMPARE(rebuilt.readAll(), bytes);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("j.bin.0"))));
        QVERIFY(atHome());
        // After a join all three options go back to their defaults. The cut panel's chkDelete[0]
        // behaves differently and keeps its state.
        QVERIFY(form_->CheckDest->isChecked() && !form_->CheckMacLeo->isChecked() && !form_->chkDelete[1]->isChecked());
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Pim v3.7"));
        QVERIFY(form_->txtSegfname->text().isEmpty());
    }

    // The keyboard alone: Tab stays among the controls in view, Enter and
    // Space click the focused face, Enter in a box runs the panel, Escape
    // cancels it; parked panels are hidden and never take the focus.
    QWidget *focused() const { return QApplication::focusWidget(); }
    // The helpers here stand among the test slots, but Qt Test runs only private slots that return
    // void and take no parameters. A void helper without parameters would be run as a test, so it
    // would have to go in the section above. If nothing has the focus, the failure is recorded and
    // no key is sent.
    void key(Qt::Key which, Qt::KeyboardModifiers modifiers = {}) {
        QVERIFY(focused() != nullptr);
        QTest::keyClick(focused(), which, modifiers);
    }
    // Collects the object name of the focused widget after each press, with an empty string where
    // the focus was lost. Something must have the focus at the start. Shift as modifier walks the
    // round backwards.
    QStringList tabRound(int presses, Qt::KeyboardModifiers modifiers = {}) {
        QStringList names;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab, modifiers);
            names << (focused() ? focused()->objectName() : QString());
        }
        return names;
    }

    void keyboardOnlyCutAndCancel() {
        form_->activateWindow();
        // QApplication::focusWidget is null unless a window of the program is active, so each key
        // sent through focused() depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QVERIFY(form_->Fra_cortar->isHidden() && form_->Fra_pegar->isHidden() && form_->Fra_destino->isHidden());
        form_->caja2->setFocus();
        // At home the two boxes are the only stops. Three presses starting from caja2 end on
        // caja1, the box that the Return key below then clicks.
        QCOMPARE(tabRound(3), (QStringList{QStringLiteral("caja1"), QStringLiteral("caja2"), QStringLiteral("caja1")}));
        // The focused face carries the mark; the other has none.
        QCOMPARE(QColor(form_->caja1->image().pixel(2, 2)), QColor(Qt::white));
        QCOMPARE(QColor(form_->caja2->image().pixel(2, 2)), form_->caja2->background());

        WriteBytes(path(QStringLiteral("k.bin")), 2500000);
        files_.answers = {path(QStringLiteral("k.bin"))};
        key(Qt::Key_Return); // on the cut box
        QCOMPARE(form_->Fra_cortar->y(), Px(130));
        QVERIFY(form_->Fra_cortar->isVisible() && form_->Fra_pegar->isHidden());
        // The focus came along into the panel, and goes round it only.
        QCOMPARE(focused()->objectName(), QStringLiteral("txt_newname"));
        const QStringList round = {QStringLiteral("txtSegSize"), QStringLiteral("chkOrigen"), QStringLiteral("chkCrc"),
                                   QStringLiteral("chkDelete(0)"), QStringLiteral("chkRecovery"),
                                   QStringLiteral("lblInitialize"), QStringLiteral("b_Xcancelar"),
                                   QStringLiteral("txt_newname")};
        // Eight presses from txt_newname pass every stop of the panel once and come back to the
        // start, which shows both the order and that nothing outside the panel is reached.
        QCOMPARE(tabRound(8), round);
        QCOMPARE(tabRound(2, Qt::ShiftModifier), (QStringList{QStringLiteral("b_Xcancelar"), QStringLiteral("lblInitialize")}));
        // Space on a check box is the box's own.
        form_->chkCrc->setFocus();
        QTest::keyClick(form_->chkCrc, Qt::Key_Space);
        // The option is on when the panel opens, so the first Space turns it off and the second on
        // again. A key handled twice would leave the state unchanged and fail here.
        QVERIFY(!form_->chkCrc->isChecked());
        QTest::keyClick(form_->chkCrc, Qt::Key_Space);
        QVERIFY(form_->chkCrc->isChecked());

        // Escape does what Cancel does.
        form_->txtSegSize->setFocus();
        key(Qt::Key_Escape);

        QVERIFY(atHome());
        QVERIFY(form_->Fra_cortar->isHidden());
        // The control that had the focus is now hidden with its panel, so the focus has to move to
        // a visible box. Either one will do.
        QVERIFY(focused() == form_->caja2 || focused() == form_->caja1);

        // Again, typing a size and pressing Enter in the box: the cut runs.
        files_.answers = {path(QStringLiteral("k.bin"))};
        form_->caja1->setFocus();
        key(Qt::Key_Space);
        QCOMPARE(form_->Fra_cortar->y(), Px(130));
        form_->txtSegSize->setFocus();
        form_->txtSegSize->selectAll();
        QTest::keyClicks(form_->txtSegSize, QStringLiteral("1"));
        // Key_Enter is the keypad's key and Key_Return, used above, the main one. Both have to
        // work.
        key(Qt::Key_Enter);
        QVERIFY2(splitDone(3), lastText().c_str());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("k.bin.2"))));
        QVERIFY(atHome());
    }

    void keyboardOnlyJoin() {
        WriteBytes(path(QStringLiteral("kj.bin")), 2500000);
        {
            DesktopHost cutter(boxes_, folders_);
            QVERIFY(cutter.cut(path(QStringLiteral("kj.bin")).toStdString(), 1000000, dir_->path().toStdString())
                        .good());
        }
        QFile::remove(path(QStringLiteral("kj.bin")));
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        files_.answers = {path(QStringLiteral("kj.bin.0"))};
        form_->caja2->setFocus();
        key(Qt::Key_Space);
        QCOMPARE(form_->Fra_pegar->y(), Px(130));
        QCOMPARE(focused()->objectName(), QStringLiteral("CheckDest"));
        // Five presses make one full round of the join panel, ending on CheckDest where the focus
        // started.
        QCOMPARE(tabRound(5), (QStringList{QStringLiteral("CheckMacLeo"), QStringLiteral("chkDelete(1)"),
                                           QStringLiteral("pegar"), QStringLiteral("b_Xcancelar2"),
                                           QStringLiteral("CheckDest")}));
        form_->CheckMacLeo->setFocus();
        QTest::keyClick(form_->CheckMacLeo, Qt::Key_Space);
        QVERIFY(form_->CheckMacLeo->isChecked());
        form_->pegar->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(lastText(), std::string("Done !\r\nThe file is joined"));
        QCOMPARE(QFileInfo(path(QStringLiteral("kj.bin"))).size(), qint64(2500000));
        QVERIFY(atHome());
        QVERIFY(form_->Fra_pegar->isHidden());
    }

    // A double-click on a command's face: the second click arrives while the
    // first is still drawing the face pressed, and must not start it again.
    void doubleClickOnAFaceRunsItOnce() {
        const auto doubleClick = [](Surface *face) {
            const QPoint at(5, 5);
            const auto post = [face, at](QEvent::Type type, Qt::MouseButtons buttons) {
                // The events have to be on the heap, as postEvent takes ownership and deletes them
                // after delivery.
                QCoreApplication::postEvent(face, new QMouseEvent(type, at, face->mapToGlobal(at), Qt::LeftButton,
                                                                  buttons, Qt::NoModifier));
            };
            // The second half comes while the first click is being handled.
            post(QEvent::MouseButtonDblClick, Qt::LeftButton);
            // The posted events wait in the queue, while mouseClick below delivers its own
            // directly. The second half of the double-click is therefore handled only when the
            // first click's handler lets events through.
            post(QEvent::MouseButtonRelease, Qt::NoButton);
            QTest::mouseClick(face, Qt::LeftButton, {}, at);
        };
        WriteBytes(path(QStringLiteral("j.bin")), 2500000);
        files_.answers = {path(QStringLiteral("j.bin"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        doubleClick(form_->lblInitialize);
        // A second run would bring a box of its own, so a count of one shows that the command ran
        // once.
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QVERIFY2(splitDone(3), lastText().c_str());

        // Clears the cut's result so that the count below covers the join alone.
        boxes_.shown.clear();
        QFile::remove(path(QStringLiteral("j.bin")));
        files_.answers = {path(QStringLiteral("j.bin.0"))};
        pressBox(form_->caja2);
        doubleClick(form_->pegar);
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QCOMPARE(lastText(), std::string("Done !\r\nThe file is joined"));
        QCOMPARE(form_->windowTitle(), QStringLiteral(" Pim v3.7"));
    }

    void joinWithoutFileAndWithoutParts() {
        // The panel is opened without the picker, so no first part has been named when the join is
        // started.
        form_->showPanel(form_->Fra_pegar);
        click(form_->pegar);
        QCOMPARE(lastText(), std::string("Sorry, can't guess the file to join."));
        QVERIFY(form_->caja1->isVisible());

        // Only a first part: the engine's own warning, and no second, empty box.
        WriteBytes(path(QStringLiteral("lone.bin")), 2500000);
        DesktopHost cutter(boxes_, folders_);
        QVERIFY(cutter.cut(path(QStringLiteral("lone.bin")).toStdString(), 1000000,
                           dir_->path().toStdString()).good());
        // 2500000 bytes in parts of 1000000 make three parts. Removing .1 and .2 leaves only the
        // first, which is enough to open the set but not to join it.
        QFile::remove(path(QStringLiteral("lone.bin.1")));
        QFile::remove(path(QStringLiteral("lone.bin.2")));
        QFile::remove(path(QStringLiteral("lone.bin")));
        // Drops the box of the first half, so that the count below belongs to the lone part only.
        boxes_.shown.clear();
        files_.answers = {path(QStringLiteral("lone.bin.0"))};
        pressBox(form_->caja2);
        click(form_->pegar);
        QCOMPARE(boxes_.shown.size(), size_t{1});
        QCOMPARE(boxes_.shown[0].title, std::string("Quorvell"));
        QVERIFY(atHome());
    }

    // A first part whose header the set's own recovery files prove changed
    // (one letter of the stored name, the header still reading) is refused as
    // damaged, and no file is made under either name.
    void joinRefusesAHeaderTheRecoveryFilesDisprove() {
        WriteBytes(path(QStringLiteral("h.bin")), 9000);
        RunHost quiet;
        // Calls the engine directly because this set needs the last two settings, which the
        // three-argument cut calls in the other tests do not give. The form plays no part until
        // the join.
        QVERIFY(SplitFiles({path(QStringLiteral("h.bin")).toStdString(), 2000, dir_->path().toStdString() + "/", true, 1},
                           quiet)
                    .good());
        QVERIFY(QFile::remove(path(QStringLiteral("h.bin"))));
        QFile first(path(QStringLiteral("h.bin.0")));
        QVERIFY(first.open(QIODevice::ReadWrite));
        QByteArray bytes = first.readAll();
        const qsizetype at = bytes.indexOf("h.bin");
        // The match has to lie within the first 512 bytes, so that the letter changed is in the
        // stored name and not in a chance match in the random data.
        QVERIFY(at >= 0 && at < 512);
        // One letter for another keeps the length of the name. The header still reads and now says
        // i.bin, which is why both names are checked for at the end.
        bytes[at] = 'i';
        // readAll left the position at the end of the file. Without the seek the changed bytes
        // would be appended and the old header would stay in front.
        QVERIFY(first.seek(0) && first.write(bytes) == bytes.size());
        first.close();

        files_.answers = {path(QStringLiteral("h.bin.0"))};
        pressBox(form_->caja2);
        click(form_->pegar);
        QCOMPARE(lastText(), std::string("File [*.0] damaged..."));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("i.bin"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("h.bin"))));
        QVERIFY(atHome());
    }

    void cancelDuringACut() {
        // 40 MiB in parts of 1 MiB make 40 parts, .0 to .39, which leaves plenty of the run to go
        // when the cancel arrives.
        WriteBytes(path(QStringLiteral("big.bin")), 40 * 1048576);
        files_.answers = {path(QStringLiteral("big.bin"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        bool clicked = false, goneAtOnce = false;
        const auto paint = host_->progressPainter;
        // Wraps the real painter so that Cancel is clicked from inside the running cut. It holds
        // the test's locals by reference and may run only while the test does.
        host_->progressPainter = [&](std::int16_t &percent, ProgressStrip strip) {
            paint(percent, strip);
            // The flag is set before the click so that a painter call made during the click does
            // not click again. Waiting for a percent above 0 makes sure the cut is under way.
            if (!clicked && percent > 0) {
                clicked = true;
                click(form_->b_Xcancelar);
                // Read while the cut is still on the call stack: the panel has to be parked and
                // the boxes back at once, not when the engine stops.
                goneAtOnce = form_->Fra_cortar->y() == Px(6000) && form_->caja1->isVisible();
            }
        };
        click(form_->lblInitialize);
        QVERIFY(clicked);
        QVERIFY(goneAtOnce);
        QCOMPARE(lastText(), std::string("User canceled the operation..."));
        QCOMPARE(boxes_.shown.back().icon, BoxIcon::Stop);
        QVERIFY(!form_->chkCrc->isChecked());
        QVERIFY(!host_->cancelFlag());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("big.bin.0"))));
        // The first part stays and the last was not reached, so the cut stopped midway and did not
        // remove what it had written.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("big.bin.39"))));
        QVERIFY(atHome());
        // A cancel with no cut running does not reach the next cut.
        click(form_->b_Xcancelar);
        // Cancel with nothing running does raise the flag, so the next cut has to lower it before
        // it starts. The full 40 parts below show that it does, and that the parts left over from
        // the cancelled run are no obstacle.
        QVERIFY(host_->cancelFlag());
        files_.answers = {path(QStringLiteral("big.bin"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        host_->progressPainter = paint;
        click(form_->lblInitialize);
        QVERIFY2(splitDone(40), lastText().c_str());
    }

    void cancelDuringAJoin() {
        WriteBytes(path(QStringLiteral("big.bin")), 20 * 1048576);
        DesktopHost cutter(boxes_, folders_);
        QVERIFY(cutter.cut(path(QStringLiteral("big.bin")).toStdString(), 1048576,
                           dir_->path().toStdString()).good());
        QFile::remove(path(QStringLiteral("big.bin")));
        files_.answers = {path(QStringLiteral("big.bin.0"))};
        pressBox(form_->caja2);
        click(form_->CheckMacLeo);
        bool clicked = false, goneAtOnce = false;
        const auto paint = host_->progressPainter;
        host_->progressPainter = [&](std::int16_t &percent, ProgressStrip strip) {
            paint(percent, strip);
            // The painter is called for more than one strip, so the click waits for the one named
            // barra to move.
            if (!clicked && percent > 0 && strip == ProgressStrip::barra) {
                clicked = true;
                click(form_->b_Xcancelar2);
                goneAtOnce = form_->Fra_pegar->y() == Px(6000) && form_->caja2->isVisible();
            }
        };
        click(form_->pegar);
        QVERIFY(clicked && goneAtOnce);
        // What was joined stays, under a name that says it is not the file.
        const std::string partial = path(QStringLiteral("big.bin.brolo-partial")).toStdString();
        // The message carries the full path of the partial file, so the expected text is built
        // from it.
        QCOMPARE(lastText(), "User canceled the operation...\r\n\r\nWhat was joined so far is kept as [" + partial +
                                 "]; open the first part again to continue.");
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("big.bin"))));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("big.bin.brolo-partial"))));
        QVERIFY(form_->CheckDest->isChecked() && !form_->CheckMacLeo->isChecked());
        QCOMPARE(form_->windowTitle(), QStringLiteral("  Pim v3.7"));
        // The last part is still there, so the set is whole and the join can be taken up again.
        QVERIFY(QFileInfo::exists(path(QStringLiteral("big.bin.19"))));
    }

    void pickerTitlesAndCancel() {
        const struct {
            const char *language, *title;
        } rows[] = {{"aleman", "Öffnen"}, {"italiano", "Abrir"}, {"frances", "Ouvrir"}, {"euskera", "<default>"},
                    {"portugues", "<default>"}, {"Klingon", "Open"}};
        for (const auto &row : rows) {
            // Changed on the running form without a new StartUp, so the title has to be looked up
            // each time the picker opens. The last row is an unknown language, which falls back to
            // "Open".
            form_->LanguageId = row.language;
            files_.answers = {QString()}; // cancelled
            pressBox(form_->caja1);
            QCOMPARE(files_.titles.back(), QString::fromUtf8(row.title));
            QVERIFY(atHome());
            QVERIFY(form_->caja2->isVisible());
        }
        // The text ends at the first null character: "abc", null, "def" gives "abc", a null in
        // front gives an empty string, and text without one is unchanged.
        QCOMPARE(StripAtNull(QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def")), QStringLiteral("abc"));
        QCOMPARE(StripAtNull(QChar(u'\0') + QStringLiteral("x")), QString());
        QCOMPARE(StripAtNull(QStringLiteral("plain")), QStringLiteral("plain"));
        // A description and pattern joined by a bar become Qt's form, the pattern in brackets at
        // the end. *.* turns into * because Qt would match only names containing a dot; *.0 stays
        // as it is.
        QCOMPARE(QtFileDialogBackend::NameFilters(QStringLiteral("All Files (*.*)|*.*")),
                 QStringList{QStringLiteral("All Files (*.*) (*)")});
        QCOMPARE(QtFileDialogBackend::NameFilters(QStringLiteral("Brolo Files (*.0)|*.0")),
                 QStringList{QStringLiteral("Brolo Files (*.0) (*.0)")});

        // What the dialog's list shows is exactly the descriptions.
        FileDialog dialog;
        dialog.Filter = QStringLiteral("All Files (*.*)|*.*|Brolo Files (*.0)|*.0");
        QFileDialog box;
        QtFileDialogBackend::Configure(box, dialog, true);
        // Finds the list by the object name it has inside Qt's own dialog. A native dialog has no
        // such child, so the pointer is checked before use.
        auto *types = box.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QCOMPARE(shown, (QStringList{QStringLiteral("All Files (*.*)"), QStringLiteral("Brolo Files (*.0)")}));
    }

    // A file picker opens where the last file was picked, even after the
    // folder chooser, which starts at the root, was used in between.
    void filePickersOpenAtTheLastFolderUsed() {
        const QString here = path(QStringLiteral("here")), there = path(QStringLiteral("there"));
        QVERIFY(QDir().mkpath(here) && QDir().mkpath(there));
        WriteBytes(here + QStringLiteral("/a.bin"), 10);
        // Each modal dialog is answered as it comes up.
        const auto whenUp = [](const std::function<void(QFileDialog &)> &answer) {
            // Must be called before the dialog is opened, since run and browse block. The timer
            // then fires in the dialog's own event loop. The answer is copied into the timer's
            // function because the reference parameter is gone by that time.
            QTimer::singleShot(0, [answer] {
                auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(box != nullptr);
                answer(*box);
            });
        };
        QtFileDialogBackend files;
        FileDialog dialog;
        dialog.Filter = QStringLiteral("All Files (*.*)|*.*");
        dialog.Flags = FileDialog::OFN_FILEMUSTEXIST | FileDialog::OFN_HIDEREADONLY;
        whenUp([&](QFileDialog &box) {
            box.selectFile(here + QStringLiteral("/a.bin"));
            // accept is protected in QFileDialog, so it is reached through the meta-object.
            // reject, used below, is public and can be called directly.
            QMetaObject::invokeMethod(&box, "accept");
        });
        QCOMPARE(files.run(dialog, true), std::optional(here + QStringLiteral("/a.bin")));
        // Once with a folder chosen and once with the chooser cancelled. Neither may change where
        // the file picker opens next.
        for (const bool chosen : {true, false}) {
            whenUp([&](QFileDialog &box) {
                if (!chosen)
                    return box.reject();
                box.setDirectory(there);
                box.selectFile(there);
                QMetaObject::invokeMethod(&box, "accept");
            });
            QtFolderPicker().browse(nullptr, QStringLiteral("Folder"), QString());
            QString opened;
            whenUp([&](QFileDialog &box) {
                // The start folder is read while the dialog is up, which is then cancelled. The
                // cancel must not disturb the remembered folder either, as the second round
                // expects the same one.
                opened = box.directory().absolutePath();
                box.reject();
            });
            QCOMPARE(files.run(dialog, true), std::nullopt);
            QCOMPARE(opened, here);
        }
        // The folder chooser opens where it is told (the source's folder), and at the root without.
        for (const QString &startIn : {there, QString()}) {
            QString start;
            whenUp([&](QFileDialog &box) {
                start = box.directory().absolutePath();
                box.reject();
            });
            QtFolderPicker().browse(nullptr, QStringLiteral("Folder"), startIn);
            // The empty start folder of the second round stands for none given, and the chooser
            // then opens at "/".
            QCOMPARE(start, startIn.isEmpty() ? QStringLiteral("/") : startIn);
        }
    }

    void deleteSourceAfterAGoodCut() {
        WriteBytes(path(QStringLiteral("gone.bin")), 2500000);
        files_.answers = {path(QStringLiteral("gone.bin"))};
        pressBox(form_->caja1);
        form_->txtSegSize->setText(QStringLiteral("1"));
        click(form_->chkDelete[0]);
        click(form_->lblInitialize);
        QVERIFY2(splitDone(3), lastText().c_str());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone.bin"))));
        QVERIFY(form_->chkDelete[0]->isChecked()); // the option keeps its state between cuts

        // Never after a failed cut.
        WriteBytes(path(QStringLiteral("small.bin")), 1000);
        // chkDelete[0] is still checked from the first cut and the source is smaller than one
        // part. The run fails, so the source must survive although its deletion was asked for.
        files_.answers = {path(QStringLiteral("small.bin"))};
        pressBox(form_->caja1);
        click(form_->lblInitialize);
        QCOMPARE(lastText(), std::string("File size is shorter than split size."));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("small.bin"))));
    }
};

int main(int argc, char **argv) {
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // value already set wins, which lets the tests run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Windows and dialogs open and close throughout the run. Without this the closing of the last
    // one would ask the application to quit, which could end an event loop that a later step
    // relies on.
    QApplication::setQuitOnLastWindowClosed(false);
    OperationsTest test;
    // Returns 0 only if every test passed, so the exit code tells the caller the result.
    return QTest::qExec(&test, argc, argv);
}

#include "operations_test.moc"
