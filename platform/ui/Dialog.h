#pragma once
// A dialog built from a template: modal (DoModal runs a nested loop in which the timers of the
// other windows keep firing) or modeless (Create). Enter and Escape become the commands IDOK
// (or the default button's id) and IDCANCEL; the close box becomes IDCANCEL.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Menu.h"
#include "platform/ui/Template.h"
#include "platform/ui/Window.h"

class QDialog;

namespace ui {

class Dialog : public Window {
public:
    explicit Dialog(int templateId);
    explicit Dialog(DialogTemplate dialogTemplate);
    ~Dialog() override;

    // IDOK, IDCANCEL or the EndDialog result; -1 when the dialog cannot be built.
    int DoModal(Window* parent = nullptr);
    // Modeless; false when the dialog cannot be built.
    bool Create(Window* parent = nullptr);
    // Modeless inside the parent's client area (a page of a tab area or property sheet); the
    // template's size unless a rectangle is given.
    bool CreateChild(Window& parent, const Rect* rect = nullptr);
    // Modal: ends the loop with the result. Modeless: destroys the window.
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    int TemplateId() const { return template_ ? template_->id : 0; }

    // The window class it is registered under ("#32770" unless set before creation).
    std::wstring ClassName() const override { return className_; }
    void SetClassName(const std::wstring& name) { className_ = name; }

    template <typename T>
    T* Item(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    // Dialog units of this dialog's font to pixels.
    Rect MapDialogRect(const Rect& units) const;
    Size BaseUnits() const { return baseUnits_; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    // Every dialog alive, oldest first (GUI thread).
    static std::vector<Dialog*> AllDialogs();

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_COMMAND of a control or menu: return true when handled.
    virtual bool OnCommand(unsigned id, unsigned code);

private:
    bool build(Window* parent, bool child);
    unsigned defaultCommand() const;

    std::optional<DialogTemplate> template_;
    std::wstring className_ = L"#32770";
    QDialog* dialog_ = nullptr;
    Size baseUnits_{6, 13};
    bool modal_ = false;
    std::vector<std::unique_ptr<Window>> controls_;
    std::unique_ptr<Menu> templateMenu_;
};

} // namespace ui
