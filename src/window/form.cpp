/*
 * Holds the main window's layout as constant tables and answers questions about it: which control
 * has a name, which panel it lies in, its rectangle, its font, and what a screen reader is told.
 * Front ends read the tables through spans, while the lookups go through FindControl, which
 * PanelOf uses to climb from child to parent and AccessibleDescription to reach a labelling
 * control. Positions are in twips and relative to the parent, until LogicalRect converts them.
 * Nothing here changes at run time, so a control's current place, text or state has to come from
 * the front end.
 */
#include "form.h"

#include "product.h"

#include <array>

namespace brolo::window {
namespace {

// Foreground of the captions and labels that sit on the dark blue panels and on the boxes; the
// part-size field sets black on white for itself.
constexpr Colour kWhiteText{255, 255, 255};
// Used by one row, lblAyuda, which sets the help box's label apart from the white labels of the
// other faces.
constexpr Colour kFaceLabelHelp{255, 224, 192};

// Shared by the three option captions of the join panel. It is literal text, unlike their
// descriptions, which are Msg ids looked up by language.
constexpr const char *kJoinOption = " Opcion de Pegar ";
// The same for the four option captions of the cut panel, so a change here shows on all four.
constexpr const char *kCutOption = " Opcion de Cortar ";

// The window as laid out. Names are the ones the window's behaviour is known by.
const Control kControls[] = {
    // The three panels, parked below the client area at their laid-out places.
    {.name = controls::Fra_destino, .parent = "", .role = Role::Panel, .left = 150, .top = 5250,
     .width = 4660, .height = 2320,
     .accessibleName = Msg::AccDestinationPanel, .background = kWindowBackground},
    {.name = controls::Fra_pegar, .parent = "", .role = Role::Panel, .left = 150, .top = 2925,
     .width = 4660, .height = 2320, .accessibleName = Msg::AccJoinPanel, .background = kWindowBackground},
    {.name = controls::Fra_cortar, .parent = "", .role = Role::Panel, .left = 150, .top = 7725,
     .width = 4660, .height = 2320, .accessibleName = Msg::AccCutPanel, .background = kWindowBackground},
    // The help box lies below the window as laid out.
    {.name = controls::caja3, .parent = "", .role = Role::Face, .left = 3150, .top = 9300, .width = 1365,
     .height = 285, .labelledBy = controls::lblAyuda, .background = Colour{0, 109, 170}},
    {.name = controls::cmd_pegar, .parent = "", .role = Role::Trigger, .left = 1125, .top = 9150,
     .width = 840, .height = 240, .design = "pegar", .visible = false},
    {.name = controls::cmd_cortar, .parent = "", .role = Role::Trigger, .left = 2025, .top = 9150,
     .width = 915, .height = 270, .design = "cortar", .visible = false},
    {.name = controls::caja2, .parent = "", .role = Role::Face, .left = 2175, .top = 225, .width = 1365,
     .height = 795, .labelledBy = controls::lblPegar, .background = kBoxBackground, .tab = 1},
    {.name = controls::caja1, .parent = "", .role = Role::Face, .left = 3300, .top = 1170, .width = 1365,
     .height = 795, .labelledBy = controls::lblCortar, .background = kBoxBackground, .tab = 2},
    {.name = controls::PIC_PIC, .parent = "", .role = Role::Strip, .left = 300, .top = 2175, .width = 4380,
     .height = 255, .background = Colour{192, 192, 192}, .font = Face::TimesBold975},
    // The box pictures, pressed and not, kept below the window (and out of a screen reader's way).
    {.name = controls::p2, .parent = "", .role = Role::Picture, .left = 1425, .top = 9570, .width = 630,
     .height = 435, .artwork = "join_pressed", .visible = false},
    {.name = controls::p1, .parent = "", .role = Role::Picture, .left = 1500, .top = 9570, .width = 630,
     .height = 435, .artwork = "join", .visible = false},
    {.name = controls::c2, .parent = "", .role = Role::Picture, .left = 1500, .top = 9570, .width = 720,
     .height = 435, .artwork = "cut_pressed", .visible = false},
    {.name = controls::c1, .parent = "", .role = Role::Picture, .left = 1650, .top = 9570, .width = 720,
     .height = 435, .artwork = "cut", .visible = false},
    {.name = controls::Image1, .parent = "", .role = Role::Picture, .left = 300, .top = 180, .width = 1710,
     .height = 1830, .accessibleName = Msg::AccLogo, .artwork = "logo", .tooltip = " Click derecho  - aqui ",
     .description = Msg::DescLogo},
    // The chosen files' paths, kept below the window.
    {.name = controls::txtSegfname, .parent = "", .role = Role::Label, .left = -75, .top = 9570,
     .width = 3240, .height = 285, .background = Colour{23, 159, 210}, .visible = false},
    {.name = controls::txtSFName, .parent = "", .role = Role::Label, .left = -75, .top = 9660,
     .width = 3240, .height = 285, .background = Colour{0, 128, 0}, .visible = false},

    // Destination panel.
    {.name = controls::des_sel, .parent = controls::Fra_destino, .role = Role::Radio, .left = 75,
     .top = 825, .width = 4515,
     .height = 225, .design = "Copiar las partes en la carpeta seleccionada.", .caption = Msg::CapDesSel,
     .background = Colour{0, 50, 139}, .foreground = kWhiteText, .font = Face::Times975, .tab = 2,
     .visible = false, .checked = true},
    {.name = controls::des_nue, .parent = controls::Fra_destino, .role = Role::Radio, .left = 75,
     .top = 1125, .width = 4515,
     .height = 225, .design = "Crear nueva carpeta en la carpeta seleccionada.", .caption = Msg::CapDesNue,
     .background = Colour{0, 68, 165}, .foreground = kWhiteText, .font = Face::Times975, .tab = 3,
     .visible = false},
    {.name = controls::btn_select, .parent = controls::Fra_destino, .role = Role::Face, .left = 780,
     .top = 225, .width = 3090,
     .height = 390, .labelledBy = controls::lblselect, .background = kBoxBackground, .tab = 1},
    {.name = controls::cmdHecho, .parent = controls::Fra_destino, .role = Role::Face, .left = 2580,
     .top = 1770, .width = 1890,
     .height = 390, .labelledBy = controls::lblHecho, .background = kBoxBackground, .tab = 5,
     .visible = false},
    {.name = controls::Txt_Folder, .parent = controls::Fra_destino, .role = Role::Edit, .left = 405,
     .top = 1350, .width = 2040,
     .height = 285, .accessibleName = Msg::AccFolderName, .tab = 4, .enabled = false},

    // Join panel.
    {.name = controls::barra, .parent = controls::Fra_pegar, .role = Role::Progress, .left = 300,
     .top = 375, .width = 4110,
     .height = 256, .accessibleName = Msg::AccProgress, .background = Colour{224, 224, 224}},
    {.name = controls::CheckMacLeo, .parent = controls::Fra_pegar, .role = Role::Check, .left = 2715,
     .top = 765, .width = 195, .height = 195, .labelledBy = controls::lbl_crc1, .tab = 2},
    {.name = controls::chkDelete1, .parent = controls::Fra_pegar, .role = Role::Check, .left = 420,
     .top = 1065, .width = 195, .height = 195, .labelledBy = controls::lbl_borrar, .tab = 3},
    {.name = controls::CheckDest, .parent = controls::Fra_pegar, .role = Role::Check, .left = 420,
     .top = 765, .width = 195, .height = 195, .labelledBy = controls::lbl_oriDes1, .tab = 1, .checked = true},
    {.name = controls::pegar, .parent = controls::Fra_pegar, .role = Role::Face, .left = 495, .top = 1500,
     .width = 1740, .height = 390,
     .labelledBy = controls::lbl_peg_peg, .background = kBoxBackground, .tab = 4},
    {.name = controls::b_Xcancelar2, .parent = controls::Fra_pegar, .role = Role::Face, .left = 2445,
     .top = 1500, .width = 1740,
     .height = 390, .labelledBy = controls::lbl_peg_can, .background = kBoxBackground, .tab = 5},
    {.name = controls::lbl_crc1, .parent = controls::Fra_pegar, .role = Role::Caption, .left = 2955,
     .top = 765, .width = 1425,
     .height = 195, .design = "Check   CRC", .caption = Msg::CapLblCrc1, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},
    {.name = controls::lbl_borrar, .parent = controls::Fra_pegar, .role = Role::Caption, .left = 660,
     .top = 1065, .width = 1890,
     .height = 195, .design = "Borrar fuentes ", .caption = Msg::CapLblBorrar, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},
    {.name = controls::lbl_oriDes1, .parent = controls::Fra_pegar, .role = Role::Caption, .left = 660,
     .top = 765, .width = 1920,
     .height = 195, .design = "Origen = Destino ", .caption = Msg::CapLblOriDes1, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},

    // Cut panel.
    // What the parts will be called: shown, never typed (the parts take the source's name).
    {.name = controls::txt_newname, .parent = controls::Fra_cortar, .role = Role::Edit, .left = 225,
     .top = 150, .width = 4140, .height = 315, .accessibleName = Msg::AccNewName, .tab = 1, .readOnly = true},
    {.name = controls::chkDelete0, .parent = controls::Fra_cortar, .role = Role::Check, .left = 375,
     .top = 1215, .width = 195, .height = 195, .labelledBy = controls::lbl_borrar2, .tab = 5},
    {.name = controls::chkCrc, .parent = controls::Fra_cortar, .role = Role::Check, .left = 2715,
     .top = 945, .width = 195, .height = 195, .labelledBy = controls::lbl_crc2, .tab = 4, .checked = true},
    {.name = controls::chkOrigen, .parent = controls::Fra_cortar, .role = Role::Check, .left = 375,
     .top = 945, .width = 195, .height = 195, .labelledBy = controls::lbl_oriDes2, .tab = 3, .checked = true},
    {.name = controls::txtSegSize, .parent = controls::Fra_cortar, .role = Role::Edit, .left = 1350,
     .top = 525, .width = 780,
     .height = 285, .design = "2.5", .labelledBy = controls::lbl_size, .tooltip = " Segment file size ",
     .description = Msg::DescPartSize,
     .background = Colour{255, 255, 255}, .foreground = Colour{0, 0, 0}, .tab = 2},
    {.name = controls::picProgress, .parent = controls::Fra_cortar, .role = Role::Progress, .left = 450,
     .top = 1500, .width = 3690,
     .height = 256, .accessibleName = Msg::AccProgress, .background = Colour{0, 0, 0}},
    {.name = controls::chkRecovery, .parent = controls::Fra_cortar, .role = Role::Check, .left = 2715,
     .top = 1215, .width = 195, .height = 195, .labelledBy = controls::lbl_recovery, .tab = 6},
    {.name = controls::lblInitialize, .parent = controls::Fra_cortar, .role = Role::Face, .left = 450,
     .top = 1800, .width = 1740,
     .height = 390, .labelledBy = controls::lbl_cor_cor, .background = kBoxBackground, .tab = 7},
    {.name = controls::b_Xcancelar, .parent = controls::Fra_cortar, .role = Role::Face, .left = 2400,
     .top = 1800, .width = 1740,
     .height = 390, .labelledBy = controls::lbl_cor_can, .background = kBoxBackground, .tab = 8},
    {.name = controls::lbl_crc2, .parent = controls::Fra_cortar, .role = Role::Caption, .left = 2970,
     .top = 945, .width = 1500,
     .height = 195, .design = "Generar CRC", .caption = Msg::CapLblCrc2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = controls::lbl_oriDes2, .parent = controls::Fra_cortar, .role = Role::Caption, .left = 720,
     .top = 945, .width = 1770,
     .height = 195, .design = "Origen = Destino ", .caption = Msg::CapLblOriDes2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = controls::lbl_borrar2, .parent = controls::Fra_cortar, .role = Role::Caption, .left = 720,
     .top = 1215, .width = 1665,
     .height = 195, .design = "Borrar fuente", .caption = Msg::CapLblBorrar2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = controls::lbl_recovery, .parent = controls::Fra_cortar, .role = Role::Caption, .left = 2970,
     .top = 1215, .width = 1500,
     .height = 195, .design = "Recovery data", .caption = Msg::CapLblRecovery, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = controls::lbl_size, .parent = controls::Fra_cortar, .role = Role::Label, .left = 375,
     .top = 555, .width = 1065,
     .height = 195, .design = "Tamaño:  ", .caption = Msg::CapLblSize, .foreground = kWhiteText,
     .font = Face::ArialBold975},
    {.name = controls::Label2, .parent = controls::Fra_cortar, .role = Role::Label, .left = 2175,
     .top = 600, .width = 360,
     .height = 195, .design = "Mb.", .foreground = kWhiteText, .font = Face::WindowBold},

    // What the boxes and the command faces hold.
    {.name = controls::ImgCortar, .parent = controls::caja1, .role = Role::Picture, .left = 340, .top = 75,
     .width = 720, .height = 435, .artwork = "cut"},
    {.name = controls::lblCortar, .parent = controls::caja1, .role = Role::Label, .left = 0, .top = 520,
     .width = 1365, .height = 315,
     .design = "CORTAR", .caption = Msg::CapLblCortar, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = controls::ImgPegar, .parent = controls::caja2, .role = Role::Picture, .left = 370, .top = 75,
     .width = 630, .height = 435, .artwork = "join"},
    {.name = controls::lblPegar, .parent = controls::caja2, .role = Role::Label, .left = 0, .top = 520,
     .width = 1365, .height = 315,
     .design = " PEGAR", .caption = Msg::CapLblPegar, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = controls::lblAyuda, .parent = controls::caja3, .role = Role::Label, .left = 75, .top = 0,
     .width = 1365, .height = 315,
     .design = "HELP", .tooltip = " Ayuda ", .description = Msg::DescHelp, .foreground = kFaceLabelHelp,
     .font = Face::ArialBold},
    {.name = controls::lblselect, .parent = controls::btn_select, .role = Role::Label, .left = 0, .top = 75,
     .width = 3080, .height = 315, .design = "Seleccionar Carpeta Destino", .caption = Msg::CapLblSelect,
     .tooltip = " Select Target Folder ", .description = Msg::DescSelectFolder, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = controls::lblHecho, .parent = controls::cmdHecho, .role = Role::Label, .left = 0, .top = 75,
     .width = 1860, .height = 315,
     .design = "Continuar...", .caption = Msg::CapLblHecho, .tooltip = " Done! ",
     .description = Msg::DescDone, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = controls::lbl_peg_peg, .parent = controls::pegar, .role = Role::Label, .left = 0, .top = 70,
     .width = 1740, .height = 315,
     .design = "Pegar Archivos", .caption = Msg::CapLblPegPeg, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = controls::lbl_peg_can, .parent = controls::b_Xcancelar2, .role = Role::Label, .left = 0,
     .top = 70, .width = 1740,
     .height = 315, .design = "Cancelar", .caption = Msg::CapLblPegCan, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = controls::lbl_cor_cor, .parent = controls::lblInitialize, .role = Role::Label, .left = 0,
     .top = 70, .width = 1740,
     .height = 315, .design = "Metele Brolo", .caption = Msg::CapLblCorCor, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = controls::lbl_cor_can, .parent = controls::b_Xcancelar, .role = Role::Label, .left = 0,
     .top = 75, .width = 1740,
     .height = 315, .design = "Cancelar", .caption = Msg::CapLblCorCan, .foreground = kWhiteText,
     .font = Face::ArialBold},
};

// Rows are tied to controls by name. "MainForm" is spelt as a literal because it is not a control:
// FindControl gives nullptr for it, so code that resolves these names has to treat that row apart.
// The three panels use the two colours of MainForm in swapped order.
const Gradient kGradients[] = {
    {"MainForm", {0, 128, 255}, {0, 0, 64}},     {controls::PIC_PIC, {250, 250, 250}, {66, 66, 66}},
    {controls::Fra_cortar, {0, 0, 64}, {0, 128, 255}},   {controls::Fra_destino, {0, 0, 64}, {0, 128, 255}},
    {controls::Fra_pegar, {0, 0, 64}, {0, 128, 255}},
};

// One row for each control of Role::Face in kControls, nine in all, so a new face needs a row here
// too if it is to be drawn like the others. The two boxes and the help box have colours of their
// own; the six command faces inside the panels use kWindowBackground for both, the same colour
// their panels have as background.
const RaisedFace kRaisedFaces[] = {
    {controls::caja1, {0, 124, 249}, {81, 81, 81}},
    {controls::caja2, {190, 190, 190}, {139, 139, 139}},
    {controls::caja3, {25, 94, 163}, {11, 81, 151}},
    {controls::pegar, kWindowBackground, kWindowBackground},
    {controls::b_Xcancelar2, kWindowBackground, kWindowBackground},
    {controls::lblInitialize, kWindowBackground, kWindowBackground},
    {controls::b_Xcancelar, kWindowBackground, kWindowBackground},
    {controls::btn_select, kWindowBackground, kWindowBackground},
    {controls::cmdHecho, kWindowBackground, kWindowBackground},
};

// Galician and Basque have no entry the user can see.
const LanguageEntry kLanguages[] = {
    {"lan_english", "English", "ingles", true},   {"lan_castellano", "Castellano", "castellano", true},
    {"lan_aleman", "Deutsch", "aleman", true},    {"lan_frances", "Français", "frances", true},
    {"lan_italiano", "Italian", "italiano", true}, {"lan_catalan", "Catalan", "catalan", true},
    {"lan_gallego", "Gallego", "gallego", false}, {"lan_euskera", "Euskera", "euskera", false},
};

} // namespace

// The language changes the leading label alone; product, maker and address read the same in all
// languages. The sum has to begin with the string from Text, since two bare literals cannot be
// added.
std::string CreditsName(std::string_view languageId) {
    // What the credits picture says, in words.
    return Text(Msg::AccCredits, languageId) + ": " + kProductName + ", " + kMaker + ", " + kWebAddress;
}

// Like the credits, the shadow has no row in kControls, so OwnAccessibleName cannot supply this
// text and it gets a function of its own.
std::string ShadowName(std::string_view languageId) { return Text(Msg::AccShadow, languageId); }

// Upper-cases the web address for drawing. The letters are changed by arithmetic and not by
// toupper, so the result does not depend on the process's locale; digits, dots, slashes and bytes
// outside a to z stay as they are.
std::string AddressText() {
    // Works on a copy, so CreditsName goes on giving the address in its original spelling.
    std::string address = kWebAddress;
    // Taken by reference, because the letters are changed in place. For 'b', 98 - 97 + 65 gives
    // 66, which is 'B'; the sum is an int, hence the cast back to char.
    for (char &c : address)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The length is unchanged, since each character is replaced by exactly one other.
    return address;
}

// Draws on whatever canvas it is given and clears nothing first, so the background has to be
// painted before this call.
void AddressStrip(Canvas &canvas) {
    // The 29 blanks set the address in from the left edge, so the indent is measured in spaces of
    // this font and shifts if the face changes. TimesBold975 is also the face the table gives
    // PIC_PIC. The count comes first in the constructor: with the arguments swapped it would build
    // 32 characters of code 29.
    canvas.text(0, 0, std::string(29, ' ') + AddressText(), FontOf(Face::TimesBold975), kBlack);
}

// This and the three functions below hand out views of the static tables: nothing is copied, and a
// span or a pointer into it stays valid while the program runs.
std::span<const Gradient> StartUpGradients() { return kGradients; }
std::span<const RaisedFace> RaisedFaces() { return kRaisedFaces; }
// Contains all eight languages, including the two whose last field is false, so the caller has to
// leave those out of what it shows.
std::span<const LanguageEntry> LanguageMenu() { return kLanguages; }

// In this table a parent stands before its children, so a front end that creates controls in order
// finds each parent already made; keep that when adding rows. Tab numbers start again at 1 within
// each parent and do not follow the row order: CheckDest has tab 1 but comes after CheckMacLeo
// with tab 2.
std::span<const Control> MainFormControls() { return kControls; }

// Tells which press data belongs to a box. The cut and join boxes have some; the help box caja3
// gets nullptr although it is a face as well, so callers must test the result.
const BoxPress *BoxPressOf(std::string_view box) {
    // Compares text, so a name that arrives from a front end as a plain string matches just as the
    // constant does.
    return box == controls::caja1 ? &kCutBoxPress : box == controls::caja2 ? &kJoinBoxPress : nullptr;
}

// Finds a row by its exact name, upper and lower case counting. The pointer leads into the static
// table, so it may be kept and must not be deleted.
const Control *FindControl(std::string_view name) {
    // A linear search over 56 rows in which the first match wins; a second row with the same name
    // would never be found.
    for (const Control &control : kControls)
        if (control.name == name)
            return &control;
    // A name without a row is an ordinary result, not an error: PanelOf ends its climb on it, and
    // AccessibleDescription takes it to mean that there is no labelling control.
    return nullptr;
}

// Gives the place a control has in the layout, relative to its parent. For a place in the window
// the parents' offsets must be added: lblselect is at top 75 inside btn_select, itself at top 225,
// so it lies 300 twips down its panel. A panel that was moved with placePanel still gives its
// parked position here.
Rect LogicalRect(const Control &control) {
    // Each value is converted by itself, so the right edge is Px(left) + Px(width), which may
    // differ from Px(left + width) where the conversion rounds.
    return {Px(control.left), Px(control.top), Px(control.width), Px(control.height)};
}

// Climbs from a control to the nearest panel around it. lblselect leads to btn_select and then to
// Fra_destino, which is returned; a panel asked about itself returns its own name. The view points
// at the table's text and not at the argument, so it outlives a temporary passed in.
std::string_view PanelOf(std::string_view name) {
    // The loop ends when a parent has no row. It has no other guard, so the parent links in the
    // table must never form a circle.
    for (const Control *control = FindControl(name); control != nullptr; control = FindControl(control->parent))
        if (control->role == Role::Panel)
            return control->name;
    // Reached for controls that lie directly on the window, such as caja1 and the label inside it,
    // and equally for an unknown name; the caller cannot tell the two apart.
    return {};
}

// Turns the table's short face names into full font data. The number in a name is the size without
// its point, so Times975 is 9.75; faces without a number are 8.25.
Font FontOf(Face face) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a Face is added.
    switch (face) {
    case Face::Window:
        return {"MS Sans Serif", 8.25, false, true};
    case Face::WindowBold:
        return {"MS Sans Serif", 8.25, true, true};
    case Face::ArialBold:
        return {"Arial", 8.25, true, true};
    case Face::ArialBold975:
        return {"Arial", 9.75, true, true};
    case Face::TimesBold975:
        return {"Times New Roman", 9.75, true, true};
    case Face::Times975:
        return {"Times New Roman", 9.75, false, true};
    }
    // Reached when the value matches none of the cases. It repeats the Window font, so the
    // function returns a usable font on each path; change both together.
    return {"MS Sans Serif", 8.25, false, true};
}

// The name a control carries itself. No value means that the row has none, as for chkCrc, whose
// words come from the caption named in labelledBy; the caller has to look there next.
std::optional<std::string> OwnAccessibleName(const Control &control, std::string_view languageId) {
    // Keeps "no name of its own" distinct from a name whose text happens to be empty.
    if (!control.accessibleName)
        return std::nullopt;
    return Text(*control.accessibleName, languageId);
}

// Looks for a description in two places, the control's own row first and then the row of the
// control that labels it. txtSegSize has its own, DescPartSize, so lbl_size is not consulted;
// chkCrc has none and takes DescCutOption from lbl_crc2.
std::optional<std::string> AccessibleDescription(const Control &control, std::string_view languageId) {
    if (control.description)
        return Text(*control.description, languageId);
    // Goes one step and no further: the labeller's own labelledBy and the parents are not
    // followed. The null test must stay in front of the member access, because a control without a
    // labeller gets nullptr from FindControl.
    if (const Control *namer = FindControl(control.labelledBy); namer != nullptr && namer->description)
        return Text(*namer->description, languageId);
    // Also the result when a labeller exists but has no description, as with the face pegar and
    // its label lbl_peg_peg.
    return std::nullopt;
}

} // namespace brolo::window
