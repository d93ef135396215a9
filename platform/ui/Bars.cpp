/*
 * Builds a toolbar, its rebar and a status bar on Qt widgets. A click on a toolbar button becomes
 * a WM_COMMAND, and hovering becomes a WM_NOTIFY that asks for the tip; both go to the nearest
 * ancestor that is not a rebar. Buttons and panes are kept in vectors in display order, which the
 * index-based calls use directly and the id-based calls search. The widgets are Qt children of
 * their bar, so the vectors hold plain pointers and own nothing.
 */
#include "platform/ui/Bars.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>

#include "platform/ui/EventHook.h"

namespace ui {

namespace {

QString qtext(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

constexpr int kSeparatorWidth = 8;

} // namespace

ToolBar::ToolBar(Window& parent, int id, const Rect& pixels) : Control(id, WS_CHILD | WS_VISIBLE)
{
    auto* bar = new QWidget(parent.ClientWidget());
    layout_ = new QHBoxLayout(bar);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // This stretch stays the last layout item and keeps the buttons packed to the left.
    layout_->addStretch(1);
    Attach(bar, true);
    Place(bar, pixels);
}

// May be called before or after the buttons are added: existing ones are updated here, later ones
// in AddButton.
void ToolBar::SetImageLists(std::vector<QIcon> normal, std::vector<QIcon> disabled)
{
    normal_ = std::move(normal);
    disabled_ = std::move(disabled);
    for (const Entry& entry : buttons_)
        applyImage(entry);
}

// Separators keep their own width, while a width set earlier with SetButtonWidth is overwritten.
void ToolBar::SetButtonSize(Size size)
{
    buttonSize_ = size;
    for (const Entry& entry : buttons_) {
        if (entry.id != 0)
            entry.widget->setFixedSize(size.width, size.height);
    }
}

// Id 0 never matches, because all separators share it; of buttons with the same id the first one
// added is found. The pointer goes into buttons_, so it must not be kept across AddButton.
const ToolBar::Entry* ToolBar::find(unsigned commandId) const
{
    const auto found = std::find_if(buttons_.begin(), buttons_.end(), [commandId](const Entry& entry) {
        return entry.id == commandId && commandId != 0;
    });
    return found == buttons_.end() ? nullptr : &*found;
}

Window* ToolBar::commandTarget() const
{
    Window* target = GetParent();
    while (target && target->ClassName() == L"ReBarWindow32")
        target = target->GetParent();
    return target;
}

// A negative image leaves the button without an icon. An index past the normal list sets an empty
// icon: with 3 images, index 3 is already outside.
void ToolBar::applyImage(const Entry& entry) const
{
    auto* button = qobject_cast<QToolButton*>(entry.widget);
    if (!button || entry.image < 0)
        return;
    const auto image = static_cast<size_t>(entry.image);
    QIcon icon = image < normal_.size() ? normal_[image] : QIcon();
    // Without an image here Qt derives the greyed look from the normal one.
    if (image < disabled_.size() && !disabled_[image].isNull())
        icon.addPixmap(disabled_[image].pixmap(buttonSize_.width, buttonSize_.height), QIcon::Disabled);
    button->setIcon(icon);
}

void ToolBar::AddButton(unsigned commandId, int image, const std::wstring& text)
{
    QWidget* bar = Widget();
    if (!bar)
        return;
    QWidget* widget = nullptr;
    if (commandId == 0) {
        widget = new QWidget(bar);
        widget->setFixedWidth(kSeparatorWidth);
    } else {
        auto* button = new QToolButton(bar);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true); // flat
        button->setFixedSize(buttonSize_.width, buttonSize_.height);
        button->setIconSize(QSize(32, 32));
        button->setText(qtext(text));
        // Commands go to the window that holds the bar (past a rebar).
        QObject::connect(button, &QToolButton::clicked, button, [this, commandId] {
            // The target is looked up at each click, not when the button is made, so it follows
            // the bar's current parents.
            if (Window* target = commandTarget())
                target->SendMessage(WM_COMMAND, MakeWParam(commandId, BN_CLICKED),
                                    static_cast<intptr_t>(Handle()));
        });
        // The tip is asked of the parent; the label is the tip otherwise.
        new EventHook(button, [this, commandId, button](QEvent* event) {
            if (event->type() != QEvent::ToolTip)
                return false;
            ToolTipNotify notify;
            notify.header.sender = Handle();
            notify.header.id = commandId;
            notify.header.code = TTN_GETDISPINFOW;
            // The handler receives the address of the header, the first member of a local, so it
            // must fill in text before SendMessage returns.
            if (Window* target = commandTarget())
                target->SendMessage(WM_NOTIFY, commandId, reinterpret_cast<intptr_t>(&notify.header));
            const QString tip = notify.text.empty() ? button->text() : qtext(notify.text);
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button);
            return true;
        });
        widget = button;
    }
    // The last item is the stretch: with two buttons in place the count is 3, and the new widget
    // goes in at index 2, before it.
    layout_->insertWidget(layout_->count() - 1, widget);
    buttons_.push_back({commandId, image, widget});
    applyImage(buttons_.back());
}

