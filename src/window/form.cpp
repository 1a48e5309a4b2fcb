#include "form.h"

#include "product.h"

#include <array>

namespace brolo::window {
namespace {

constexpr Colour kWhiteText{255, 255, 255};
constexpr Colour kFaceLabelHelp{255, 224, 192};

constexpr const char *kJoinOption = " Opcion de Pegar ";
constexpr const char *kCutOption = " Opcion de Cortar ";

// The window as laid out. Names are the ones the window's behaviour is known by.
const Control kControls[] = {
    // The three panels, parked below the client area at their laid-out places.
    {.name = "Fra_destino", .parent = "", .role = Role::Panel, .left = 150, .top = 5250, .width = 4660, .height = 2320,
     .accessibleName = Msg::AccDestinationPanel, .background = kWindowBackground},
    {.name = "Fra_pegar", .parent = "", .role = Role::Panel, .left = 150, .top = 2925, .width = 4660, .height = 2320,
     .accessibleName = Msg::AccJoinPanel, .background = kWindowBackground},
    {.name = "Fra_cortar", .parent = "", .role = Role::Panel, .left = 150, .top = 7725, .width = 4660, .height = 2320,
     .accessibleName = Msg::AccCutPanel, .background = kWindowBackground},
    // The help box lies below the window as laid out.
    {.name = "caja3", .parent = "", .role = Role::Face, .left = 3150, .top = 9300, .width = 1365, .height = 285,
     .labelledBy = "lblAyuda", .background = Colour{0, 109, 170}},
    {.name = "cmd_pegar", .parent = "", .role = Role::Trigger, .left = 1125, .top = 9150, .width = 840, .height = 240,
     .design = "pegar", .visible = false},
    {.name = "cmd_cortar", .parent = "", .role = Role::Trigger, .left = 2025, .top = 9150, .width = 915, .height = 270,
     .design = "cortar", .visible = false},
    {.name = "caja2", .parent = "", .role = Role::Face, .left = 2175, .top = 225, .width = 1365, .height = 795,
     .labelledBy = "lblPegar", .background = kBoxBackground, .tab = 1},
    {.name = "caja1", .parent = "", .role = Role::Face, .left = 3300, .top = 1170, .width = 1365, .height = 795,
     .labelledBy = "lblCortar", .background = kBoxBackground, .tab = 2},
    {.name = "PIC_PIC", .parent = "", .role = Role::Strip, .left = 300, .top = 2175, .width = 4380, .height = 255,
     .background = Colour{192, 192, 192}, .font = Face::TimesBold975},
    // The box pictures, pressed and not, kept below the window (and out of a screen reader's way).
    {.name = "p2", .parent = "", .role = Role::Picture, .left = 1425, .top = 9570, .width = 630, .height = 435,
     .artwork = "join_pressed", .visible = false},
    {.name = "p1", .parent = "", .role = Role::Picture, .left = 1500, .top = 9570, .width = 630, .height = 435,
     .artwork = "join", .visible = false},
    {.name = "c2", .parent = "", .role = Role::Picture, .left = 1500, .top = 9570, .width = 720, .height = 435,
     .artwork = "cut_pressed", .visible = false},
    {.name = "c1", .parent = "", .role = Role::Picture, .left = 1650, .top = 9570, .width = 720, .height = 435,
     .artwork = "cut", .visible = false},
    {.name = "Image1", .parent = "", .role = Role::Picture, .left = 300, .top = 180, .width = 1710, .height = 1830,
     .accessibleName = Msg::AccLogo, .artwork = "logo", .tooltip = " Click derecho  - aqui ",
     .description = Msg::DescLogo},
    // The chosen files' paths, kept below the window.
    {.name = "txtSegfname", .parent = "", .role = Role::Label, .left = -75, .top = 9570, .width = 3240, .height = 285,
     .background = Colour{23, 159, 210}, .visible = false},
    {.name = "txtSFName", .parent = "", .role = Role::Label, .left = -75, .top = 9660, .width = 3240, .height = 285,
     .background = Colour{0, 128, 0}, .visible = false},

    // Destination panel.
    {.name = "des_sel", .parent = "Fra_destino", .role = Role::Radio, .left = 75, .top = 825, .width = 4515,
     .height = 225, .design = "Copiar las partes en la carpeta seleccionada.", .caption = Msg::CapDesSel,
     .background = Colour{0, 50, 139}, .foreground = kWhiteText, .font = Face::Times975, .tab = 2, .visible = false,
     .checked = true},
    {.name = "des_nue", .parent = "Fra_destino", .role = Role::Radio, .left = 75, .top = 1125, .width = 4515,
     .height = 225, .design = "Crear nueva carpeta en la carpeta seleccionada.", .caption = Msg::CapDesNue,
     .background = Colour{0, 68, 165}, .foreground = kWhiteText, .font = Face::Times975, .tab = 3, .visible = false},
    {.name = "btn_select", .parent = "Fra_destino", .role = Role::Face, .left = 780, .top = 225, .width = 3090,
     .height = 390, .labelledBy = "lblselect", .background = kBoxBackground, .tab = 1},
    {.name = "cmdHecho", .parent = "Fra_destino", .role = Role::Face, .left = 2580, .top = 1770, .width = 1890,
     .height = 390, .labelledBy = "lblHecho", .background = kBoxBackground, .tab = 5, .visible = false},
    {.name = "Txt_Folder", .parent = "Fra_destino", .role = Role::Edit, .left = 405, .top = 1350, .width = 2040,
     .height = 285, .accessibleName = Msg::AccFolderName, .tab = 4, .enabled = false},

    // Join panel.
    {.name = "barra", .parent = "Fra_pegar", .role = Role::Progress, .left = 300, .top = 375, .width = 4110,
     .height = 256, .accessibleName = Msg::AccProgress, .background = Colour{224, 224, 224}},
    {.name = "CheckMacLeo", .parent = "Fra_pegar", .role = Role::Check, .left = 2715, .top = 765, .width = 195,
     .height = 195, .labelledBy = "lbl_crc1", .tab = 2},
    {.name = "chkDelete(1)", .parent = "Fra_pegar", .role = Role::Check, .left = 420, .top = 1065, .width = 195,
     .height = 195, .labelledBy = "lbl_borrar", .tab = 3},
    {.name = "CheckDest", .parent = "Fra_pegar", .role = Role::Check, .left = 420, .top = 765, .width = 195,
     .height = 195, .labelledBy = "lbl_oriDes1", .tab = 1, .checked = true},
    {.name = "pegar", .parent = "Fra_pegar", .role = Role::Face, .left = 495, .top = 1500, .width = 1740, .height = 390,
     .labelledBy = "lbl_peg_peg", .background = kBoxBackground, .tab = 4},
    {.name = "b_Xcancelar2", .parent = "Fra_pegar", .role = Role::Face, .left = 2445, .top = 1500, .width = 1740,
     .height = 390, .labelledBy = "lbl_peg_can", .background = kBoxBackground, .tab = 5},
    {.name = "lbl_crc1", .parent = "Fra_pegar", .role = Role::Caption, .left = 2955, .top = 765, .width = 1425,
     .height = 195, .design = "Check   CRC", .caption = Msg::CapLblCrc1, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},
    {.name = "lbl_borrar", .parent = "Fra_pegar", .role = Role::Caption, .left = 660, .top = 1065, .width = 1890,
     .height = 195, .design = "Borrar fuentes ", .caption = Msg::CapLblBorrar, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},
    {.name = "lbl_oriDes1", .parent = "Fra_pegar", .role = Role::Caption, .left = 660, .top = 765, .width = 1920,
     .height = 195, .design = "Origen = Destino ", .caption = Msg::CapLblOriDes1, .tooltip = kJoinOption,
     .description = Msg::DescJoinOption, .foreground = kWhiteText},

    // Cut panel.
    // What the parts will be called: shown, never typed (the parts take the source's name).
    {.name = "txt_newname", .parent = "Fra_cortar", .role = Role::Edit, .left = 225, .top = 150, .width = 4140,
     .height = 315, .accessibleName = Msg::AccNewName, .tab = 1, .readOnly = true},
    {.name = "chkDelete(0)", .parent = "Fra_cortar", .role = Role::Check, .left = 375, .top = 1215, .width = 195,
     .height = 195, .labelledBy = "lbl_borrar2", .tab = 5},
    {.name = "chkCrc", .parent = "Fra_cortar", .role = Role::Check, .left = 2715, .top = 945, .width = 195,
     .height = 195, .labelledBy = "lbl_crc2", .tab = 4, .checked = true},
    {.name = "chkOrigen", .parent = "Fra_cortar", .role = Role::Check, .left = 375, .top = 945, .width = 195,
     .height = 195, .labelledBy = "lbl_oriDes2", .tab = 3, .checked = true},
    {.name = "txtSegSize", .parent = "Fra_cortar", .role = Role::Edit, .left = 1350, .top = 525, .width = 780,
     .height = 285, .design = "2.5", .labelledBy = "lbl_size", .tooltip = " Segment file size ",
     .description = Msg::DescPartSize,
     .background = Colour{255, 255, 255}, .foreground = Colour{0, 0, 0}, .tab = 2},
    {.name = "picProgress", .parent = "Fra_cortar", .role = Role::Progress, .left = 450, .top = 1500, .width = 3690,
     .height = 256, .accessibleName = Msg::AccProgress, .background = Colour{0, 0, 0}},
    {.name = "chkRecovery", .parent = "Fra_cortar", .role = Role::Check, .left = 2715, .top = 1215, .width = 195,
     .height = 195, .labelledBy = "lbl_recovery", .tab = 6},
    {.name = "lblInitialize", .parent = "Fra_cortar", .role = Role::Face, .left = 450, .top = 1800, .width = 1740,
     .height = 390, .labelledBy = "lbl_cor_cor", .background = kBoxBackground, .tab = 7},
    {.name = "b_Xcancelar", .parent = "Fra_cortar", .role = Role::Face, .left = 2400, .top = 1800, .width = 1740,
     .height = 390, .labelledBy = "lbl_cor_can", .background = kBoxBackground, .tab = 8},
    {.name = "lbl_crc2", .parent = "Fra_cortar", .role = Role::Caption, .left = 2970, .top = 945, .width = 1500,
     .height = 195, .design = "Generar CRC", .caption = Msg::CapLblCrc2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = "lbl_oriDes2", .parent = "Fra_cortar", .role = Role::Caption, .left = 720, .top = 945, .width = 1770,
     .height = 195, .design = "Origen = Destino ", .caption = Msg::CapLblOriDes2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = "lbl_borrar2", .parent = "Fra_cortar", .role = Role::Caption, .left = 720, .top = 1215, .width = 1665,
     .height = 195, .design = "Borrar fuente", .caption = Msg::CapLblBorrar2, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = "lbl_recovery", .parent = "Fra_cortar", .role = Role::Caption, .left = 2970, .top = 1215, .width = 1500,
     .height = 195, .design = "Recovery data", .caption = Msg::CapLblRecovery, .tooltip = kCutOption,
     .description = Msg::DescCutOption, .foreground = kWhiteText},
    {.name = "lbl_size", .parent = "Fra_cortar", .role = Role::Label, .left = 375, .top = 555, .width = 1065,
     .height = 195, .design = "Tamaño:  ", .caption = Msg::CapLblSize, .foreground = kWhiteText,
     .font = Face::ArialBold975},
    {.name = "Label(2)", .parent = "Fra_cortar", .role = Role::Label, .left = 2175, .top = 600, .width = 360,
     .height = 195, .design = "Mb.", .foreground = kWhiteText, .font = Face::WindowBold},

    // What the boxes and the command faces hold.
    {.name = "ImgCortar", .parent = "caja1", .role = Role::Picture, .left = 340, .top = 75, .width = 720, .height = 435,
     .artwork = "cut"},
    {.name = "lblCortar", .parent = "caja1", .role = Role::Label, .left = 0, .top = 520, .width = 1365, .height = 315,
     .design = "CORTAR", .caption = Msg::CapLblCortar, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = "ImgPegar", .parent = "caja2", .role = Role::Picture, .left = 370, .top = 75, .width = 630, .height = 435,
     .artwork = "join"},
    {.name = "lblPegar", .parent = "caja2", .role = Role::Label, .left = 0, .top = 520, .width = 1365, .height = 315,
     .design = " PEGAR", .caption = Msg::CapLblPegar, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = "lblAyuda", .parent = "caja3", .role = Role::Label, .left = 75, .top = 0, .width = 1365, .height = 315,
     .design = "HELP", .tooltip = " Ayuda ", .description = Msg::DescHelp, .foreground = kFaceLabelHelp,
     .font = Face::ArialBold},
    {.name = "lblselect", .parent = "btn_select", .role = Role::Label, .left = 0, .top = 75, .width = 3080,
     .height = 315, .design = "Seleccionar Carpeta Destino", .caption = Msg::CapLblSelect,
     .tooltip = " Select Target Folder ", .description = Msg::DescSelectFolder, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = "lblHecho", .parent = "cmdHecho", .role = Role::Label, .left = 0, .top = 75, .width = 1860, .height = 315,
     .design = "Continuar...", .caption = Msg::CapLblHecho, .tooltip = " Done! ", .description = Msg::DescDone,
     .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = "lbl_peg_peg", .parent = "pegar", .role = Role::Label, .left = 0, .top = 70, .width = 1740, .height = 315,
     .design = "Pegar Archivos", .caption = Msg::CapLblPegPeg, .foreground = kWhiteText, .font = Face::ArialBold},
    {.name = "lbl_peg_can", .parent = "b_Xcancelar2", .role = Role::Label, .left = 0, .top = 70, .width = 1740,
     .height = 315, .design = "Cancelar", .caption = Msg::CapLblPegCan, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = "lbl_cor_cor", .parent = "lblInitialize", .role = Role::Label, .left = 0, .top = 70, .width = 1740,
     .height = 315, .design = "Metele Brolo", .caption = Msg::CapLblCorCor, .foreground = kWhiteText,
     .font = Face::ArialBold},
    {.name = "lbl_cor_can", .parent = "b_Xcancelar", .role = Role::Label, .left = 0, .top = 75, .width = 1740,
     .height = 315, .design = "Cancelar", .caption = Msg::CapLblCorCan, .foreground = kWhiteText,
     .font = Face::ArialBold},
};

const Gradient kGradients[] = {
    {"MainForm", {0, 128, 255}, {0, 0, 64}},     {"PIC_PIC", {250, 250, 250}, {66, 66, 66}},
    {"Fra_cortar", {0, 0, 64}, {0, 128, 255}},   {"Fra_destino", {0, 0, 64}, {0, 128, 255}},
    {"Fra_pegar", {0, 0, 64}, {0, 128, 255}},
};

const RaisedFace kRaisedFaces[] = {
    {"caja1", {0, 124, 249}, {81, 81, 81}},
    {"caja2", {190, 190, 190}, {139, 139, 139}},
    {"caja3", {25, 94, 163}, {11, 81, 151}},
    {"pegar", kWindowBackground, kWindowBackground},
    {"b_Xcancelar2", kWindowBackground, kWindowBackground},
    {"lblInitialize", kWindowBackground, kWindowBackground},
    {"b_Xcancelar", kWindowBackground, kWindowBackground},
    {"btn_select", kWindowBackground, kWindowBackground},
    {"cmdHecho", kWindowBackground, kWindowBackground},
};

// Galician and Basque have no entry the user can see.
const LanguageEntry kLanguages[] = {
    {"lan_english", "English", "ingles", true},   {"lan_castellano", "Castellano", "castellano", true},
    {"lan_aleman", "Deutsch", "aleman", true},    {"lan_frances", "Français", "frances", true},
    {"lan_italiano", "Italian", "italiano", true}, {"lan_catalan", "Catalan", "catalan", true},
    {"lan_gallego", "Gallego", "gallego", false}, {"lan_euskera", "Euskera", "euskera", false},
};

} // namespace

std::string CreditsName(std::string_view languageId) {
    // What the credits picture says, in words.
    return Text(Msg::AccCredits, languageId) + ": " + kProductName + ", " + kMaker + ", " + kWebAddress;
}

std::string ShadowName(std::string_view languageId) { return Text(Msg::AccShadow, languageId); }

std::string AddressText() {
    std::string address = kWebAddress;
    for (char &c : address)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return address;
}

void AddressStrip(Canvas &canvas) {
    canvas.text(0, 0, std::string(29, ' ') + AddressText(), FontOf(Face::TimesBold975), kBlack);
}

std::span<const Gradient> StartUpGradients() { return kGradients; }
std::span<const RaisedFace> RaisedFaces() { return kRaisedFaces; }
std::span<const LanguageEntry> LanguageMenu() { return kLanguages; }

std::span<const Control> MainFormControls() { return kControls; }

const Control *FindControl(std::string_view name) {
    for (const Control &control : kControls)
        if (control.name == name)
            return &control;
    return nullptr;
}

Rect LogicalRect(const Control &control) {
    return {Px(control.left), Px(control.top), Px(control.width), Px(control.height)};
}

std::string_view PanelOf(std::string_view name) {
    for (const Control *control = FindControl(name); control != nullptr; control = FindControl(control->parent))
        if (control->role == Role::Panel)
            return control->name;
    return {};
}

Font FontOf(Face face) {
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
    return {"MS Sans Serif", 8.25, false, true};
}

std::optional<std::string> OwnAccessibleName(const Control &control, std::string_view languageId) {
    if (!control.accessibleName)
        return std::nullopt;
    return Text(*control.accessibleName, languageId);
}

std::optional<std::string> AccessibleDescription(const Control &control, std::string_view languageId) {
    if (control.description)
        return Text(*control.description, languageId);
    if (const Control *namer = FindControl(control.labelledBy); namer != nullptr && namer->description)
        return Text(*namer->description, languageId);
    return std::nullopt;
}

} // namespace brolo::window
