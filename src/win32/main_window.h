#pragma once
// The Win32 front end of the portable window: the main window's controls made
// from the window's table as real child windows (edit boxes, check boxes,
// radio buttons, the command faces as owner-drawn buttons), its painted
// surfaces drawn through the portable canvas, and the commands' front-end
// interface carried out on them.

#include "commands.h"
#include "form.h"
#include "gdi_canvas.h"
#include "shadow.h"
#include "window_host.h"

#include "win32.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brolo::win32 {

class MainWindow;

// A control's child-window ID: its place in the window's table from here on.
inline constexpr int kFirstControlId = 100;
// The WM_COPYDATA tag of a later start's message.
inline constexpr ULONG_PTR kCopyDataTag = 0x42524F4C;
// The property a window that takes later starts' files carries.
inline constexpr const wchar_t *kListeningProperty = L"Brolo.TakesFiles";

// The engines' host on Windows: its boxes are the system's message boxes and
// its folder chooser the shell's folder browser.
class Win32Host : public window::WindowHost {
public:
    bool isWorking() const override { return busy_; }
    void setBusyPointer(bool busy) override;
    MainWindow *window = nullptr;

protected:
    window::BoxAnswer presentBox(const window::MessageBox &box) override;
    std::string browseFolder(const std::string &title, const std::string &startIn) override;
    bool option(window::Option which) const override;
    void drawProgress(std::int16_t &percent, window::ProgressStrip strip) override;
    void processPendingEvents() override;

private:
    bool busy_ = false;
};

// Keys for the window before the control with the focus sees them: true when taken.
bool PreTranslate(MSG &message);

class MainWindow : public window::FrontEnd {
public:
    // Registers the window classes; once per process.
    static void RegisterClasses(HINSTANCE instance);
    static constexpr const wchar_t *kClassName = L"Brolo.MainForm";

    MainWindow(Win32Host &host, std::string programFolder);
    ~MainWindow() override;
    HWND handle() const { return window_; }
    window::Commands &commands() { return *commands_; }
    // The DPI the window is laid out for (96 until the screen says otherwise).
    int dpi() const { return dpi_; }
    // The keyboard cues hide focus marks until a key is pressed.
    bool focusMarksHidden() const { return focusMarksHidden_; }

    // The interactive start-up: gradients, the window on top, the association,
    // the strips at 0, the language, the start-up height; then shown.
    void startUp(const std::string &savedLanguage, const std::function<void()> &writeAssociation);
    void applyLanguage(const std::string &languageId);
    void toFront();
    // Runs after the window is closed by the user or the system.
    std::function<void()> onClose;
    // A later start's message, handled once the sender has been answered.
    std::function<void(std::string)> onHandover;

    // A key meant for this window: true when it was taken.
    bool onKey(MSG &message);

    // The front-end interface.
    std::string text(std::string_view control) const override;
    void setText(std::string_view control, const std::string &text) override;
    void fitCaption(std::string_view control) override;
    bool checked(std::string_view control) const override;
    void setChecked(std::string_view control, bool on) override;
    bool visible(std::string_view control) const override;
    void setVisible(std::string_view control, bool shown) override;
    void setEnabled(std::string_view control, bool enabled) override;
    void focus(std::string_view control) override;
    int panelLeft(std::string_view panel) const override;
    int panelTop(std::string_view panel) const override;
    void placePanel(std::string_view panel, int left, int top) override;
    void viewChanged() override;
    void setTitle(const std::string &title) override;
    void flash(std::string_view face) override;
    void drawProgress(std::string_view strip, std::int16_t &percent) override;
    window::BoxAnswer showBox(const window::MessageBox &box) override;
    std::optional<std::string> pickFile(const window::FilePick &pick) override;

    struct Made {
        const window::Control *control = nullptr; // nullptr for the window itself
        HWND hwnd = nullptr;
        std::unique_ptr<Dib> dib; // the painted surfaces' picture
        window::Colour background{};
        bool transparent = false; // a label over its parent's picture
        std::string artwork;      // what a picture shows now
    };
    const Made *made(HWND hwnd) const;
    Made *made(HWND hwnd);
    Made *made(std::string_view name);
    const Made *made(std::string_view name) const;

    static LRESULT CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK SurfaceProc(HWND, UINT, WPARAM, LPARAM);

private:
    void build();
    void addTooltips();
    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool isMain);
    LRESULT colours(HDC dc, HWND control);
    void drawFace(const DRAWITEMSTRUCT &item);
    void command(HWND control, int code);
    // A face's click from the mouse or the keyboard: its look, then its command.
    void activate(std::string_view face);
    void showPanelsInView();
    std::string_view shownPanel() const;
    // Whether a panel lies in the client area (a parked one lies below it).
    bool inView(std::string_view panel) const;
    bool usable(std::string_view name) const;
    std::string_view focusedName() const;
    // The table's name of a window of ours ("MainForm" for the window itself; "" for none).
    std::string_view nameOf(HWND hwnd) const;
    // The control that had the focus when the window was last left.
    HWND focusOnLeaving_ = nullptr;
    void keepFocusInView();
    void openMenu(POINT at);
    void help();
    void repaint(Made &surface);
    int scaled(int logical) const;
    GdiCanvas canvasOf(Made &surface);
    void applyStartUpHeight();
    void paintStartUpSurfaces();
    void nameSurfaces(const std::string &languageId);
    void paintRaisedFaces();
    // Both progress strips at 0.
    void clearStrips();
    // The window's own picture, at the present scale, cleared to its background.
    void makeFormPicture(Made &form);
    // Lays the window out and paints it again for a screen of another DPI;
    // the suggested frame, or the same logical size where there is none.
    void changeDpi(int dpi, const RECT *suggested);

    Win32Host &host_;
    std::string programFolder_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    int dpi_ = 96;
    bool focusMarksHidden_ = false;
    double scale_ = 1.0;
    std::map<std::string, Made, std::less<>> controls_;
    std::map<HWND, Made *> byWindow_; // the entries of controls_, by their windows
    std::unique_ptr<window::Commands> commands_;
    bool clicking_ = false;
    bool startedUp_ = false;
    bool raisedFacesPainted_ = false;
    std::vector<std::string> pending_;
    std::unique_ptr<Shadow> shadow_;
    HWND tooltips_ = nullptr;
    std::deque<std::wstring> tooltipTexts_; // the tips' texts, which the tooltips point to
    std::map<std::string, std::unique_ptr<Dib>, std::less<>> pictures_;
    const Dib *picture(std::string_view artwork);
    void showArtwork(std::string_view control, std::string_view store);
};

} // namespace brolo::win32