bool ToolBar::EnableButton(unsigned commandId, bool enable)
{
    const Entry* entry = find(commandId);
    if (entry)
        entry->widget->setEnabled(enable);
    return entry != nullptr;
}

// Also false while the bar or a window around it is disabled, since Qt passes that state down to
// children.
bool ToolBar::IsButtonEnabled(unsigned commandId) const
{
    const Entry* entry = find(commandId);
    return entry && entry->widget->isEnabled();
}

bool ToolBar::HideButton(unsigned commandId, bool hide)
{
    const Entry* entry = find(commandId);
    if (entry)
        entry->widget->setVisible(!hide);
    return entry != nullptr;
}

// Reports the button's own hidden state; a bar that is not showing does not make its buttons count
// as hidden.
bool ToolBar::IsButtonHidden(unsigned commandId) const
{
    const Entry* entry = find(commandId);
    return entry && entry->widget->isHidden();
}

// The index counts separators too; a separator takes no text, but the call still returns true.
bool ToolBar::SetButtonText(int index, const std::wstring& text)
{
    if (index < 0 || index >= GetButtonCount())
        return false;
    if (auto* button = qobject_cast<QToolButton*>(buttons_[static_cast<size_t>(index)].widget))
        button->setText(qtext(text));
    return true;
}

std::wstring ToolBar::GetButtonText(unsigned commandId) const
{
    const Entry* entry = find(commandId);
    auto* button = entry ? qobject_cast<QToolButton*>(entry->widget) : nullptr;
    return button ? button->text().toStdWString() : std::wstring();
}

bool ToolBar::SetButtonWidth(int index, int width)
{
    if (index < 0 || index >= GetButtonCount())
        return false;
    buttons_[static_cast<size_t>(index)].widget->setFixedWidth(std::max(0, width));
    return true;
}

// click() emits the signal at once, so the command has been sent by the time this returns true.
// The enabled check is there for the result, as Qt ignores a click on a disabled button anyway.
bool ToolBar::PressButton(unsigned commandId)
{
    const Entry* entry = find(commandId);
    auto* button = entry ? qobject_cast<QToolButton*>(entry->widget) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// The class name matters here: ToolBar::commandTarget compares it to step over this window.
ReBar::ReBar(Window& parent, int id, const Rect& pixels) : Control(id, WS_CHILD | WS_VISIBLE)
{
    auto* band = new QWidget(parent.ClientWidget());
    Attach(band, true);
    Place(band, pixels);
}

StatusBar::StatusBar(Window& parent, int id, const Rect& pixels) : Control(id, WS_CHILD | WS_VISIBLE)
{
    auto* bar = new QWidget(parent.ClientWidget());
    layout_ = new QHBoxLayout(bar);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(2);
    Attach(bar, true);
    Place(bar, pixels);
    // Starts with one pane across the whole bar, so pane 0 takes text before the owner sets any
    // parts.
    SetParts({-1});
}

// Rebuilds all panes and carries the old texts over by position; texts of panes beyond the new
// count are lost.
void StatusBar::SetParts(const std::vector<int>& rightEdges)
{
    std::vector<std::wstring> texts;
    for (QLabel* pane : panes_) {
        texts.push_back(pane->text().toStdWString());
        pane->deleteLater();
        // Deletion waits for the event loop, so the old label has to leave the layout now to free
        // its place.
        layout_->removeWidget(pane);
    }
    panes_.clear();
    int left = 0;
    for (const int edge : rightEdges) {
        auto* pane = new QLabel(Widget());
        pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (edge < 0) {
            layout_->addWidget(pane, 1);
        } else {
            // Edges become widths: {100, 250, -1} gives panes of 100 and 150 pixels and a third
            // that takes the rest. An edge left of the previous one gives width 0.
            pane->setFixedWidth(std::max(0, edge - left));
            layout_->addWidget(pane, 0);
            left = edge;
        }
        // panes_.size() is the index of the pane being built, because it is pushed only
        // afterwards.
        if (panes_.size() < texts.size())
            pane->setText(qtext(texts[panes_.size()]));
        panes_.push_back(pane);
    }
}

bool StatusBar::SetText(int pane, const std::wstring& text)
{
    if (pane < 0 || pane >= GetPartCount())
        return false;
    panes_[static_cast<size_t>(pane)]->setText(qtext(text));
    return true;
}

std::wstring StatusBar::GetText(int pane) const
{
    return pane >= 0 && pane < GetPartCount() ? panes_[static_cast<size_t>(pane)]->text().toStdWString()
                                              : std::wstring();
}

QFont StatusBar::Font() const
{
    return Widget() ? Widget()->font() : QFont();
}

} // namespace ui
