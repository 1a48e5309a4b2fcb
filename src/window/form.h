#pragma once
// The main window as data: every control with its role, its place in twips,
// its design caption and the catalogue row that captions it per language, its
// look, its accessible name and its place in the keyboard's reading order.
// Front ends make their controls from this table and nothing else.

#include "canvas.h"
#include "control_names.h"
#include "messages.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brolo::window {

enum class Role {
    Panel,    // a frame that slides in over the boxes; parked below the window otherwise
    Face,     // a painted command face: a push button to the keyboard and a screen reader
    Trigger,  // a hidden push button a face fires; never focused, never shown
    Picture,  // a picture; a store when it lies outside the window
    Label,    // text on the window, a panel or a face
    Caption,  // the caption of the check box it names
    Check,    // a check box
    Edit,     // a one-line text box
    Radio,    // a radio button
    Progress, // a painted progress strip
    Strip,    // the painted address strip
};

// The faces of text; "MS Sans Serif" 8.25 is the window's own.
enum class Face { Window, WindowBold, ArialBold, ArialBold975, TimesBold975, Times975 };
Font FontOf(Face face);

struct Control {
    std::string_view name;
    // The control it lies on; "" for the window itself.
    std::string_view parent;
    Role role;
    int left, top, width, height; // twips
    // What it shows as designed (before any language), and the row that
    // captions it in a language that has one.
    std::string_view design = {};
    std::optional<Msg> caption = {};
    // The row that names it to a screen reader where it shows no caption of
    // its own (a face's caption is its label, a check box's its Caption).
    std::optional<Msg> accessibleName = {};
    // The control whose caption names this one (a check box's Caption, a
    // face's label, an edit's label).
    std::string_view labelledBy = {};
    // The artwork a picture shows.
    std::string_view artwork = {};
    std::string_view tooltip = {};
    // What a screen reader reads as its description, in the user's language
    // (the tip stays as designed on screen).
    std::optional<Msg> description = {};
    std::optional<Colour> background = {};
    std::optional<Colour> foreground = {};
    Face font = Face::Window;
    // Position in its panel's reading order, from 1; 0 takes no focus.
    int tab = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    // A text box that shows and is read, but takes no typing.
    bool readOnly = false;
};

// Every control, in the order they are made; earlier siblings lie above later ones.
std::span<const Control> MainFormControls();
// The control of that name, or nullptr.
const Control *FindControl(std::string_view name);
// The logical-pixel rectangle of a control in its parent.
Rect LogicalRect(const Control &control);

inline constexpr Colour kWindowBackground{0, 82, 186};
inline constexpr Colour kBoxBackground{22, 137, 222};

// A box's press: the picture that shows the box, the stores of its pressed
// and its resting look, and the hidden trigger its release fires. A click
// the keyboard gives shows the pressed look this long before it lets go.
struct BoxPress {
    std::string_view picture, pressed, resting, trigger;
};
inline constexpr BoxPress kCutBoxPress{controls::ImgCortar, controls::c2, controls::c1, controls::cmd_cortar};
inline constexpr BoxPress kJoinBoxPress{controls::ImgPegar, controls::p2, controls::p1, controls::cmd_pegar};
inline constexpr int kBoxPressMilliseconds = 200;
// The press of the cut or the join box (caja1, caja2); none for another control.
const BoxPress *BoxPressOf(std::string_view box);

// The panels, and "" for the boxes at home.
inline constexpr std::string_view kCutPanel = controls::Fra_cortar;
inline constexpr std::string_view kJoinPanel = controls::Fra_pegar;
inline constexpr std::string_view kDestinationPanel = controls::Fra_destino;

// The gradients the interactive start-up paints, surface by surface.
struct Gradient {
    std::string_view surface;
    Colour top, bottom;
};
std::span<const Gradient> StartUpGradients();

// The raised frames drawn once the window is up: the boxes' and the faces'
// corner colours (the faces' are the window's own blue).
struct RaisedFace {
    std::string_view surface;
    Colour corner1, corner2;
};
std::span<const RaisedFace> RaisedFaces();

// The pop-up menu's languages, in its order, with the help entry after a line.
struct LanguageEntry {
    std::string_view name;
    const char *caption;
    std::string_view languageId;
    bool visible;
};
std::span<const LanguageEntry> LanguageMenu();

// The web address as the address strip shows it, in capitals.
std::string AddressText();
// What the credits window and the shadow strips are called to a screen reader.
std::string CreditsName(std::string_view languageId);
std::string ShadowName(std::string_view languageId);
// The address strip's text, drawn once the window is up.
void AddressStrip(Canvas &canvas);

// The name of the panel a control belongs to ("" for the window's own controls).
std::string_view PanelOf(std::string_view name);

// The name a control shows a screen reader in a language where it has a row
// of its own (a picture, a progress strip, a text box without a caption);
// none where the control that labels it, or its own caption, names it.
std::optional<std::string> OwnAccessibleName(const Control &control, std::string_view languageId);
// Its description in that language: its own, or that of the control that
// names it (a check box's caption, a face's label); none where neither has one.
std::optional<std::string> AccessibleDescription(const Control &control, std::string_view languageId);

} // namespace brolo::window
