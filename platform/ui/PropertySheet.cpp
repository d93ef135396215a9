/*
 * Runs a modal dialog with one tab for each page and builds a page's controls only when its tab is
 * first activated. User clicks and calls from code meet in the same two methods: activate switches
 * pages after asking the current one, and PressButton ends the dialog. The dialog and tab pointers
 * are set only while DoModal runs, and the other methods use them to tell whether the sheet is
 * open.
 */
#include "platform/ui/PropertySheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/Window.h"

namespace ui {

namespace {

// The page area of a tab: the parent window that pages are built in.
class PageArea : public Window {
public:
    explicit PageArea(QWidget* widget) { Attach(widget, false); }
};

} // namespace

// Add pages before DoModal, which makes the tabs from this list once at its start.
void PropertySheet::AddPage(PropertyPage& page, const std::wstring& title)
{
    pages_.push_back({&page, title});
}

void PropertySheet::SetPageTitle(int index, const std::wstring& title)
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return;
    pages_[static_cast<size_t>(index)].title = title;
    if (tabs_)
        tabs_->setTabText(index, QString::fromStdWString(title));
}

void PropertySheet::SetButtonTexts(const std::wstring& ok, const std::wstring& cancel)
{
    okText_ = ok;
    cancelText_ = cancel;
}

// Gives -1 until a page was first activated, and still tells the last page after the sheet has
// closed.
int PropertySheet::GetActiveIndex() const
{
    return current_;
}

bool PropertySheet::activate(int index)
{
    if (index < 0 || index >= static_cast<int>(pages_.size()) || !tabs_)
        return false;
    if (current_ >= 0 && current_ != index && !pages_[static_cast<size_t>(current_)].page->OnKillActive())
        return false;
    Entry& entry = pages_[static_cast<size_t>(index)];
    // When CreateChild fails, the page stays unbuilt: the next visit tries again, and OnApply and
    // DestroyWindow pass it over.
    if (!entry.built) {
        PageArea area(tabs_->widget(index));
        entry.page->ModifyStyle(0, WS_VISIBLE);
        entry.built = entry.page->CreateChild(area);
    }
    current_ = index;
    entry.page->OnSetActive();
    return true;
}

bool PropertySheet::SetActivePage(int index)
{
    if (!tabs_ || !activate(index))
        return false;
    // The page is already switched, so the tab change must not be reported as a new choice.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(index);
    return true;
}

void PropertySheet::PressButton(int id)
{
    if (!dialog_)
        return;
    if (id == IDCANCEL) {
        dialog_->done(IDCANCEL);
        return;
    }
    // Asking the current page is enough, since the others had to agree through OnKillActive when
    // they were left.
    if (current_ >= 0 && !pages_[static_cast<size_t>(current_)].page->OnKillActive())
        return;
    for (Entry& entry : pages_) {
        if (entry.built)
            entry.page->OnApply();
    }
    dialog_->done(IDOK);
}

int PropertySheet::DoModal(Window* parent)
{
    if (pages_.empty())
        return IDCANCEL;
    QDialog dialog(parent ? parent->Widget() : nullptr);
    dialog.setWindowTitle(QString::fromStdWString(caption_));
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    for (const Entry& entry : pages_)
        tabs->addTab(new QWidget(tabs), QString::fromStdWString(entry.title));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QString::fromStdWString(okText_), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString::fromStdWString(cancelText_), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    dialog_ = &dialog;
    tabs_ = tabs;
    // Starting afresh lets the same sheet run more than once.
    current_ = -1;
    for (Entry& entry : pages_)
        entry.built = false;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [this] { PressButton(IDOK); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [this] { PressButton(IDCANCEL); });
    // The first tab is current before the handler below is connected, so no signal would build its
    // page.
    activate(0);
    // A page that does not let go keeps its tab.
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [this, tabs](int index) {
        if (index == current_)
            return;
        // Qt has already changed the tab when this runs, so a refusal turns it back: from page 0
        // to tab 2, current_ is still 0 and tab 0 returns.
        if (!activate(index)) {
            const QSignalBlocker quiet(tabs);
            tabs->setCurrentIndex(current_);
        }
    });
    // Closing the window by its frame gives 0, which counts as Cancel.
    const int result = dialog.exec() == IDOK ? IDOK : IDCANCEL;
    // The pages' windows sit inside the dialog's tabs, so they are destroyed while the dialog
    // still lives.
    for (Entry& entry : pages_) {
        if (entry.built)
            entry.page->DestroyWindow();
    }
    dialog_ = nullptr;
    tabs_ = nullptr;
    return result;
}

} // namespace ui
