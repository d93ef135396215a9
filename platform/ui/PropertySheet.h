#pragma once
// A dialog of tabbed pages with OK and Cancel. A page is built the first time it is shown and
// hears OnSetActive each time it is; OK asks the current page (OnKillActive may keep the sheet
// open), then every page that was built applies (OnApply). Pages never shown are left alone.
#include <span>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QDialog;
class QPushButton;
class QTabWidget;

namespace ui {

class PropertyPage : public Dialog {
public:
    explicit PropertyPage(int templateId, std::span<const ControlSpec> controls = {}) : Dialog(templateId, controls) {}
    virtual bool OnSetActive() { return true; }
    // False keeps the page (and the sheet) open, e.g. for a value that does not validate.
    virtual bool OnKillActive() { return true; }
    virtual void OnApply() {}
};

class PropertySheet {
public:
    explicit PropertySheet(std::wstring caption) : caption_(std::move(caption)) {}
    // The sheet does not own its pages; they live until DoModal returns.
    void AddPage(PropertyPage& page, const std::wstring& title);
    void SetPageTitle(int index, const std::wstring& title);
    void SetButtonTexts(const std::wstring& ok, const std::wstring& cancel);
    // IDOK or IDCANCEL.
    int DoModal(Window* parent = nullptr);
    int GetActiveIndex() const;
    // While the sheet runs (tests and programs): the same as the user's choice.
    bool SetActivePage(int index);
    void PressButton(int id);

private:
    struct Entry {
        PropertyPage* page;
        std::wstring title;
        bool built = false;
    };
    bool activate(int index);

    std::wstring caption_;
    std::wstring okText_ = L"OK";
    std::wstring cancelText_ = L"Cancel";
    std::vector<Entry> pages_;
    QDialog* dialog_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    int current_ = -1;
};

} // namespace ui
