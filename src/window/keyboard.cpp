/*
 * Works out which control takes the focus and what a key does, from the control table and from
 * callbacks that report what is usable, shown or in view. ShownPanel yields the panel name that
 * TabChain and OnKey take; TabChain's list is then what NextInChain and FocusKeptIn search. OnKey
 * moves nothing itself: it returns an outcome for its caller to carry out. No state is kept
 * between calls, so a chain must be rebuilt once the panel in view or a control's usability
 * changes.
 */
#include "keyboard.h"

#include "form.h"

#include <algorithm>

namespace brolo::window {

std::vector<std::string_view> TabChain(std::string_view shownPanel, const Usable &usable) {
    std::vector<const Control *> members;
    // An empty `usable` lets every control through; it is tested first because calling an empty
    // std::function throws.
    for (const Control &control : MainFormControls())
        if (control.tab > 0 && control.role != Role::Trigger && PanelOf(control.name) == shownPanel &&
            (!usable || usable(control.name)))
            members.push_back(&control);
    // Stable, so controls sharing a tab number keep their table order.
    std::stable_sort(members.begin(), members.end(), [](const Control *a, const Control *b) { return a->tab < b->tab; });
    std::vector<std::string_view> chain;
    for (const Control *control : members)
        chain.push_back(control->name);
    return chain;
}

namespace {

// The panels, the one that opens over another first.
constexpr std::string_view kPanelsTopFirst[] = {kDestinationPanel, kJoinPanel, kCutPanel};

} // namespace

std::string_view ShownPanel(const PanelQuery &shown, const PanelQuery &inView) {
    // The array's order settles overlaps: with the destination and cut panels both shown and in
    // view, the destination panel is returned.
    for (const std::string_view panel : kPanelsTopFirst)
        if (shown(panel) && inView(panel))
            return panel;
    return {};
}

std::vector<std::pair<std::string_view, bool>> PanelsShown(const PanelQuery &inView) {
    std::vector<std::pair<std::string_view, bool>> panels;
    for (const std::string_view panel : kPanelsTopFirst)
        panels.emplace_back(panel, inView(panel));
    return panels;
}

std::string_view FocusKeptIn(const std::vector<std::string_view> &chain, std::string_view focused) {
    if (chain.empty() || std::find(chain.begin(), chain.end(), focused) != chain.end())
        return {};
    return chain.front();
}

std::string_view NextInChain(const std::vector<std::string_view> &chain, std::string_view current, bool backwards) {
    if (chain.empty())
        return {};
    const auto at = std::find(chain.begin(), chain.end(), current);
    if (at == chain.end())
        return backwards ? chain.back() : chain.front();
    const auto index = static_cast<std::size_t>(at - chain.begin());
    // Adding the size before taking 1 keeps the unsigned index from wrapping below zero: in a
    // chain of 3, backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards from 2 gives 0.
    return chain[backwards ? (index + chain.size() - 1) % chain.size() : (index + 1) % chain.size()];
}

std::string_view CancelFaceOf(std::string_view panel) {
    if (panel == kCutPanel)
        return controls::b_Xcancelar;
    if (panel == kJoinPanel)
        return controls::b_Xcancelar2;
    return {};
}

std::string_view ActionFaceOf(std::string_view panel, const Usable &usable) {
    const auto first = [&usable](std::initializer_list<std::string_view> faces) -> std::string_view {
        for (std::string_view face : faces)
            if (!usable || usable(face))
                return face;
        return {};
    };
    if (panel == kCutPanel)
        return first({controls::lblInitialize});
    if (panel == kJoinPanel)
        return first({controls::pegar});
    if (panel == kDestinationPanel)
        return first({controls::cmdHecho, controls::btn_select});
    return {};
}

KeyOutcome OnKey(Key key, std::string_view focused, std::string_view shownPanel, const Usable &usable) {
    switch (key) {
    case Key::F1:
        return {KeyAction::Help};
    case Key::Menu:
    case Key::ShiftF10:
        return {KeyAction::OpenMenu};
    case Key::Escape:
        if (const std::string_view cancel = CancelFaceOf(shownPanel); !cancel.empty() && (!usable || usable(cancel)))
            return {KeyAction::Click, cancel};
        // The destination panel has no cancel face: Escape is its way out.
        if (shownPanel == kDestinationPanel)
            return {KeyAction::LeaveDestination};
        return {};
    case Key::Enter:
    case Key::Space: {
        const Control *control = FindControl(focused);
        // A focus left on another panel, or on a control no longer usable, must not fire a click,
        // so the key does nothing.
        if (control == nullptr || PanelOf(focused) != shownPanel || (usable && !usable(focused)))
            return {};
        if (control->role == Role::Face)
            return {KeyAction::Click, focused};
        // Space belongs to the focused box (a check box toggles, a text box takes a blank).
        if (key == Key::Enter && (control->role == Role::Edit || control->role == Role::Check ||
                                  control->role == Role::Radio))
            if (const std::string_view action = ActionFaceOf(shownPanel, usable); !action.empty())
                return {KeyAction::Click, action};
        return {};
    }
    case Key::Other:
        break;
    }
    return {};
}

// `holdsPoint` describes the text before this character: after "1" a point passes, after "1." only
// digits do.
bool SizeCharacter(char32_t c, bool holdsPoint) { return (c >= U'0' && c <= U'9') || (c == U'.' && !holdsPoint); }

bool FolderNameCharacter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

} // namespace brolo::window
