#include "main_form.h"

#include "accessibility.h"
#include "desktop_host.h"
#include "drawing.h"
#include "product.h"
#include "shadow.h"
#include "text_filter.h"

#include "file_helpers.h"
#include "form.h"
#include "keyboard.h"
#include "shadow_geometry.h"
#include "startup.h"
#include "messages.h"

#include <QAction>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace brolo::app {
namespace {

const QColor kWindowBackground = Qc(window::kWindowBackground);

// The design's faces where this system has none of that name. "MS Sans Serif"
// would otherwise fall to DejaVu Sans, which is some 15 % wider (measured:
// the French "Origine = Destination" at 8.25 pt takes 119 pixels in DejaVu
// Sans, 103 in Liberation Sans, and its caption has 118); the substitutes
// are scalable faces with Arial's widths, as Debian's fontconfig rejects
// bitmap faces. "Arial" and "Times New Roman" already find Liberation Sans
// and Liberation Serif through fontconfig's metric aliases.
void RegisterFontSubstitutes() {
    static const bool once = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("Nimbus Sans")});
        return true;
    }();
    (void)once;
}

// How far in from a command face's edges its caption must stay: the frame's
// left line is the first column; on the right come the frame's line and
// three columns of shadow, four in from the edge. One clear column each side.
constexpr int kFaceFrameLeft = 2;
constexpr int kFaceFrameRight = 5;
// Set on a control to the name of the caption that must end before it.
constexpr const char *kCaptionNeighbour = "captionNeighbour";

QFont Font(const char *family, double points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void Palette(QWidget *widget, QColor background, QColor text) {
    QPalette palette = widget->palette();
    if (background.isValid()) {
        // A button (a radio button too) fills its background with Button, not Window.
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Button, background);
        widget->setAutoFillBackground(true);
    }
    if (text.isValid()) {
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
    }
    if (qobject_cast<QRadioButton *>(widget) != nullptr) {
        // A radio button's circle is white with a dark dot whatever the band
        // behind it, as it is drawn elsewhere: in the band's blue it all but vanished.
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
    }
    widget->setPalette(palette);
}

QLabel *Label(QWidget *parent, const char *name, QRect rect, const QString &text, QColor background = {},
              QColor colour = Qt::white) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    Palette(label, background, colour);
    return label;
}

