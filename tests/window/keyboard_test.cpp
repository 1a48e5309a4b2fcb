// The keyboard on the window: the focus stays in the panel in view, and every
// command the mouse gives, a key gives.

#include "keyboard.h"

#include "form.h"

#include <gtest/gtest.h>

#include <cctype>

#include <set>
#include <string>

namespace brolo::window {
namespace {

using Chain = std::vector<std::string_view>;

// Everything usable but the names given.
Usable AllBut(std::set<std::string_view> unusable) {
    // The set is copied into the predicate because the predicate outlives this call. Its members
    // are views, so the text they point at must live as long; the tests pass string literals. With
    // an empty set any name counts as usable.
    return [unusable](std::string_view name) { return unusable.count(name) == 0; };
}

TEST(TabChain, OnlyThePanelInViewInReadingOrder) {
    EXPECT_EQ(TabChain("", AllBut({})), (Chain{"caja2", "caja1"}));
    // The comparison covers order as well as content, so moving a control along the chain fails
    // here just as dropping one does.
    EXPECT_EQ(TabChain(kCutPanel, AllBut({})), (Chain{"txt_newname", "txtSegSize", "chkOrigen", "chkCrc",
                                                      "chkDelete(0)", "chkRecovery", "lblInitialize", "b_Xcancelar"}));
    EXPECT_EQ(TabChain(kJoinPanel, AllBut({})),
              (Chain{"CheckDest", "CheckMacLeo", "chkDelete(1)", "pegar", "b_Xcancelar2"}));
    // The destination panel as it opens: only its chooser shows yet.
    EXPECT_EQ(TabChain(kDestinationPanel, AllBut({"des_sel", "des_nue", "cmdHecho", "Txt_Folder"})),
              (Chain{"btn_select"}));
    // With just Txt_Folder held back, the same panel yields four names instead of one: the chain
    // depends on what the predicate answers at the time of the call, not on the panel alone.
    EXPECT_EQ(TabChain(kDestinationPanel, AllBut({"Txt_Folder"})),
              (Chain{"btn_select", "des_sel", "des_nue", "cmdHecho"}));
    // A face disabled while its run goes on is skipped.
    EXPECT_EQ(TabChain(kJoinPanel, AllBut({"pegar"})), (Chain{"CheckDest", "CheckMacLeo", "chkDelete(1)", "b_Xcancelar2"}));
}

TEST(TabChain, TriggersAndLabelsNeverTakeTheFocus) {
    // The default string_view equals the empty panel name, so the view with no panel open is
    // covered too.
    for (std::string_view panel : {std::string_view(), kCutPanel, kJoinPanel, kDestinationPanel})
        for (std::string_view name : TabChain(panel, AllBut({}))) {
            const Control *control = FindControl(name);
            // Ends the test before a null pointer could be read below, should the chain hold a
            // name the form does not know.
            ASSERT_NE(control, nullptr);
            EXPECT_NE(control->role, Role::Trigger);
            EXPECT_NE(control->role, Role::Label);
            EXPECT_NE(control->role, Role::Caption);
            EXPECT_NE(control->role, Role::Picture);
        }
}

TEST(Panels, TheOneInViewOnTopIsShownAndOnlyThoseInViewAreShowing) {
    const struct {
        std::set<std::string_view> shown, inView;
        std::string_view expected;
    } cases[] = {
        {{}, {}, ""},
        {{kCutPanel}, {kCutPanel}, kCutPanel},
        // The destination panel opens over the cut panel.
        {{kCutPanel, kDestinationPanel}, {kCutPanel, kDestinationPanel}, kDestinationPanel},
        // Shown but parked below the window, or in view but hidden: neither is the one.
        {{kJoinPanel}, {}, ""},
        {{}, {kJoinPanel}, ""},
        {{kJoinPanel, kCutPanel}, {kCutPanel}, kCutPanel},
    };
    for (const auto &c : cases) {
        const auto shown = [&](std::string_view panel) { return c.shown.count(panel) != 0; };
        const auto inView = [&](std::string_view panel) { return c.inView.count(panel) != 0; };
        EXPECT_EQ(ShownPanel(shown, inView), c.expected);
        const auto panels = PanelsShown(inView);
        ASSERT_EQ(panels.size(), 3u);
        for (const auto &[panel, show] : panels)
            EXPECT_EQ(show, c.inView.count(panel) != 0) << panel;
    }
}

TEST(FocusKeptIn, MovesOnlyAFocusThatLeftTheChain) {
    const Chain chain = {"a", "b", "c"};
    EXPECT_EQ(FocusKeptIn(chain, "b"), "");
    EXPECT_EQ(FocusKeptIn(chain, "gone"), "a");
    EXPECT_EQ(FocusKeptIn(chain, ""), "a");
    EXPECT_EQ(FocusKeptIn({}, "gone"), "");
}

TEST(NextInChain, RoundTheChainBothWays) {
    // Three names are enough to tell a plain step from a wrap: forwards from c comes round to a,
    // backwards from a comes round to c.
    const Chain chain{"a", "b", "c"};
    EXPECT_EQ(NextInChain(chain, "a", false), "b");
    EXPECT_EQ(NextInChain(chain, "c", false), "a");
    EXPECT_EQ(NextInChain(chain, "a", true), "c");
    EXPECT_EQ(NextInChain(chain, "b", true), "a");
    // From outside the chain (a parked panel's control, nothing): its ends.
    EXPECT_EQ(NextInChain(chain, "zzz", false), "a");
    EXPECT_EQ(NextInChain(chain, "", true), "c");
    // An empty chain has no end to fall back on, so the answer is the empty name.
    EXPECT_EQ(NextInChain({}, "a", false), "");
}

// One row of the key table: key, focus, panel and unusable names go into OnKey, action and target
// are what must come out. The target stays empty unless the action is Click.
struct KeyCase {
    const char *what;
    Key key;
    std::string_view focused, panel;
    std::set<std::string_view> unusable;
    KeyAction action;
    std::string_view target;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, DoWhatTheMouseDoes) {
    const KeyCase &c = GetParam();
    // The whole situation goes in as arguments, so a row needs no window and leaves nothing behind
    // for the next one.
    const KeyOutcome outcome = OnKey(c.key, c.focused, c.panel, AllBut(c.unusable));
    EXPECT_EQ(outcome.action, c.action) << c.what;
    EXPECT_EQ(outcome.target, c.target) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Window, Keys,
    ::testing::Values(
        KeyCase{"Enter on the cut box", Key::Enter, "caja1", "", {}, KeyAction::Click, "caja1"},
        KeyCase{"Space on the join box", Key::Space, "caja2", "", {}, KeyAction::Click, "caja2"},
        KeyCase{"Space on the cut panel's action", Key::Space, "lblInitialize", kCutPanel, {}, KeyAction::Click,
                "lblInitialize"},
        KeyCase{"Enter in the size box runs the cut", Key::Enter, "txtSegSize", kCutPanel, {}, KeyAction::Click,
                "lblInitialize"},
        KeyCase{"Space in the size box is the box's", Key::Space, "txtSegSize", kCutPanel, {}, KeyAction::None, ""},
        KeyCase{"Enter on a join option runs the join", Key::Enter, "CheckMacLeo", kJoinPanel, {}, KeyAction::Click,
                "pegar"},
        KeyCase{"Enter while the join runs does nothing", Key::Enter, "CheckMacLeo", kJoinPanel, {"pegar"},
                KeyAction::None, ""},
        KeyCase{"Enter on a disabled face does nothing", Key::Enter, "lblInitialize", kCutPanel, {"lblInitialize"},
                KeyAction::None, ""},
        KeyCase{"Escape on the cut panel cancels", Key::Escape, "txtSegSize", kCutPanel, {}, KeyAction::Click,
                "b_Xcancelar"},
        KeyCase{"Escape on the join panel cancels", Key::Escape, "pegar", kJoinPanel, {}, KeyAction::Click,
                "b_Xcancelar2"},
        KeyCase{"Escape at home does nothing", Key::Escape, "caja1", "", {}, KeyAction::None, ""},
        KeyCase{"Escape with the cancel face disabled or hidden does nothing", Key::Escape, "txtSegSize", kCutPanel,
                {"b_Xcancelar"}, KeyAction::None, ""},
        KeyCase{"Escape on the destination panel leaves it", Key::Escape, "btn_select", kDestinationPanel, {},
                KeyAction::LeaveDestination, ""},
        KeyCase{"Escape in the folder name leaves it too", Key::Escape, "Txt_Folder", kDestinationPanel, {},
                KeyAction::LeaveDestination, ""},
        KeyCase{"Enter in the folder name continues", Key::Enter, "Txt_Folder", kDestinationPanel, {},
                KeyAction::Click, "cmdHecho"},
        KeyCase{"before Continue shows, Enter chooses", Key::Enter, "des_sel", kDestinationPanel, {"cmdHecho"},
                KeyAction::Click, "btn_select"},
        KeyCase{"a parked panel's face never runs", Key::Enter, "pegar", kCutPanel, {}, KeyAction::None, ""},
        KeyCase{"a trigger never runs", Key::Space, "cmd_pegar", "", {}, KeyAction::None, ""},
        KeyCase{"the Menu key opens the menu", Key::Menu, "caja1", "", {}, KeyAction::OpenMenu, ""},
        KeyCase{"Shift+F10 opens the menu", Key::ShiftF10, "txtSegSize", kCutPanel, {}, KeyAction::OpenMenu, ""},
        KeyCase{"F1 is help", Key::F1, "", "", {}, KeyAction::Help, ""},
        KeyCase{"another key does nothing", Key::Other, "caja1", "", {}, KeyAction::None, ""}),
    [](const ::testing::TestParamInfo<KeyCase> &row) {
        std::string name;
        for (const char *p = row.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
} // namespace brolo::window
