#pragma once
// The main window: logo, cut box, join box, address strip, and the cut, join
// and destination panels that slide in over them. Its look is painted by the
// routines of drawing.h onto persistent surfaces.

#include "commands.h"
#include "startup.h"
#include "surface.h"

#include "messages.h"
#include "join_engine.h"
#include "message_box.h"

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;

namespace brolo::app {

// A line edit's standard menu without the shortcut texts that its key filter
// makes dead; the caller owns it.
QMenu *EditMenuWithoutShortcuts(QLineEdit *edit);

// The folder of the help pages for a program in `programFolder`: installed
// under share/doc/brolo/help beside its bin folder, or in a build tree beside
// the program; "" when there are none.
QString FindHelpFolder(const QString &programFolder);
// The help page for a LanguageId in that folder: the language's own, or the
// English one; "" when there is neither.
QString HelpPage(const QString &helpFolder, const std::string &languageId);

// Fits a caption into its control: narrowed (down to 80 %), then elided,
// where the design's width cannot hold it in this language.
void FitCaption(QWidget *control);

class cShadow;
class DesktopHost;

// The Qt front end of the window: it makes the controls of the window's
// table, paints its surfaces, and carries out what the portable commands ask.
class MainForm : public Surface, public window::FrontEnd {
    Q_OBJECT
public:
    explicit MainForm(DesktopHost &host);
    ~MainForm() override;

    // The interactive start-up; writeAssociation runs at its place in the sequence.
    void StartUp(const std::string &savedLanguage, const std::function<void()> &writeAssociation);

    void ocultaCajas();
    void muestraCajas();
    void showPanel(Surface *panel);
    void parkPanel(Surface *panel);

    void mi_lengua(const std::string &id);
    void do_aleman();
    void do_castellano();
    void do_catalan();
    void do_ingles();
    void do_euskera();
    void do_frances();
    void do_gallego();
    void do_italiano();
    void do_portugues();

    void ayuda();
    void Timer_pinta_Timer();

    void DrawProgress(std::int16_t &percent, Surface *strip);

    // Shared state of the window, kept in the engines' host.
    DesktopHost &host;
    std::string &LanguageId;
    // Seams: where help files are looked for, and how a document is opened.
    // Where help is looked for: the help pages' folder (here), or the
    // program's folder with its compiled help files (on Windows).
    QString helpFolder;
    std::function<bool(const QString &)> openDocument;

    // Controls the commands and tests reach by name.
    Surface *Fra_destino, *Fra_pegar, *Fra_cortar, *caja1, *caja2, *caja3, *PIC_PIC;
    Surface *barra, *picProgress;
    Surface *pegar, *b_Xcancelar2, *lblInitialize, *b_Xcancelar, *btn_select, *cmdHecho;
    QPushButton *cmd_pegar, *cmd_cortar;
    QLabel *ImgCortar, *ImgPegar, *Image1, *txtSegfname, *txtSFName;
    QLabel *p1, *p2, *c1, *c2;
    QCheckBox *CheckMacLeo, *CheckDest, *chkCrc, *chkOrigen;
    QCheckBox *chkDelete[2];
    QLineEdit *txt_newname, *txtSegSize, *Txt_Folder;
    QRadioButton *des_sel, *des_nue;
    QMenu *mnu_titulo;
    QAction *mnu_ayuda;
    QTimer Timer_pinta;
    std::unique_ptr<cShadow> shadow;

    // The layout's logical size, in pixels.
    static constexpr int kClientWidth = window::kClientWidth;
    static constexpr int kClientHeight = window::kClientHeight;
    static constexpr int kStartUpOuterHeight = window::kStartUpOuterHeight;
    static constexpr int kLaidOutJoinPanelTop = window::kLaidOutJoinPanelTop;
    static int StartUpClientHeight(int frame) { return window::StartUpClientHeight(frame); }
    // Applies that height for the frame the window has now; the first time a
    // frame is known, the whole window is centred on the screen again.
    void applyStartUpHeight();
    // The window manager's title bar and borders, in height (0 before it has framed the window).
    int frameHeight() const;

signals:
    // The window is closing, whatever the reason; it never refuses to close.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go round the controls of the panel in view only.
    bool focusNextPrevChild(bool next) override;

public:
    // The window's controls as the portable commands reach them.
    std::string text(std::string_view name) const override;
    void setText(std::string_view name, const std::string &value) override;
    void fitCaption(std::string_view name) override;
    bool checked(std::string_view name) const override;
    void setChecked(std::string_view name, bool on) override;
    bool visible(std::string_view name) const override;
    void setVisible(std::string_view name, bool shown) override;
    using QWidget::setVisible;
    void setEnabled(std::string_view name, bool enabled) override;
    using QWidget::setEnabled;
    void focus(std::string_view name) override;
    int panelLeft(std::string_view panel) const override;
    int panelTop(std::string_view panel) const override;
    // Every panel moves here; one that lies in the window shows, one that left it hides.
    void placePanel(std::string_view panel, int left, int top) override;
    void viewChanged() override;
    void setTitle(const std::string &title) override;
    void flash(std::string_view face) override;
    void drawProgress(std::string_view strip, std::int16_t &percent) override;
    BoxAnswer showBox(const MessageBox &box) override;
    std::optional<std::string> pickFile(const window::FilePick &pick) override;

    // What the window's commands do, and the state they keep (the destination folder).
    window::Commands &commands() { return *commands_; }

    // The panel in view ("" for the boxes at home).
    std::string_view shownPanel() const;
    bool inView(std::string_view panel) const;
    // A control of the window's table by its name; nullptr for none.
    QWidget *control(std::string_view name) const;

private:
    // The names a screen reader says, in that language.
    void nameControls(const std::string &id);
    // The controls Tab goes round now, and the one with the focus ("" for none).
    std::vector<std::string_view> tabChain() const;
    std::string focusedName() const;
    // Whether a control is shown in its panel and enabled, as the keyboard sees it.
    bool usable(std::string_view name) const;
    // The focus goes to the panel in view when it was elsewhere (a box that
    // hid, a panel that left), so Tab, Enter and Escape act there.
    void keepFocusInView();
    // A panel shows only where it lies in the window: a parked one is hidden,
    // so no key and no screen reader reaches it.
    void showPanelsInView();
    void build();
    void connectOperations();
    bool filterSizeKey(QKeyEvent *event);
    bool filterFolderKey(QKeyEvent *event);
    void applyCaptions(const std::string &id);
    void Form_MouseDown(QMouseEvent *event);
    void Form_KeyDown(int key);

    std::unique_ptr<window::Commands> commands_;
    bool startedUp_ = false;
    int appliedFrame_ = -1;
    bool centredWithFrame_ = false;
    QPoint dragOffset_;
    bool followingMouse_ = false;
};

// The artwork at the sizes the window uses, in logical pixels, drawn at
// `ratio` device pixels to one (the screen's when 0).
QPixmap Artwork(const QString &name, QSize size, qreal ratio = 0);
// A picture's rendering for a device-pixel ratio: the nearest of 1x, 1.5x and 2x.
QImage Picture(const QString &name, qreal ratio);

} // namespace brolo::app
