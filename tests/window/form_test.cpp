// The window's table: whole, consistent, and every control reachable by
// keyboard has a name a screen reader can say in every language.

#include "form.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace brolo::window {
namespace {

TEST(Form, ParentsComeFirstAndNamesAreUnique) {
    std::set<std::string_view> made;
    for (const Control &control : MainFormControls()) {
        EXPECT_TRUE(control.parent.empty() || made.count(control.parent)) << control.name;
        EXPECT_TRUE(made.insert(control.name).second) << control.name << " twice";
    }
}

TEST(Form, EveryControlIsNamedByItsOwnConstant) {
    const auto controls = MainFormControls();
    ASSERT_EQ(controls.size(), std::size(kControlNames));
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i].name, kControlNames[i]) << i;
}

TEST(Form, TheCutAndJoinBoxesPressTheirOwnPictureAndTrigger) {
    const struct {
        std::string_view box, picture, trigger;
    } cases[] = {{controls::caja1, controls::ImgCortar, controls::cmd_cortar},
                 {controls::caja2, controls::ImgPegar, controls::cmd_pegar}};
    for (const auto &c : cases) {
        const BoxPress *press = BoxPressOf(c.box);
        ASSERT_NE(press, nullptr) << c.box;
        EXPECT_EQ(press->picture, c.picture);
        EXPECT_EQ(press->trigger, c.trigger);
        EXPECT_EQ(FindControl(press->trigger)->role, Role::Trigger);
        // The looks are stores of the picture's own artwork, pressed and at rest.
        EXPECT_EQ(FindControl(press->resting)->artwork, FindControl(press->picture)->artwork);
        EXPECT_EQ(std::string(FindControl(press->pressed)->artwork),
                  std::string(FindControl(press->resting)->artwork) + "_pressed");
    }
    EXPECT_EQ(BoxPressOf(controls::caja3), nullptr);
    EXPECT_EQ(BoxPressOf(controls::pegar), nullptr);
}

TEST(Form, LabelsNameControlsThatExist) {
    for (const Control &control : MainFormControls()) {
        if (control.labelledBy.empty())
            continue;
        const Control *label = FindControl(control.labelledBy);
        ASSERT_NE(label, nullptr) << control.name;
        EXPECT_TRUE(label->role == Role::Caption || label->role == Role::Label) << control.name;
        // A face's label lies on it; a check box's caption beside it, in its panel.
        if (control.role == Role::Face)
            EXPECT_EQ(label->parent, control.name);
        else
            EXPECT_EQ(PanelOf(label->name), PanelOf(control.name)) << control.name;
    }
}

TEST(Form, ReadingOrderIsOnePlaceEachPerPanel) {
    std::map<std::string_view, std::set<int>> places;
    for (const Control &control : MainFormControls()) {
        if (control.tab == 0)
            continue;
        EXPECT_NE(control.role, Role::Trigger) << control.name;
        EXPECT_TRUE(places[PanelOf(control.name)].insert(control.tab).second) << control.name;
    }
    EXPECT_EQ(places[""].size(), 2u);
    EXPECT_EQ(places[kCutPanel].size(), 8u);
    EXPECT_EQ(places[kJoinPanel].size(), 5u);
    EXPECT_EQ(places[kDestinationPanel].size(), 5u);
}

// A screen reader says the control's own name, its label's caption, or its own caption.
TEST(Form, EveryFocusableControlAndPictureHasANameInEveryLanguage) {
    for (std::string_view language : kLanguageIds)
        for (const Control &control : MainFormControls()) {
            const bool needsName = control.tab > 0 || control.role == Role::Progress || control.name == "Image1" ||
                                   control.role == Role::Panel;
            if (!needsName)
                continue;
            std::string name;
            if (const auto own = OwnAccessibleName(control, language))
                name = *own;
            else if (const Control *label = FindControl(control.labelledBy))
                name = label->caption ? Text(*label->caption, language) : std::string(label->design);
            else if (control.caption)
                name = Text(*control.caption, language);
            EXPECT_FALSE(name.empty()) << control.name << " in " << language;
        }
    EXPECT_EQ(OwnAccessibleName(*FindControl("picProgress"), "aleman"), "Fortschritt");
    EXPECT_EQ(OwnAccessibleName(*FindControl("picProgress"), "euskera"), "Progress"); // English where none
    EXPECT_EQ(OwnAccessibleName(*FindControl("caja1"), "ingles"), std::nullopt);     // its label names it
}

