#pragma once
// A dialog built from a template: modal (DoModal runs a nested loop in which the timers of the
// other windows keep firing) or modeless (Create). Enter and Escape become the commands IDOK
// (or the default button's id) and IDCANCEL; the close box becomes IDCANCEL.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/Menu.h"
#include "platform/ui/Template.h"
#include "platform/ui/Window.h"

class QDialog;

namespace ui {

// A control a dialog's code names: its id (named in the dialog's header) and its kind. The
// dialog is built only when its template holds every named control with that kind.
struct ControlSpec {
    int id = 0;
    Kind kind = Kind::Static;
};

class Dialog : public Window {
public:
    explicit Dialog(int templateId, std::span<const ControlSpec> controls = {});
    explicit Dialog(DialogTemplate dialogTemplate, std::span<const ControlSpec> controls = {});
    ~Dialog() override;

    // What keeps the dialog from being built: a missing or broken template, a named control
    // missing from it or of another kind. Empty when it can be built.
    std::vector<std::wstring> TemplateProblems() const;
    static std::vector<std::wstring> CheckTemplate(const DialogTemplate& form, std::span<const ControlSpec> controls);

    // IDOK, IDCANCEL or the EndDialog result; -1 when the dialog cannot be built.
    int DoModal(Window* parent = nullptr);
    // Modal inside the parent's client area, centred on it: for windows that no other window
    // may come above (a lock screen). The parent's other input still arrives.
    int DoModalInside(Window& parent);
    // Modeless; false when the dialog cannot be built.
    bool Create(Window* parent = nullptr);
    // Modeless inside the parent's client area (a page of a tab area or property sheet); the
    // template's size unless a rectangle is given.
    bool CreateChild(Window& parent, const Rect* rect = nullptr);
    // Modal: ends the loop with the result. Modeless: destroys the window.
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    int TemplateId() const { return templateId_; }

    // The window class it is registered under ("#32770" unless set before creation).
    std::wstring ClassName() const override { return className_; }
    void SetClassName(const std::wstring& name) { className_ = name; }

    template <typename T>
    T* Item(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    // The control as its class; a missing control or one of another class is a fault of the
    // program and throws std::logic_error naming the dialog and the id.
    template <typename T>
    T& Control(int id) const
    {
        T* control = Item<T>(id);
        if (!control)
            FailControl(id, typeid(T).name());
        return *control;
    }
    // Dialog units of this dialog's font to pixels.
    Rect MapDialogRect(const Rect& units) const;
    Size BaseUnits() const { return baseUnits_; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    // Every dialog alive, oldest first (GUI thread).
    static std::vector<Dialog*> AllDialogs();
    // Ends every open dialog the owner holds, directly or through other windows.
    static void EndDialogsInside(const Window& owner, int result);

protected:
    // Wiring by control id, declared once in the constructor: a button's click (and a menu
    // command of the id), an edit's change or a combo box's new selection, a notification code.
    void OnClick(int id, std::function<void()> handler);
    void OnChange(int id, std::function<void()> handler);
    void OnNotify(int id, int code, std::function<intptr_t(const NotifyHeader&)> handler);

    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_COMMAND of a control or menu: return true when handled.
    virtual bool OnCommand(unsigned id, unsigned code);

private:
    struct CommandHandler {
        int id;
        unsigned codes[2];
        std::function<void()> run;
    };
    struct NotifyHandler {
        int id;
        int code;
        std::function<intptr_t(const NotifyHeader&)> run;
    };
    [[noreturn]] void FailControl(int id, const char* type) const;
    bool build(Window* parent, bool child);
    int runModal();
    unsigned defaultCommand() const;

    std::optional<DialogTemplate> template_;
    int templateId_ = 0;
    std::vector<ControlSpec> named_;
    std::vector<CommandHandler> commandHandlers_;
    std::vector<NotifyHandler> notifyHandlers_;
    std::wstring className_ = L"#32770";
    QDialog* dialog_ = nullptr;
    Size baseUnits_{6, 13};
    bool modal_ = false;
    std::vector<std::unique_ptr<Window>> controls_;
    std::unique_ptr<Menu> templateMenu_;
};

} // namespace ui
