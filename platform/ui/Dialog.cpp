/*
 * Turns a template into a Qt dialog with its controls and runs it as a modal loop, a free window
 * or a child of another window. The constructor only keeps the template; build later checks it,
 * creates the QDialog, its client widget and controls, and calls OnInitDialog. Enter and Escape
 * travel as WM_COMMAND through the registered handlers and then OnCommand, whose defaults end at
 * EndDialog. EndDialog leaves a loop or destroys the window depending on modal_, so each entry
 * point sets it before build.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <stdexcept>

#include <QButtonGroup>
#include <QDialog>
#include <QFontMetrics>
#include <QLayout>
#include <QPalette>
#include <QVBoxLayout>

#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

namespace ui {

namespace {

std::vector<Dialog*>& liveDialogs()
{
    static std::vector<Dialog*> dialogs;
    return dialogs;
}

// The dialog's base units: the average width of the letters and the height of its font.
Size baseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string holds 52 letters, so half of width / 26, rounded up, is the average: 338 pixels
    // give 13, then 14 / 2 = 7 for an average of 6.5.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

} // namespace

Dialog::Dialog(int templateId, std::span<const ControlSpec> controls)
    : template_(DialogTemplate::Load(templateId)), templateId_(templateId), named_(controls.begin(), controls.end())
{
    liveDialogs().push_back(this);
}

// The id is read from template_, not from the moved-from parameter; this relies on template_ being
// declared before templateId_.
Dialog::Dialog(DialogTemplate dialogTemplate, std::span<const ControlSpec> controls)
    : template_(std::move(dialogTemplate)), templateId_(template_->id), named_(controls.begin(), controls.end())
{
    liveDialogs().push_back(this);
}

// Collects one message per named control that is absent or of another kind instead of stopping at
// the first. Where a template repeats an id, the first line with it is the one compared.
std::vector<std::wstring> Dialog::CheckTemplate(const DialogTemplate& form, std::span<const ControlSpec> controls)
{
    std::vector<std::wstring> problems;
    for (const ControlSpec& named : controls) {
        const auto found = std::find_if(form.controls.begin(), form.controls.end(),
                                        [&](const ControlTemplate& line) { return line.id == named.id; });
        const std::wstring what = L"dialog " + std::to_wstring(form.id) + L": control " + std::to_wstring(named.id);
        if (found == form.controls.end())
            problems.push_back(what + L" (" + KindName(named.kind) + L") is not in the template");
        else if (KindOfName(found->kind) != named.kind)
            problems.push_back(what + L" is a " + found->kind + L", not a " + KindName(named.kind));
    }
    return problems;
}

std::vector<std::wstring> Dialog::TemplateProblems() const
{
    if (!template_)
        return {L"dialog " + std::to_wstring(templateId_) + L": no template " + ResourcePath(L"dialogs", templateId_, L"xml")};
    return CheckTemplate(*template_, named_);
}

void Dialog::FailControl(int id, const char* type) const
{
    throw std::logic_error("dialog " + std::to_string(templateId_) + ": no control " + std::to_string(id) +
                           " of class " + type);
}

void Dialog::OnClick(int id, std::function<void()> handler)
{
    commandHandlers_.push_back({id, {BN_CLICKED, BN_CLICKED}, std::move(handler)});
}

// One registration serves edits and combo boxes: WindowProc runs the handler when either code
// arrives.
void Dialog::OnChange(int id, std::function<void()> handler)
{
    commandHandlers_.push_back({id, {EN_CHANGE, CBN_SELCHANGE}, std::move(handler)});
}

void Dialog::OnNotify(int id, int code, std::function<intptr_t(const NotifyHeader&)> handler)
{
    notifyHandlers_.push_back({id, code, std::move(handler)});
}

Dialog::~Dialog()
{
    auto& dialogs = liveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
    controls_.clear(); // before the frame that holds their widgets
}

std::vector<Dialog*> Dialog::AllDialogs()
{
    return liveDialogs();
}

// Climbs from each dialog through its parents until it meets the owner. The climb starts at the
// parent, so an owner that is itself a dialog is not ended.
void Dialog::EndDialogsInside(const Window& owner, int result)
{
    for (Dialog* dialog : AllDialogs()) {
        for (Window* up = dialog->GetParent(); up && dialog->IsWindow(); up = up->GetParent()) {
            if (up == &owner) {
                dialog->EndDialog(result);
                break;
            }
        }
    }
}

// Four horizontal units make one base width and eight vertical units one base height, fractions
// cut off. With base units 6 x 13 the point (50, 14) becomes (75, 22). Edges are mapped rather
// than sizes, so controls that touch in units also touch in pixels.
Rect Dialog::MapDialogRect(const Rect& units) const
{
    auto x = [this](int value) { return value * baseUnits_.width / 4; };
    auto y = [this](int value) { return value * baseUnits_.height / 8; };
    return {x(units.left), y(units.top), x(units.right), y(units.bottom)};
}

// The common part of all four ways to open a dialog. False when it is already open, when the
// template has problems, or when WM_CREATE or OnInitDialog destroyed the window.
bool Dialog::build(Window* parent, bool child)
{
    if (IsWindow())
        return false;
    const std::vector<std::wstring> problems = TemplateProblems();
    if (!problems.empty()) {
        for (const std::wstring& problem : problems)
            LogMessage(L"*** ERROR *** " + problem);
        return false;
    }
    const DialogTemplate& form = *template_;
    controls_.clear(); // from an earlier life of the dialog
    templateMenu_.reset();
    QWidget* owner = parent ? (child ? parent->ClientWidget() : parent->Widget()) : nullptr;
    dialog_ = new QDialog(owner);
    auto* client = new QWidget(dialog_);
    auto* layout = new QVBoxLayout(dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(client);

    QFont font(QString::fromStdWString(form.fontFace));
    font.setPointSize(std::max(1, form.fontSize));
    dialog_->setFont(font);
    // Needed before the first MapDialogRect below, or the controls would be placed with the
    // default units or those of an earlier build.
    baseUnits_ = baseUnitsOf(font);

    style_ = form.style;
    exStyle_ = form.exStyle;
    Qt::WindowFlags flags = Qt::Dialog;
    if (!(form.style & WS_CAPTION) && (form.style & WS_POPUP))
        flags = Qt::Window | Qt::FramelessWindowHint;
    if (form.exStyle & WS_EX_TOOLWINDOW)
        flags |= Qt::Tool;
    if (form.exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    // A QDialog is a window of its own even with a parent, so a child dialog needs the plain
    // widget flag to be embedded.
    dialog_->setWindowFlags(child ? Qt::Widget : flags);
    dialog_->setWindowTitle(QString::fromStdWString(form.caption));
    Attach(dialog_, true, client);


    QButtonGroup* radios = nullptr;
    for (const ControlTemplate& line : form.controls) {
        auto control = CreateControl(*this, line, MapDialogRect(line.units));
        if (!control)
            continue;
        if (auto* button = dynamic_cast<Button*>(control.get()); button && button->Kind() == ButtonKind::Radio) {
            // The first radio button and each one with WS_GROUP start a new exclusive group.
            // Buttons A, B, C, D with the style on A and C give the groups A-B and C-D.
            if (!radios || (line.style & WS_GROUP)) {
                radios = new QButtonGroup(dialog_);
                radios->setExclusive(true);
            }
            button->JoinGroup(*radios);
        }
        controls_.push_back(std::move(control));
    }
    if (form.menuId != 0) {
        templateMenu_ = Menu::Load(form.menuId);
        if (templateMenu_)
            SetMenu(templateMenu_.get());
    }
    // The template gives the client area; a menu bar comes on top of it.
    const Rect size = MapDialogRect(Rect::FromSize(0, 0, form.width, form.height));
    client->resize(size.Width(), size.Height());
    const QWidget* bar = layout->menuBar();
    dialog_->resize(size.Width(), size.Height() + (bar ? bar->sizeHint().height() : 0));
    SendMessage(WM_CREATE);
    if (!IsWindow())
        return false;
    // OnInitDialog may end or destroy the dialog; nothing of it is touched afterwards then.
    auto alive = Handle();
    OnInitDialog();
    if (!ui::IsWindow(alive) || !IsWindow())
        return false;
    if (!child && (form.style & DS_CENTER || !parent))
        CenterWindow();
    return true;
}

int Dialog::DoModal(Window* parent)
{
    modal_ = true;
    if (!build(parent, false))
        return -1;
    return runModal();
}

int Dialog::DoModalInside(Window& parent)
{
    modal_ = true;
    if (!build(&parent, true))
        return -1;
    // A frame of its own around an opaque client area, drawn over the parent's.
    constexpr int kFrame = 2;
    QWidget* client = ClientWidget();
    const QColor face = client->palette().color(QPalette::Window);
    QPalette palette = client->palette();
    // The outer widget takes the dark colour, which shows only in the margins; the client gets the
    // face colour back explicitly because it would otherwise inherit the dark one.
    palette.setColor(QPalette::Window, palette.color(QPalette::Dark));
    dialog_->setPalette(palette);
    dialog_->setAutoFillBackground(true);
    palette.setColor(QPalette::Window, face);
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    dialog_->layout()->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    // The frame is added outside, so the client keeps its size: 300 x 200 becomes 304 x 204, and
    // in an 800 x 600 area it lands at (248, 198).
    dialog_->resize(dialog_->width() + 2 * kFrame, dialog_->height() + 2 * kFrame);
    const QWidget* area = parent.ClientWidget();
    dialog_->move((area->width() - dialog_->width()) / 2, (area->height() - dialog_->height()) / 2);
    dialog_->raise();
    return runModal();
}

int Dialog::runModal()
{
    // A handler inside the loop may delete the QDialog; the guarded pointer then turns null and
    // DestroyWindow is skipped.
    QPointer<QDialog> guard(dialog_);
    const int result = guard->exec();
    if (guard)
        DestroyWindow();
    return result;
}

bool Dialog::Create(Window* parent)
{
    modal_ = false;
    const WindowHandle handle = Handle();
    if (!build(parent, false))
        return false;
    if (ui::IsWindow(handle) && IsWindow() && (style_ & WS_VISIBLE))
        dialog_->show();
    return true;
}

bool Dialog::CreateChild(Window& parent, const Rect* rect)
{
    modal_ = false;
    const WindowHandle handle = Handle();
    if (!build(&parent, true))
        return false;
    if (!ui::IsWindow(handle) || !IsWindow())
        return true; // the dialog ended itself while starting
    if (rect)
        MoveWindow(*rect);
    dialog_->setVisible(style_ & WS_VISIBLE);
    return true;
}

void Dialog::EndDialog(int result)
{
    if (!dialog_ || !IsWindow())
        return;
    // done ends exec and leaves the window to runModal, which destroys it once the loop has
    // returned; a modeless dialog has no loop to leave, so it goes at once.
    if (modal_)
        dialog_->done(result);
    else
        DestroyWindow();
}

// The command Enter stands for: the first child push button with the default style, else IDOK.
unsigned Dialog::defaultCommand() const
{
    for (Window* child : GetChildren()) {
        auto* button = dynamic_cast<Button*>(child);
        if (button && button->Kind() == ButtonKind::Push && (button->GetStyle() & BS_DEFPUSHBUTTON))
            return static_cast<unsigned>(button->GetDlgCtrlID());
    }
    return IDOK;
}

bool Dialog::OnCommand(unsigned id, unsigned code)
{
    (void)code;
    switch (id) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
    }
}

intptr_t Dialog::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_COMMAND: {
        const int id = LoWord(wParam);
        const unsigned code = HiWord(wParam);
        // Registered handlers come before OnCommand, so one for IDOK or IDCANCEL replaces the call
        // of OnOK or OnCancel. With two for the same id and code, only the first registered runs.
        for (const CommandHandler& handler : commandHandlers_) {
            if (handler.id == id && (handler.codes[0] == code || handler.codes[1] == code)) {
                handler.run();
                return 0;
            }
        }
        if (OnCommand(LoWord(wParam), HiWord(wParam)))
            return 0;
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
        for (const NotifyHandler& handler : notifyHandlers_)
            if (header && static_cast<int>(header->id) == handler.id && header->code == handler.code)
                return handler.run(*header);
        break;
    }
    case WM_CLOSE: OnCancel(); return 0; // the close box
    case WM_KEYDOWN:
        // Sent as a command instead of calling OnOK, so that Enter reaches the registered handlers
        // too.
        if (wParam == VK_RETURN) {
            SendMessage(WM_COMMAND, MakeWParam(defaultCommand(), BN_CLICKED), 0);
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        break;
    default: break;
    }
    return Window::WindowProc(msg, wParam, lParam);
}

} // namespace ui