// A tip is in the design's words on screen; a screen reader reads its
// meaning in the user's language, on the control the tip's owner names too.
TEST(Form, DescriptionsAreInTheUsersLanguage) {
    for (const Control &control : MainFormControls())
        if (!control.tooltip.empty())
            for (std::string_view language : kLanguageIds) {
                const auto description = AccessibleDescription(control, language);
                ASSERT_TRUE(description.has_value()) << control.name;
                EXPECT_FALSE(description->empty()) << control.name << " in " << language;
            }
    const struct {
        std::string_view control, language, description;
    } cases[] = {
        {"Image1", "ingles", "Right-click or the Menu key: languages and help"},
        {"chkCrc", "aleman", "Eine Option des Teilens"},          // from its caption
        {"CheckMacLeo", "castellano", "Opción de la unión"},
        {"txtSegSize", "castellano", "Tamaño de cada parte, en MB"}, // not the tip's English
        {"btn_select", "frances", "Choisir le dossier où vont les parties"}, // from its label
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccessibleDescription(*FindControl(c.control), c.language), c.description) << c.control;
    EXPECT_EQ(AccessibleDescription(*FindControl("caja1"), "ingles"), std::nullopt);
}

// Every painted surface named by the start-up's gradients and the raised
// frames is one the window makes, and one that is painted.
TEST(Form, PaintedSurfacesExist) {
    for (const Gradient &gradient : StartUpGradients()) {
        if (gradient.surface == "MainForm")
            continue;
        const Control *control = FindControl(gradient.surface);
        ASSERT_NE(control, nullptr) << gradient.surface;
        EXPECT_TRUE(control->role == Role::Panel || control->role == Role::Strip) << gradient.surface;
    }
    std::set<std::string_view> framed;
    for (const RaisedFace &face : RaisedFaces()) {
        const Control *control = FindControl(face.surface);
        ASSERT_NE(control, nullptr) << face.surface;
        EXPECT_EQ(control->role, Role::Face) << face.surface;
        framed.insert(face.surface);
    }
    for (const Control &control : MainFormControls()) {
        if (control.role == Role::Face) {
            EXPECT_TRUE(framed.count(control.name)) << control.name << " has no frame";
        }
    }
    // The menu offers every language the window can show, Galician and Basque hidden.
    std::set<std::string_view> offered;
    for (const LanguageEntry &entry : LanguageMenu()) {
        EXPECT_NE(LanguageColumn(entry.languageId), 9) << entry.name;
        if (entry.visible)
            offered.insert(entry.languageId);
    }
    EXPECT_EQ(offered.size(), 6u);
    EXPECT_FALSE(offered.count("gallego") || offered.count("euskera"));
}

TEST(Form, PanelsAndGeometry) {
    EXPECT_EQ(PanelOf("lbl_cor_cor"), kCutPanel); // a face's label, on a face, on the panel
    EXPECT_EQ(PanelOf("Txt_Folder"), kDestinationPanel);
    EXPECT_EQ(PanelOf("caja1"), "");
    EXPECT_EQ(PanelOf("Fra_pegar"), kJoinPanel);
    EXPECT_EQ(LogicalRect(*FindControl("caja1")), (Rect{220, 78, 91, 53}));
    EXPECT_EQ(LogicalRect(*FindControl("txtSegfname")), (Rect{-5, 638, 216, 19}));
}

} // namespace
} // namespace brolo::window
