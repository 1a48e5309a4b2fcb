#pragma once
// The keyboard on the window, described once: which controls take the focus
// and in what order, and what a key does there. Every command the mouse can
// give, the keyboard can.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace brolo::window {

// What a front end tells of a control now: shown (its panel in view, itself
// visible) and enabled.
using Usable = std::function<bool(std::string_view name)>;

// The controls that take the focus with `shownPanel` in view ("" for the
// boxes at home), in reading order: those of that panel only, and only the
// usable ones. Hidden triggers, pictures and labels never take it.
std::vector<std::string_view> TabChain(std::string_view shownPanel, const Usable &usable);

// The control Tab (or Shift+Tab) moves to from `current`, round the chain;
// the chain's first (or last) when `current` is not in it; "" for an empty chain.
std::string_view NextInChain(const std::vector<std::string_view> &chain, std::string_view current, bool backwards);

// What a front end tells of a panel now: whether it is shown, and whether
// any of it lies within the window's client area.
using PanelQuery = std::function<bool(std::string_view panel)>;

// The panel in view: the one above the others where two are (the
// destination panel opens over the cut panel); "" for the boxes at home.
std::string_view ShownPanel(const PanelQuery &shown, const PanelQuery &inView);
// The panels, each with whether it must be shown: exactly those in view, so
// that a parked one is out of the keyboard's and a screen reader's way.
std::vector<std::pair<std::string_view, bool>> PanelsShown(const PanelQuery &inView);
// Where the focus must go so that it stays on a control of `chain` (the tab
// chain of what is in view): "" when it is on one already, or there is none.
std::string_view FocusKeptIn(const std::vector<std::string_view> &chain, std::string_view focused);

enum class Key { Enter, Space, Escape, Menu, ShiftF10, F1, Other };

enum class KeyAction {
    None,
    Click,    // a click on `target`, its pressed look included
    OpenMenu, // the language menu, under the logo
    Help,
    LeaveDestination, // Commands::leaveDestination: the destination panel has no cancel face
};

struct KeyOutcome {
    KeyAction action = KeyAction::None;
    std::string_view target = {};
};

// What a key does with `focused` holding the focus and `shownPanel` in view.
// Enter and Space click a focused command face; Enter in a panel's text box or
// on its check box clicks the panel's action face; Escape clicks the panel's
// cancel face.
KeyOutcome OnKey(Key key, std::string_view focused, std::string_view shownPanel, const Usable &usable);

// The characters the text boxes take, typed or pasted. The part-size box:
// ASCII digits, and a point while the box holds none.
bool SizeCharacter(char32_t c, bool holdsPoint);
// A new folder's name: ASCII letters and digits, nothing that could make it a path.
bool FolderNameCharacter(char32_t c);

// The face Escape clicks on a panel; "" where it has none.
std::string_view CancelFaceOf(std::string_view panel);
// The face Enter clicks from elsewhere on a panel: the first usable of its action faces.
std::string_view ActionFaceOf(std::string_view panel, const Usable &usable);

} // namespace brolo::window