// A label on a box or a button face: the mouse goes through it to its parent.
QLabel *FaceLabel(QWidget *parent, const char *name, QRect rect, const QString &text, QColor colour = Qt::white) {
    QLabel *label = Label(parent, name, rect, text, {}, colour);
    label->setFont(Font("Arial", 8.25, true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The window's check boxes and radio buttons. The style's indicator may be
// larger than the design's 13-pixel check boxes, and then loses its right
// and bottom border: it is drawn at the box's own size instead. The style's
// focus mark is a pale fill or a faint outline, hard to see on the panels'
// blue: the focused one gets a two-pixel white frame as well.
class OptionStyle : public QProxyStyle {
public:
    explicit OptionStyle(QObject *owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        if ((metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) && qobject_cast<const QCheckBox *>(widget))
            return std::min(widget->width(), widget->height());
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if ((element == CE_CheckBox || element == CE_RadioButton) && (option->state & State_HasFocus)) {
            painter->save();
            painter->setPen(QPen(Qt::white, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }
};

QStyle *TheOptionStyle() {
    static QPointer<OptionStyle> style;
    if (!style)
        style = new OptionStyle(qApp);
    return style;
}

QCheckBox *Check(QWidget *parent, const char *name, QRect rect, bool checked) {
    auto *box = new QCheckBox(parent);
    box->setStyle(TheOptionStyle());
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(rect);
    box->setChecked(checked);
    return box;
}

// Text enters `edit` only through `rule`, whether typed, pasted or dropped.
// Its key filter drops control characters, so the shortcuts of the standard
// menu do nothing there: the menu does not show them.
void FilterText(QLineEdit *edit, CharacterFilter::Rule rule) {
    edit->setValidator(new CharacterFilter(std::move(rule), edit));
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit](const QPoint &at) {
        QMenu *menu = EditMenuWithoutShortcuts(edit);
        menu->exec(edit->mapToGlobal(at));
        delete menu;
    });
}

// Earlier children of a parent lie above later ones.
void StackInListedOrder(const QList<QWidget *> &children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->raise();
}

QString Qs(const std::string &text) { return QString::fromStdString(text); }

} // namespace

// Some captions are wider than the design's controls in some languages
// (Italian "Dimensione:" beside the size box, German "Teile zusammenfügen"
// on its face). Such a caption is drawn in the same face narrowed just
// enough, down to 80 %, and elided only beyond that, so that it never runs
// under its neighbour or onto a face's frame.
void FitCaption(QWidget *control) {
    if (control == nullptr)
        return;
    QFont font = control->font();
    font.setStretch(QFont::Unstretched);
    auto *label = qobject_cast<QLabel *>(control);
    auto *radio = qobject_cast<QRadioButton *>(control);
    const QString text = label ? label->text() : radio ? radio->text() : QString();
    int room = control->width();
    if (label != nullptr) {
        room = label->contentsRect().width();
        if (label->alignment() & Qt::AlignHCenter) {
            // A face's caption, centred, and clear of the face's frame on both sides.
            const int face = control->parentWidget()->width();
            room = std::min({room, room + 2 * control->x() - 2 * kFaceFrameLeft,
                             2 * (face - kFaceFrameRight - control->x()) - room});
        }
        for (QWidget *next : control->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (next != control && next->property(kCaptionNeighbour).toString() == control->objectName())
                room = std::min(room, next->x() - control->x() - 1);
    } else if (radio != nullptr) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        room -= radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).x();
    }
    const auto widest = [&text](const QFont &f) {
        int need = 0;
        for (const QString &line : text.split(u'\n'))
            need = std::max(need, QFontMetrics(f).horizontalAdvance(line));
        return need;
    };
    // Measured on the font alone; the control gets it once.
    for (int stretch = 100; widest(font) > room && stretch >= 80; stretch -= 2)
        font.setStretch(stretch);
    control->setFont(font);
    if (widest(font) > room && label != nullptr) {
        label->setToolTip(text);
        label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
        // A screen reader still says it whole.
        label->setProperty(kFullCaption, text);
        label->setProperty(kElidedCaption, label->text());
    }
}

QMenu *EditMenuWithoutShortcuts(QLineEdit *edit) {
    QMenu *menu = edit->createStandardContextMenu();
    for (QAction *action : menu->actions()) {
        action->setText(action->text().section(u'\t', 0, 0));
        action->setShortcut(QKeySequence());
    }
    return menu;
}

QImage Picture(const QString &name, qreal ratio) {
    return QImage(QStringLiteral(":/brolo/%1@%2.png").arg(name).arg(window::PictureRendering(ratio)));
}

QPixmap Artwork(const QString &name, QSize size, qreal ratio) {
    // At the screen's device pixels and shown at its logical size: a picture
    // at 1x scaled up would blur. The renderings are the ones the Win32 front
    // end draws; between them (1.25x, 3x) the nearest is scaled.
    if (ratio <= 0)
        ratio = qApp->devicePixelRatio();
    QImage image = name == QLatin1String("brolo")
                       ? QImage(QStringLiteral(":/brolo/icon-%1.png").arg(size.width()))
                       : Picture(name, ratio);
    const QSize device = size * ratio;
    if (image.size() != device)
        image = image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

MainForm::MainForm(DesktopHost &host_)
    : Surface(nullptr, QStringLiteral("MainForm"), kWindowBackground), host(host_), LanguageId(host_.language) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    QIcon icon;
    for (int side : {16, 32, 48})
        icon.addPixmap(Artwork(QStringLiteral("brolo"), QSize(side, side), 1));
    setWindowIcon(icon);
    RegisterFontSubstitutes();
    setFont(Font("MS Sans Serif", 8.25, false));
    setFixedSize(kClientWidth, kClientHeight);
#ifdef _WIN32
    helpFolder = QCoreApplication::applicationDirPath();
#else
    helpFolder = FindHelpFolder(QCoreApplication::applicationDirPath());
#endif
    openDocument = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    build();
    connectOperations();
    host.window = this;
    host.optionSource = [this](Option which) { return checked(window::OptionControl(which)); };
    host.progressPainter = [this](std::int16_t &percent, ProgressStrip strip) {
        drawProgress(window::StripControl(strip), percent);
    };
    Timer_pinta.setObjectName(QStringLiteral("Timer_pinta"));
    Timer_pinta.setInterval(300);
    connect(&Timer_pinta, &QTimer::timeout, this, &MainForm::Timer_pinta_Timer);
    qApp->installEventFilter(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainForm::~MainForm() {
    qApp->removeEventFilter(this);
    host.window = nullptr;
    host.optionSource = nullptr;
    host.progressPainter = nullptr;
}

namespace {

QFont QtFont(window::Face face) {
    const window::Font font = window::FontOf(face);
    return Font(font.family, font.points, font.bold);
}


window::Key KeyOf(const QKeyEvent &key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return modifiers == Qt::NoModifier ? window::Key::Enter : window::Key::Other;
    case Qt::Key_Space:
        return modifiers == Qt::NoModifier ? window::Key::Space : window::Key::Other;
    case Qt::Key_Escape:
        return window::Key::Escape;
    case Qt::Key_Menu:
        return window::Key::Menu;
    case Qt::Key_F10:
        return modifiers == Qt::ShiftModifier ? window::Key::ShiftF10 : window::Key::Other;
    case Qt::Key_F1:
        return window::Key::F1;
    default:
        return window::Key::Other;
    }
}

} // namespace

void MainForm::build() {
    // Every control as the window's table lays it out, in its order.
    std::map<std::string_view, QWidget *> made{{"", this}};
    for (const window::Control &control : window::MainFormControls()) {
        QWidget *parent = made.at(control.parent);
        const QString name = QString::fromUtf8(control.name.data(), static_cast<qsizetype>(control.name.size()));
        const QString design = QString::fromUtf8(control.design.data(), static_cast<qsizetype>(control.design.size()));
        const QRect rect = TwipRect(control.left, control.top, control.width, control.height);
        const QColor background = control.background ? Qc(*control.background) : QColor();
        QWidget *widget = nullptr;
        switch (control.role) {
        case window::Role::Panel:
        case window::Role::Face:
        case window::Role::Progress:
        case window::Role::Strip:
            widget = new Surface(parent, name, background);
            widget->setGeometry(rect);
            break;
        case window::Role::Trigger:
            widget = new QPushButton(design, parent);
            widget->setObjectName(name);
            widget->setGeometry(rect);
            // The boxes' clicks fire these; the keyboard never may: a key on one
            // would run its command over a panel that is open.
            widget->setFocusPolicy(Qt::NoFocus);
            break;
        case window::Role::Picture: {
            auto *label = Label(parent, control.name.data(), rect, QString());
            label->setPixmap(Artwork(QString::fromLatin1(control.artwork.data(), static_cast<qsizetype>(control.artwork.size())),
                                     rect.size()));
            // A picture on a face lets the mouse through to the face.
            if (window::FindControl(control.parent) != nullptr)
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = label;
            break;
        }
        case window::Role::Label:
        case window::Role::Caption: {
            const window::Control *owner = window::FindControl(control.parent);
            if (owner != nullptr && owner->role == window::Role::Face) {
                widget = FaceLabel(parent, control.name.data(), rect, design, Qc(*control.foreground));
            } else {
                const QColor text = control.foreground ? Qc(*control.foreground)
                                                       : QApplication::palette().color(QPalette::WindowText);
                widget = Label(parent, control.name.data(), rect, design, background, text);
                if (control.font != window::Face::Window)
                    widget->setFont(QtFont(control.font));
            }
            break;
        }
        case window::Role::Check:
            widget = Check(parent, control.name.data(), rect, control.checked);
            break;
        case window::Role::Edit: {
            auto *edit = new QLineEdit(design, parent);
            edit->setObjectName(name);
            edit->setGeometry(rect);
            edit->setReadOnly(control.readOnly);
            if (control.background)
                Palette(edit, background, Qc(*control.foreground));
            widget = edit;
            break;
        }
        case window::Role::Radio: {
            auto *radio = new QRadioButton(design, parent);
            radio->setStyle(TheOptionStyle());
            radio->setObjectName(name);
            radio->setGeometry(rect);
            radio->setFont(QtFont(control.font));
            Palette(radio, background, Qc(*control.foreground));
            radio->setChecked(control.checked);
            widget = radio;
            break;
        }
        }
        if (!control.tooltip.empty())
            widget->setToolTip(QString::fromUtf8(control.tooltip.data(), static_cast<qsizetype>(control.tooltip.size())));
        if (!control.visible)
            widget->hide();
        if (!control.enabled)
            widget->setEnabled(false);
        if (control.role == window::Role::Strip)
            widget->setFont(QtFont(control.font));
        made[control.name] = widget;
    }
    // Earlier in the table lies above, on the window and on each panel.
    std::map<QWidget *, QList<QWidget *>> stacks;
    for (const window::Control &control : window::MainFormControls()) {
        const window::Control *owner = window::FindControl(control.parent);
        if (control.parent.empty() || (owner != nullptr && owner->role == window::Role::Panel))
            stacks[made.at(control.parent)].append(made.at(control.name));
    }
    for (const auto &[parent, children] : stacks)
        StackInListedOrder(children);

    const auto named = [&made](std::string_view name) { return made.at(name); };
    const auto surface = [&named](std::string_view name) { return static_cast<Surface *>(named(name)); };
    const auto label = [&named](std::string_view name) { return static_cast<QLabel *>(named(name)); };
    const auto check = [&named](std::string_view name) { return static_cast<QCheckBox *>(named(name)); };
    const auto edit = [&named](std::string_view name) { return static_cast<QLineEdit *>(named(name)); };
    Fra_destino = surface(window::controls::Fra_destino);
    Fra_pegar = surface(window::controls::Fra_pegar);
    Fra_cortar = surface(window::controls::Fra_cortar);
    caja1 = surface(window::controls::caja1);
    caja2 = surface(window::controls::caja2);
    caja3 = surface(window::controls::caja3);
    PIC_PIC = surface(window::controls::PIC_PIC);
    barra = surface(window::controls::barra);
    picProgress = surface(window::controls::picProgress);
    pegar = surface(window::controls::pegar);
    b_Xcancelar2 = surface(window::controls::b_Xcancelar2);
    lblInitialize = surface(window::controls::lblInitialize);
    b_Xcancelar = surface(window::controls::b_Xcancelar);
    btn_select = surface(window::controls::btn_select);
    cmdHecho = surface(window::controls::cmdHecho);
    cmd_pegar = static_cast<QPushButton *>(named(window::controls::cmd_pegar));
    cmd_cortar = static_cast<QPushButton *>(named(window::controls::cmd_cortar));
    ImgCortar = label(window::controls::ImgCortar);
    ImgPegar = label(window::controls::ImgPegar);
    Image1 = label(window::controls::Image1);
    txtSegfname = label(window::controls::txtSegfname);
    txtSFName = label(window::controls::txtSFName);
    p1 = label(window::controls::p1);
    p2 = label(window::controls::p2);
    c1 = label(window::controls::c1);
    c2 = label(window::controls::c2);
    CheckMacLeo = check(window::controls::CheckMacLeo);
    CheckDest = check(window::controls::CheckDest);
    chkCrc = check(window::controls::chkCrc);
    chkOrigen = check(window::controls::chkOrigen);
    chkDelete[0] = check(window::controls::chkDelete0);
    chkDelete[1] = check(window::controls::chkDelete1);
    txt_newname = edit(window::controls::txt_newname);
    txtSegSize = edit(window::controls::txtSegSize);
    Txt_Folder = edit(window::controls::Txt_Folder);
    des_sel = static_cast<QRadioButton *>(named(window::controls::des_sel));
    des_nue = static_cast<QRadioButton *>(named(window::controls::des_nue));

    // The command faces in the panels' reading order take the focus from the
    // keyboard (a click gives none: the mouse does what it did).
    for (const window::Control &control : window::MainFormControls())
        if (control.role == window::Role::Face && control.tab > 0) {
            Surface *face = surface(control.name);
            face->setFocusPolicy(Qt::TabFocus);
            face->marksFocus = true;
        }
    showPanelsInView();

    // What a screen reader finds: faces that press, strips with a value, and
    // every box named by the caption beside it.
    InstallAccessibleFaces();
    for (const window::Control &control : window::MainFormControls()) {
        QWidget *widget = named(control.name);
        if (control.role == window::Role::Face)
            widget->setProperty(kAccessibleRole, QLatin1String(kRoleFace));
        else if (control.role == window::Role::Progress)
            widget->setProperty(kAccessibleRole, QLatin1String(kRoleProgress));
        else if (control.role == window::Role::Strip)
            widget->setProperty(kAccessibleRole, QLatin1String(kRoleStrip));
        if (!control.labelledBy.empty() && control.role != window::Role::Face)
            label(control.labelledBy)->setBuddy(widget);
    }

    // The address strip shows the web address it paints.
    PIC_PIC->setAccessibleName(Qs(window::AddressText()));

    Image1->installEventFilter(this);
    FilterText(Txt_Folder, [](QChar c, const QString &) { return FolderNameCharacter(c); });
    txtSegSize->setAlignment(Qt::AlignCenter);
    FilterText(txtSegSize, SizeCharacter);
    // Its caption must end before the size box.
    txtSegSize->setProperty(kCaptionNeighbour, Qs(std::string(window::controls::lbl_size)));

    // A press on a box, its picture or its label shows it pressed; the release,
    // wherever it happens, restores it and fires the box's command.
    for (Surface *box : {caja1, caja2}) {
        const window::BoxPress *press = window::BoxPressOf(box->objectName().toStdString());
        const auto look = [this, press](std::string_view store) {
            static_cast<QLabel *>(control(press->picture))
                ->setPixmap(static_cast<QLabel *>(control(store))->pixmap());
        };
        box->onMouseDown = [this, box, look, press](QMouseEvent *) {
            look(press->pressed);
            push_ini(*box);
        };
        box->onMouseUp = [this, box, look, press](QMouseEvent *) {
            look(press->resting);
            push_Fin(*box);
            static_cast<QPushButton *>(control(press->trigger))->click();
        };
    }
    caja3->onMouseDown = [this](QMouseEvent *) {
        pushbutton(*caja3);
        ayuda();
    };

    // The pop-up menu: languages and help.
    mnu_titulo = new QMenu(QStringLiteral("Languages:"), this);
    mnu_titulo->setObjectName(QStringLiteral("mnu_titulo"));
    for (const window::LanguageEntry &entry : window::LanguageMenu()) {
        QAction *action = mnu_titulo->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
        action->setVisible(entry.visible);
        const std::string id(entry.languageId);
        connect(action, &QAction::triggered, this, [this, id] { mi_lengua(id); });
    }
    mnu_titulo->addSeparator()->setObjectName(QStringLiteral("linea"));
    mnu_ayuda = mnu_titulo->addAction(QStringLiteral("Help"));
    mnu_ayuda->setObjectName(QStringLiteral("mnu_ayuda"));
    connect(mnu_ayuda, &QAction::triggered, this, &MainForm::ayuda);
}

void MainForm::StartUp(const std::string &savedLanguage, const std::function<void()> &writeAssociation) {
    for (const window::Gradient &gradient : window::StartUpGradients())
        FadeBox(gradient.surface == "MainForm" ? *this : *static_cast<Surface *>(control(gradient.surface)),
                Qc(gradient.top), Qc(gradient.bottom));
    {
        SurfaceCanvas canvas(*PIC_PIC);
        window::AddressStrip(canvas);
    }
    PIC_PIC->update();
    Timer_pinta.start();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (writeAssociation)
        writeAssociation();
    std::int16_t zero = 0;
    DrawProgress(zero, picProgress);
    zero = 0;
    DrawProgress(zero, barra);
    host.setLanguage(savedLanguage.empty() ? "ingles" : savedLanguage);
    mi_lengua(LanguageId);
    window::ShowKeptOptions(*this, host);
    startedUp_ = true;
    applyStartUpHeight();
    shadow = std::make_unique<cShadow>();
    shadow->setDepth(window::kShadowDepth);
    shadow->setTransparency(window::kShadowTransparency);
    shadow->setAccessibleName(Qs(window::ShadowName(LanguageId)));
    shadow->Shadow(this);
}

void MainForm::nameControls(const std::string &id) {
    for (const window::Control &control : window::MainFormControls()) {
        QWidget *widget = this->control(control.name);
        if (const auto own = window::OwnAccessibleName(control, id))
            widget->setAccessibleName(Qs(*own));
        else if (!control.labelledBy.empty() && control.role != window::Role::Face)
            widget->setAccessibleName(CaptionOf(this->control(control.labelledBy)));
        // Without one of its own, Qt would read the tip, in the design's words.
        const auto description = window::AccessibleDescription(control, id);
        widget->setAccessibleDescription(description ? Qs(*description) : QString());
    }
    if (shadow)
        shadow->setAccessibleName(Qs(window::ShadowName(id)));
}

QWidget *MainForm::control(std::string_view name) const {
    if (name.empty())
        return nullptr;
    return findChild<QWidget *>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

bool MainForm::inView(std::string_view panel) const {
    const QWidget *widget = control(panel);
    return widget != nullptr && rect().intersects(widget->geometry());
}

std::string_view MainForm::shownPanel() const {
    return window::ShownPanel(
        [this](std::string_view panel) {
            const QWidget *widget = control(panel);
            return widget != nullptr && !widget->isHidden();
        },
        [this](std::string_view panel) { return inView(panel); });
}

bool MainForm::usable(std::string_view name) const {
    const QWidget *widget = control(name);
    return widget != nullptr && widget->isVisibleTo(this) && widget->isEnabled();
}

void MainForm::showPanelsInView() {
    for (const auto &[name, shown] :
         window::PanelsShown([this](std::string_view panel) { return inView(panel); }))
        if (QWidget *panel = control(name); panel->isHidden() == shown)
            panel->setVisible(shown);
}

std::vector<std::string_view> MainForm::tabChain() const {
    return window::TabChain(shownPanel(), [this](std::string_view name) { return usable(name); });
}

std::string MainForm::focusedName() const {
    const QWidget *focused = focusWidget();
    return focused != nullptr ? focused->objectName().toStdString() : std::string();
}

void MainForm::keepFocusInView() {
    // Remembered by the window when it is not the active one; nothing is raised.
    if (const std::string_view target = window::FocusKeptIn(tabChain(), focusedName()); !target.empty())
        control(target)->setFocus(Qt::OtherFocusReason);
}

bool MainForm::focusNextPrevChild(bool next) {
    if (QWidget *target = control(window::NextInChain(tabChain(), focusedName(), !next)))
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainForm::mi_lengua(const std::string &id) {
    using Procedure = void (MainForm::*)();
    static constexpr Procedure procedures[] = {&MainForm::do_aleman,   &MainForm::do_castellano, &MainForm::do_catalan,
                                               &MainForm::do_ingles,   &MainForm::do_euskera,    &MainForm::do_frances,
                                               &MainForm::do_gallego,  &MainForm::do_italiano,   &MainForm::do_portugues};
    const int column = LanguageColumn(id);
    if (column < 9)
        (this->*procedures[column])();
}

void MainForm::do_aleman() { applyCaptions("aleman"); }
void MainForm::do_castellano() { applyCaptions("castellano"); }
void MainForm::do_catalan() { applyCaptions("catalan"); }
void MainForm::do_ingles() { applyCaptions("ingles"); }
void MainForm::do_euskera() { applyCaptions("euskera"); }
void MainForm::do_frances() { applyCaptions("frances"); }
void MainForm::do_gallego() { applyCaptions("gallego"); }
void MainForm::do_italiano() { applyCaptions("italiano"); }
void MainForm::do_portugues() { applyCaptions("portugues"); }

void MainForm::applyCaptions(const std::string &id) {
    window::ShowCaptions(*this, id);
    nameControls(id);
    if (const auto help = OwnText(Msg::CapMnuAyuda, id))
        mnu_ayuda->setText(Qs(*help));
    host.setLanguage(id);
}

QString FindHelpFolder(const QString &programFolder) {
    return QString::fromStdString(window::FindHelpFolder(programFolder.toStdString()));
}

QString HelpPage(const QString &helpFolder, const std::string &languageId) {
    return QString::fromStdString(window::HelpPage(helpFolder.toStdString(), languageId));
}

void MainForm::ayuda() {
#ifdef _WIN32
    // The compiled help file of the language, beside the program.
    const QString path = Qs(window::CompiledHelpFile(helpFolder.toStdString(), LanguageId));
    const bool present = !path.isEmpty();
#else
    // No program opens compiled help here: the pages written for this
    // program, in the language where there is one, in English otherwise.
    const QString path = HelpPage(helpFolder, LanguageId);
    const bool present = !path.isEmpty(); // HelpPage gives only a page that is there
#endif
    if (present) {
        openDocument(path); // a viewer that fails is not reported
        move(x(), 0);
        move(0, 0);
        return;
    }
    host.showBox(window::HelpMissingBox(LanguageId));
}

void MainForm::DrawProgress(std::int16_t &percent, Surface *strip) { app::DrawProgress(percent, *strip); }

void MainForm::Timer_pinta_Timer() {
    for (const window::RaisedFace &face : window::RaisedFaces())
        dibuja(*static_cast<Surface *>(control(face.surface)), Qc(face.corner1), Qc(face.corner2));
    Timer_pinta.stop();
}

int MainForm::frameHeight() const { return std::max(0, frameGeometry().height() - geometry().height()); }

void MainForm::applyStartUpHeight() {
    const int frame = frameHeight();
    appliedFrame_ = frame;
    setFixedHeight(StartUpClientHeight(frame));
    if (centredWithFrame_)
        return;
    // Centred as a whole, frame included: the frame is known only once the
    // window manager has framed the window, so this is done again then.
    if (const QScreen *screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect outer(QPoint(), QSize(frameGeometry().width(), height() + frame));
        outer.moveCenter(screen->availableGeometry().center());
        move(outer.topLeft());
    }
    centredWithFrame_ = frame > 0;
}

bool MainForm::event(QEvent *event) {
    if (event->type() == QEvent::Resize)
        showPanelsInView();
    // The window manager's frame arrives after the window is shown, and with
    // it a move: the start-up height and the centring follow the real frame.
    if (startedUp_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameHeight() != appliedFrame_)
        QTimer::singleShot(0, this, &MainForm::applyStartUpHeight);
    return Surface::event(event);
}

void MainForm::showEvent(QShowEvent *event) {
    Surface::showEvent(event);
    // Once mapped, the real frame is known.
    if (startedUp_)
        QTimer::singleShot(0, this, &MainForm::applyStartUpHeight);
}

void MainForm::closeEvent(QCloseEvent *event) {
    emit closing();
    event->accept();
}

void MainForm::Form_MouseDown(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Let the window system move the window as if its title bar were dragged;
    // where it will not, follow the mouse ourselves.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    followingMouse_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainForm::mousePressEvent(QMouseEvent *event) {
    event->accept();
    Form_MouseDown(event);
}

void MainForm::mouseMoveEvent(QMouseEvent *event) {
    if (followingMouse_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void MainForm::mouseReleaseEvent(QMouseEvent *) { followingMouse_ = false; }

void MainForm::Form_KeyDown(int key) {
    if (key == Qt::Key_F1)
        ayuda();
}

bool MainForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Image1) {
        // The logo takes its presses (no drag from it); the right button's release opens the menu.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                mnu_titulo->popup(QCursor::pos());
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == txtSegSize && filterSizeKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && watched == Txt_Folder && filterFolderKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::FocusIn && watched == txtSegSize) {
        // Select after the click that gave the focus has placed the caret.
        QTimer::singleShot(0, txtSegSize, &QLineEdit::selectAll);
        return false;
    }
    // Keys are seen here before the child that has the focus gets them. A key
    // this acts on is taken, so it never goes on to the child's parents to be
    // acted on again. Whether it came from the keyboard does not matter: while
    // a screen reader listens, the accessibility bridge holds each key and
    // sends the window a copy, which is not spontaneous.
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget != nullptr && (widget == this || isAncestorOf(widget))) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The key's first receiver is the control with the focus.
            const std::string name = widget->objectName().toStdString();
            const window::KeyOutcome outcome = window::OnKey(KeyOf(*key), name, shownPanel(),
                                                             [this](std::string_view n) { return usable(n); });
            switch (outcome.action) {
            case window::KeyAction::OpenMenu:
                // The menu the logo's right button opens, under the logo.
                mnu_titulo->popup(Image1->mapToGlobal(Image1->rect().center()));
                return true;
            case window::KeyAction::Click:
                // A held key clicks once.
                if (!key->isAutoRepeat())
                    if (auto *face = qobject_cast<Surface *>(control(outcome.target)))
                        face->activate();
                return true;
            case window::KeyAction::Help:
                Form_KeyDown(key->key());
                return true;
            case window::KeyAction::LeaveDestination:
                commands().leaveDestination();
                return true;
            case window::KeyAction::None:
                break;
            }
        }
    }
    return false;
}

} // namespace brolo::app
