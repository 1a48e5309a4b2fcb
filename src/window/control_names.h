/*
 * Gives the window's controls compile-time names, so that other code writes controls::caja1 where
 * it would otherwise repeat the string. ControlNames alone can construct a ControlName from text,
 * and each constant then turns into a std::string_view wherever one is expected, as in the calls
 * of FrontEnd or the rows of the form's table. kControlNames gathers the same constants into an
 * array of plain views that can be walked. A new control needs its constant, its place in that
 * array and its row in the form's table, at matching positions.
 */
#pragma once
// The main window's controls by name: the one place their names are spelt.
// The form's table and every rule and front end refer to a control through
// these, so a misspelt name does not compile (it would find no control at
// run time). Names are the ones the window's behaviour is known by.

#include <string_view>

namespace brolo::window {

// A control's name; only the constants below make one.
class ControlName {
public:
    // Needed where the implicit conversion is not tried, as in a template that deduces its
    // argument: two ControlName values cannot be compared with == directly, but their text() can.
    constexpr std::string_view text() const { return text_; }
    // Left implicit on purpose of use: it lets a constant stand in a string_view parameter, and
    // lets a string_view be compared with a constant, as BoxPressOf does.
    constexpr operator std::string_view() const { return text_; }

private:
    // Private, so a string elsewhere cannot become a ControlName; copying an existing constant is
    // still allowed.
    explicit constexpr ControlName(std::string_view text) : text_(text) {}
    // A view that owns nothing: the constants give it string literals, which live as long as the
    // program.
    std::string_view text_;
    friend struct ControlNames;
};

struct ControlNames {
    static constexpr ControlName Fra_destino{"Fra_destino"};
    static constexpr ControlName Fra_pegar{"Fra_pegar"};
    static constexpr ControlName Fra_cortar{"Fra_cortar"};
    static constexpr ControlName caja3{"caja3"};
    static constexpr ControlName cmd_pegar{"cmd_pegar"};
    static constexpr ControlName cmd_cortar{"cmd_cortar"};
    static constexpr ControlName caja2{"caja2"};
    static constexpr ControlName caja1{"caja1"};
    static constexpr ControlName PIC_PIC{"PIC_PIC"};
    // In the form's table the 2 of each pair holds the pressed artwork (join_pressed, cut_pressed)
    // and the 1 the picture at rest.
    static constexpr ControlName p2{"p2"};
    static constexpr ControlName p1{"p1"};
    static constexpr ControlName c2{"c2"};
    static constexpr ControlName c1{"c1"};
    static constexpr ControlName Image1{"Image1"};
    static constexpr ControlName txtSegfname{"txtSegfname"};
    static constexpr ControlName txtSFName{"txtSFName"};
    static constexpr ControlName des_sel{"des_sel"};
    static constexpr ControlName des_nue{"des_nue"};
    static constexpr ControlName btn_select{"btn_select"};
    static constexpr ControlName cmdHecho{"cmdHecho"};
    static constexpr ControlName Txt_Folder{"Txt_Folder"};
    static constexpr ControlName barra{"barra"};
    static constexpr ControlName CheckMacLeo{"CheckMacLeo"};
    // Identifier and text differ here, as in chkDelete0 and Label2, because parentheses cannot
    // stand in an identifier; lookups match the text, "chkDelete(1)". This one lies on the join
    // panel, chkDelete(0) on the cut panel.
    static constexpr ControlName chkDelete1{"chkDelete(1)"};
    static constexpr ControlName CheckDest{"CheckDest"};
    static constexpr ControlName pegar{"pegar"};
    static constexpr ControlName b_Xcancelar2{"b_Xcancelar2"};
    static constexpr ControlName lbl_crc1{"lbl_crc1"};
    static constexpr ControlName lbl_borrar{"lbl_borrar"};
    static constexpr ControlName lbl_oriDes1{"lbl_oriDes1"};
    static constexpr ControlName txt_newname{"txt_newname"};
    static constexpr ControlName chkDelete0{"chkDelete(0)"};
    static constexpr ControlName chkCrc{"chkCrc"};
    static constexpr ControlName chkOrigen{"chkOrigen"};
    static constexpr ControlName txtSegSize{"txtSegSize"};
    static constexpr ControlName picProgress{"picProgress"};
    static constexpr ControlName chkRecovery{"chkRecovery"};
    // A clickable face in spite of its prefix: it starts the cut, and its caption is the separate
    // label lbl_cor_cor.
    static constexpr ControlName lblInitialize{"lblInitialize"};
    static constexpr ControlName b_Xcancelar{"b_Xcancelar"};
    static constexpr ControlName lbl_crc2{"lbl_crc2"};
    static constexpr ControlName lbl_oriDes2{"lbl_oriDes2"};
    static constexpr ControlName lbl_borrar2{"lbl_borrar2"};
    static constexpr ControlName lbl_recovery{"lbl_recovery"};
    static constexpr ControlName lbl_size{"lbl_size"};
    static constexpr ControlName Label2{"Label(2)"};
    static constexpr ControlName ImgCortar{"ImgCortar"};
    static constexpr ControlName lblCortar{"lblCortar"};
    static constexpr ControlName ImgPegar{"ImgPegar"};
    static constexpr ControlName lblPegar{"lblPegar"};
    static constexpr ControlName lblAyuda{"lblAyuda"};
    static constexpr ControlName lblselect{"lblselect"};
    static constexpr ControlName lblHecho{"lblHecho"};
    static constexpr ControlName lbl_peg_peg{"lbl_peg_peg"};
    static constexpr ControlName lbl_peg_can{"lbl_peg_can"};
    static constexpr ControlName lbl_cor_cor{"lbl_cor_cor"};
    static constexpr ControlName lbl_cor_can{"lbl_cor_can"};
};

// The controls by name: controls::txtSFName.
using controls = ControlNames;

// Every name, in the table's order (a test holds the table to it).
inline constexpr std::string_view kControlNames[] = {
    ControlNames::Fra_destino,  ControlNames::Fra_pegar,
    ControlNames::Fra_cortar,   ControlNames::caja3,
    ControlNames::cmd_pegar,    ControlNames::cmd_cortar,
    ControlNames::caja2,        ControlNames::caja1,
    ControlNames::PIC_PIC,      ControlNames::p2,
    ControlNames::p1,           ControlNames::c2,
    ControlNames::c1,           ControlNames::Image1,
    ControlNames::txtSegfname,  ControlNames::txtSFName,
    ControlNames::des_sel,      ControlNames::des_nue,
    ControlNames::btn_select,   ControlNames::cmdHecho,
    ControlNames::Txt_Folder,   ControlNames::barra,
    ControlNames::CheckMacLeo,  ControlNames::chkDelete1,
    ControlNames::CheckDest,    ControlNames::pegar,
    ControlNames::b_Xcancelar2, ControlNames::lbl_crc1,
    ControlNames::lbl_borrar,   ControlNames::lbl_oriDes1,
    ControlNames::txt_newname,  ControlNames::chkDelete0,
    ControlNames::chkCrc,       ControlNames::chkOrigen,
    ControlNames::txtSegSize,   ControlNames::picProgress,
    ControlNames::chkRecovery,  ControlNames::lblInitialize,
    ControlNames::b_Xcancelar,  ControlNames::lbl_crc2,
    ControlNames::lbl_oriDes2,  ControlNames::lbl_borrar2,
    ControlNames::lbl_recovery, ControlNames::lbl_size,
    ControlNames::Label2,       ControlNames::ImgCortar,
    ControlNames::lblCortar,    ControlNames::ImgPegar,
    ControlNames::lblPegar,     ControlNames::lblAyuda,
    ControlNames::lblselect,    ControlNames::lblHecho,
    ControlNames::lbl_peg_peg,  ControlNames::lbl_peg_can,
    ControlNames::lbl_cor_cor,  ControlNames::lbl_cor_can,
};

} // namespace brolo::window
