/*
 * Builds Win32-style child windows out of Qt widgets. CreateControl looks up a template line's
 * kind in a table, and the chosen constructor makes the widget on the parent's client widget,
 * attaches it and then places it by pixels and style bits. After that, Qt signals are turned into
 * notifications to the parent. Which signal is connected, and when, decides whether a change made
 * by code is reported too: combo boxes report user choices alone, tabs mute themselves with a
 * flag, and edits also report text set by code once they are constructed.
 */
#include "platform/ui/Controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabBar>

#include "platform/ui/Drawing.h"
#include "platform/ui/EventHook.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/TreeView.h"

namespace ui {

namespace {

QString qtext(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// "&File" shows "File" (a single "&" marks a mnemonic), "&&" shows "&".
QString withoutMnemonics(const std::wstring& text)
{
    QString shown;
    const QString source = qtext(text);
    for (qsizetype i = 0; i < source.size(); ++i) {
        // A single "&" at the very end has no character to mark and is kept. The marks are removed
        // here because a QLabel without a buddy would show them literally.
        if (source[i] == u'&' && i + 1 < source.size())
            ++i;
        shown += source[i];
    }
    return shown;
}


// A label that ends a too long text with "..." when asked to.
class Label : public QLabel {
public:
    using QLabel::QLabel;
    // Read at each paint, so changing it needs an update() to become visible, as ApplyStyle does.
    bool elide = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Pictures and wrapped text stay with QLabel; the code below draws plain elided text by
        // hand.
        if (!elide || !pixmap().isNull() || wordWrap()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        if (autoFillBackground())
            painter.fillRect(rect(), palette().color(backgroundRole()));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        // The text is shortened at paint time, so a new width or font is picked up and text()
        // stays whole.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), static_cast<int>(alignment()), shown);
    }
};

} // namespace

// The style is stored before a derived constructor's body runs, because Place and ApplyStyle read
// style_ there.
Control::Control(int id, uint32_t style)
{
    SetDlgCtrlID(id);
    style_ = style;
}

void Control::Place(QWidget* widget, const Rect& pixels)
{
    widget->setGeometry(pixels.left, pixels.top, pixels.Width(), pixels.Height());
    widget->setEnabled(!(style_ & WS_DISABLED));
    // A child added to a parent that is already on screen stays hidden until it is shown, so this
    // call makes it appear. Without WS_VISIBLE the widget is hidden explicitly, and showing the
    // parent later does not reveal it.
    widget->setVisible(style_ & WS_VISIBLE);
    if (!(style_ & WS_TABSTOP) && qobject_cast<QLabel*>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
}

// Static

Static::Static(Window& parent, int id, uint32_t style, const std::wstring& text, const Rect& pixels)
    : Control(id, style), label_(new Label(parent.ClientWidget()))
{
    Attach(label_, true);
    Place(label_, pixels);
    SetWindowText(text);
    // Place handles geometry, enabling and visibility; alignment, wrapping and the ellipsis are
    // set by this call.
    ApplyStyle();
}

void Static::SetWindowText(const std::wstring& text)
{
    // The "&" marks survive in text_, so GetWindowText returns what was set while the label gets
    // the shown form.
    text_ = text;
    label_->setText(withoutMnemonics(text));
}

// Derives everything from style_, so it can run again after the style bits change. SS_CENTER wins
// when SS_RIGHT is set as well.
void Static::ApplyStyle()
{
    static_cast<Label*>(label_)->elide = style_ & SS_ENDELLIPSIS;
    Qt::Alignment align = Qt::AlignTop;
    align |= (style_ & SS_CENTER) ? Qt::AlignHCenter : (style_ & SS_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    label_->setAlignment(align);
    // Label::paintEvent leaves wrapped text to QLabel, so the ellipsis works only while wrapping
    // is off.
    label_->setWordWrap(!(style_ & SS_ENDELLIPSIS));
    label_->update();
}

// The pixmap replaces the label's text, but text_ is untouched and GetWindowText still returns it.
// A later SetWindowText puts text back in place of the picture.
void Static::SetImage(const QImage& image)
{
    label_->setScaledContents(true);
    label_->setPixmap(QPixmap::fromImage(image));
}

void Static::SetColors(uint32_t textRgb, uint32_t backgroundRgb)
{
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(textRgb));
    palette.setColor(QPalette::Window, ToQColor(backgroundRgb));
    label_->setPalette(palette);
    // Without this a QLabel leaves its background unpainted and the colour set above would not
    // show.
    label_->setAutoFillBackground(true);
}

intptr_t Static::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // A static with the notify style reports clicks, for pictures and links.
    if (msg == WM_LBUTTONDOWN && (style_ & SS_NOTIFY))
        NotifyParentCommand(STN_CLICKED);
    return Control::WindowProc(msg, wParam, lParam);
}

// Button

Button::Button(Window& parent, int id, uint32_t style, ButtonKind kind, const std::wstring& text, const Rect& pixels)
    : Control(id, style), kind_(kind)
{
    QWidget* client = parent.ClientWidget();
    QAbstractButton* clickable = nullptr;
    // A group box is no QAbstractButton, so clickable stays null for it. The code below and the
    // accessors tell the two apart by type.
    switch (kind) {
    case ButtonKind::Push: {
        auto* push = new QPushButton(client);
        push->setAutoDefault(false); // Enter is routed by the dialog
        clickable = push;
        break;
    }
    case ButtonKind::Check: clickable = new QCheckBox(client); break;
    case ButtonKind::Radio: {
        auto* radio = new QRadioButton(client);
        radio->setAutoExclusive(false); // groups come from the template's group marks
        clickable = radio;
        break;
    }
    case ButtonKind::Group: break;
    }
    if (clickable) {
        // Qt emits clicked for a user's click but not for setChecked, so SetCheck sends no
        // BN_CLICKED. The button is also the connection's context object, which ends the
        // connection together with it.
        QObject::connect(clickable, &QAbstractButton::clicked, clickable, [this] { NotifyParentCommand(BN_CLICKED); });
        button_ = clickable;
    } else {
        button_ = new QGroupBox(client);
    }
    Attach(button_, true);
    Place(button_, pixels);
    SetWindowText(text);
}

// Qt uses the same "&" marker for buttons and group boxes, so the text comes back as it was set
// and no separate copy is needed, unlike in Static.
std::wstring Button::GetWindowText() const
{
    if (auto* group = qobject_cast<QGroupBox*>(button_))
        return group->title().toStdWString();
    return static_cast<QAbstractButton*>(button_)->text().toStdWString();
}

void Button::SetWindowText(const std::wstring& text)
{
    if (auto* group = qobject_cast<QGroupBox*>(button_))
        group->setTitle(qtext(text));
    else
        static_cast<QAbstractButton*>(button_)->setText(qtext(text));
}

// False for a group box, and for a push button because it is not checkable; SetCheck ignores both.
bool Button::GetCheck() const
{
    auto* clickable = qobject_cast<QAbstractButton*>(button_);
    return clickable && clickable->isChecked();
}

void Button::SetCheck(bool checked)
{
    if (auto* clickable = qobject_cast<QAbstractButton*>(button_); clickable && clickable->isCheckable())
        clickable->setChecked(checked);
}

// Radio buttons are created with automatic exclusion off, so one that joins no group does not
// affect its neighbours. Group boxes are ignored.
void Button::JoinGroup(QButtonGroup& group)
{
    if (auto* clickable = qobject_cast<QAbstractButton*>(button_))
        group.addButton(clickable);
}

// Edit

Edit::Edit(Window& parent, int id, uint32_t style, const std::wstring& text, const Rect& pixels)
    : Control(id, style)
{
    QWidget* client = parent.ClientWidget();
    QWidget* widget = nullptr;
    // Exactly one of multi_ and line_ is set here and stays set; the other methods test line_ to
    // pick the widget.
    if (style & ES_MULTILINE) {
        multi_ = new QPlainTextEdit(client);
        multi_->setReadOnly(style & ES_READONLY);
        if (!(style & ES_WANTRETURN)) {
            // Without the want-return style Enter belongs to the dialog (its default button).
            multi_->setTabChangesFocus(true);
            // Return and keypad Enter both reach the parent as WM_KEYDOWN with VK_RETURN. The key
            // is answered as handled even when there is no parent, so it is not meant to insert a
            // line break.
            new EventHook(multi_, [this](QEvent* event) {
                if (event->type() != QEvent::KeyPress)
                    return false;
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key != Qt::Key_Return && key != Qt::Key_Enter)
                    return false;
                if (Window* parent = GetParent())
                    parent->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
                return true;
            });
        }
        widget = multi_;
    } else {
        line_ = new QLineEdit(client);
        line_->setReadOnly(style & ES_READONLY);
        if (style & ES_PASSWORD)
            line_->setEchoMode(QLineEdit::Password);
        // Restricts typing to digits; the star in the pattern keeps an empty field acceptable.
        if (style & ES_NUMBER)
            line_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line_));
        widget = line_;
    }
    // Reports focus changes and answers false in each case, so the widget still gets the event for
    // its own caret and selection handling.
    new EventHook(widget, [this](QEvent* event) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            NotifyParentCommand(event->type() == QEvent::FocusIn ? EN_SETFOCUS : EN_KILLFOCUS);
        return false;
    });
    Attach(widget, true);
    Place(widget, pixels);
    SetWindowText(text); // the initial text is no change
    // From here on SetWindowText and AppendText also lead to EN_CHANGE when they change the text,
    // so a parent that sets the text from its EN_CHANGE handler can be entered again.
    if (multi_)
        QObject::connect(multi_, &QPlainTextEdit::textChanged, multi_, [this] { NotifyParentCommand(EN_CHANGE); });
    else
        QObject::connect(line_, &QLineEdit::textChanged, line_, [this] { NotifyParentCommand(EN_CHANGE); });
}

std::wstring Edit::GetWindowText() const
{
    return (line_ ? line_->text() : multi_->toPlainText()).toStdWString();
}

void Edit::SetWindowText(const std::wstring& text)
{
    // Too long text is cut, not refused: with a limit of 3, "abcd" becomes "abc". The limit counts
    // UTF-16 units, as QString does, and zero or less means no limit.
    QString value = qtext(text);
    if (limit_ > 0 && value.size() > limit_)
        value.truncate(limit_);
    if (line_)
        line_->setText(value);
    else
        multi_->setPlainText(value);
}

void Edit::SetReadOnly(bool readOnly)
{
    if (line_)
        line_->setReadOnly(readOnly);
    else
        multi_->setReadOnly(readOnly);
    // Keeps the style bits in step with the widget for code that reads them later.
    style_ = readOnly ? (style_ | ES_READONLY) : (style_ & ~ES_READONLY);
}

// QLineEdit enforces its maximum length itself, and 32767 is its default. For a multi-line edit
// the stored limit is applied in SetWindowText.
void Edit::SetLimitText(int characters)
{
    limit_ = characters;
    if (line_)
        line_->setMaxLength(characters > 0 ? characters : 32767);
}

void Edit::AppendText(const std::wstring& text)
{
    if (line_) {
        line_->setText(line_->text() + qtext(text));
        return;
    }
    // Inserting through a cursor at the end avoids replacing the whole document. No line break is
    // added, so the caller supplies one where it wants a new line.
    QTextCursor cursor = multi_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(qtext(text));
    // Giving the cursor back moves the caret to the end and drops the user's selection.
    multi_->setTextCursor(cursor);
    multi_->verticalScrollBar()->setValue(multi_->verticalScrollBar()->maximum());
}

// Counts UTF-16 units. For a multi-line edit the whole text is built first, so the cost grows with
// its length.
int Edit::GetTextLength() const
{
    return static_cast<int>(line_ ? line_->text().size() : multi_->toPlainText().size());
}

// ComboBox

ComboBox::ComboBox(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), combo_(new QComboBox(parent.ClientWidget()))
{
    // Qt emits activated for a user's choice, even of the item already selected, and not for
    // changes by code. SetCurSel, SelectString and SetWindowText therefore send no CBN_SELCHANGE.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this] { NotifyParentCommand(CBN_SELCHANGE); });
    Attach(combo_, true);
    // The template's height is the dropped-down list's; the box itself keeps its own height.
    Place(combo_, Rect::FromSize(pixels.left, pixels.top, pixels.Width(), combo_->sizeHint().height()));
}

std::wstring ComboBox::GetWindowText() const
{
    return combo_->currentText().toStdWString();
}

void ComboBox::SetWindowText(const std::wstring& text)
{
    // Compares whole texts without regard to case. A text that matches no item leaves the
    // selection as it was, whereas SetCurSel clears it for a bad index.
    const int index = combo_->findText(qtext(text), Qt::MatchFixedString);
    if (index >= 0)
        combo_->setCurrentIndex(index);
}

void ComboBox::ResetContent()
{
    combo_->clear();
}

// In a sorted box a later insert can shift this item, so the returned index holds until the list
// next changes. Data attached with SetItemData moves with its item.
int ComboBox::AddString(const std::wstring& text)
{
    const QString value = qtext(text);
    int index = combo_->count();
    if (style_ & CBS_SORT) {
        index = 0;
        // Walks past equal items, so a duplicate lands behind the existing one: with "Alpha" and
        // "beta" in the box, "Beta" gets index 2. This relies on the items already being in order.
        while (index < combo_->count() && QString::compare(combo_->itemText(index), value, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    combo_->insertItem(index, value);
    // QComboBox selects the first item put into an empty box on its own; later inserts leave an
    // empty selection empty, so testing for a count of one is enough.
    if (combo_->count() == 1)
        combo_->setCurrentIndex(-1); // like an empty selection until one is chosen
    return index;
}

int ComboBox::GetCount() const
{
    return combo_->count();
}

int ComboBox::GetCurSel() const
{
    return combo_->currentIndex();
}

void ComboBox::SetCurSel(int index)
{
    combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}

std::wstring ComboBox::GetLBText(int index) const
{
    return index >= 0 && index < combo_->count() ? combo_->itemText(index).toStdWString() : std::wstring();
}

int ComboBox::SelectString(int startAfter, const std::wstring& text)
{
    const QString prefix = qtext(text);
    const int count = combo_->count();
    // Starts behind startAfter, wraps round and tests startAfter itself last. With three items,
    // startAfter 1 gives the order 2, 0, 1, and -1 gives 0, 1, 2. An empty box skips the loop, so
    // there is no division by zero.
    for (int step = 1; step <= count; ++step) {
        const int index = (startAfter + step + count) % count;
        if (combo_->itemText(index).startsWith(prefix, Qt::CaseInsensitive)) {
            combo_->setCurrentIndex(index);
            return index;
        }
    }
    return -1;
}

// Searches in the same circular order as SelectString, but compares the whole text and leaves the
// selection alone.
int ComboBox::FindStringExact(int startAfter, const std::wstring& text) const
{
    const QString value = qtext(text);
    const int count = combo_->count();
    for (int step = 1; step <= count; ++step) {
        const int index = (startAfter + step + count) % count;
        if (QString::compare(combo_->itemText(index), value, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

void ComboBox::SetItemData(int index, intptr_t data)
{
    // A 64-bit integer is wide enough for a pointer. The box does not free what a stored pointer
    // refers to.
    combo_->setItemData(index, QVariant::fromValue<qlonglong>(data));
}

intptr_t ComboBox::GetItemData(int index) const
{
    // An item without data, or an index outside the list, gives an invalid QVariant that converts
    // to 0, so a stored 0 cannot be told from no data.
    return static_cast<intptr_t>(combo_->itemData(index).toLongLong());
}

intptr_t ComboBox::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // The lParam is read as a pointer to a null-terminated wide string, so it must be valid in
    // this process. A null pointer adds an empty item.
    if (msg == CB_ADDSTRING)
        return AddString(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
    return Control::WindowProc(msg, wParam, lParam);
}

// ProgressBar

ProgressBar::ProgressBar(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), bar_(new QProgressBar(parent.ClientWidget()))
{
    bar_->setRange(0, 100);
    bar_->setValue(0);
    // Qt would otherwise draw its percentage; SetText turns the text on when there is something to
    // show.
    bar_->setTextVisible(false);
    Attach(bar_, true);
    Place(bar_, pixels);
}

void ProgressBar::SetRange(int low, int high)
{
    bar_->setRange(low, high);
}

// QProgressBar ignores a value outside its range instead of clamping it, so a larger range has to
// be set before the position that needs it.
void ProgressBar::SetPos(int position)
{
    bar_->setValue(position);
}

int ProgressBar::GetPos() const
{
    return bar_->value();
}

void ProgressBar::SetText(const std::wstring& text)
{
    // QProgressBar replaces %p, %v and %m in the format with the percentage, value and step count,
    // while GetText returns the format as given.
    bar_->setFormat(QString::fromStdWString(text));
    bar_->setTextVisible(!text.empty());
    bar_->setAlignment(Qt::AlignCenter);
}

std::wstring ProgressBar::GetText() const
{
    return bar_->isTextVisible() ? bar_->format().toStdWString() : std::wstring();
}

void ProgressBar::SetBarColor(std::uint32_t rgb)
{
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Highlight, ToQColor(rgb));
    bar_->setPalette(palette);
}

// IpAddress

IpAddress::IpAddress(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), edit_(new QLineEdit(parent.ClientWidget()))
{
    // Matches one field from 0 to 255; the final question mark allows an empty field while the
    // address is being typed.
    const QString octet = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?");
    // The second alternative accepts any mix of up to 15 digits and dots, so the validator limits
    // characters and length, and GetAddress decides whether the text is an address.
    edit_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(octet + "\\." + octet + "\\." + octet + "\\." + octet + "|[0-9.]{0,15}"), edit_));
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { NotifyParentCommand(EN_CHANGE); });
    Attach(edit_, true);
    Place(edit_, pixels);
}

std::wstring IpAddress::GetWindowText() const
{
    return edit_->text().toStdWString();
}

void IpAddress::SetWindowText(const std::wstring& text)
{
    edit_->setText(qtext(text));
}

// Leaves address untouched on failure. An empty field fails in toUInt, and the length test rejects
// padded fields such as "0001", which toUInt would accept.
bool IpAddress::GetAddress(uint32_t& address) const
{
    const QStringList parts = edit_->text().split(u'.');
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint32_t field = part.toUInt(&ok);
        if (!ok || field > 255 || part.size() > 3)
            return false;
        value = value << 8 | field;
    }
    address = value;
    return true;
}

void IpAddress::SetAddress(uint32_t address)
{
    edit_->setText(QStringLiteral("%1.%2.%3.%4")
                       .arg(address >> 24)
                       .arg((address >> 16) & 0xFF)
                       .arg((address >> 8) & 0xFF)
                       .arg(address & 0xFF));
}

// DateTimePicker

DateTimePicker::DateTimePicker(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style)
{
    QWidget* widget = nullptr;
    // With the check box, the attached widget is a container, so position, visibility and the
    // disabled state apply to box and editor together. Otherwise the editor itself is attached.
    if (style & DTS_SHOWNONE) {
        widget = new QWidget(parent.ClientWidget());
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* check = new QCheckBox(widget);
        check->setChecked(true);
        edit_ = new QDateTimeEdit(widget);
        row->addWidget(check);
        row->addWidget(edit_, 1);
        // Qt emits toggled for setChecked as well, so SetTime and SetNone also enable or disable
        // the editor. The clicked signal below stays silent for them, so the box notifies the
        // parent for user clicks alone.
        QObject::connect(check, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
        QObject::connect(check, &QCheckBox::clicked, check, [this] {
            NotifyHeader header;
            NotifyParent(DTN_DATETIMECHANGE, header);
        });
        none_ = check;
    } else {
        edit_ = new QDateTimeEdit(parent.ClientWidget());
        widget = edit_;
    }
    // Both bits of 0x9 must be set: style 0xB shows the time with a check box, while 0x1 alone
    // shows the date.
    edit_->setDisplayFormat((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT ? QStringLiteral("HH:mm")
                                                                         : QStringLiteral("yyyy-MM-dd"));
    // Set before the signal is connected, so the starting value is not reported; a later SetTime
    // that changes the value is.
    edit_->setDateTime(QDateTime::currentDateTime());
    QObject::connect(edit_, &QDateTimeEdit::dateTimeChanged, edit_, [this] {
        NotifyHeader header;
        NotifyParent(DTN_DATETIMECHANGE, header);
    });
    Attach(widget, true);
    Place(widget, pixels);
}

bool DateTimePicker::GetTime(std::time_t& local) const
{
    local = static_cast<std::time_t>(edit_->dateTime().toSecsSinceEpoch());
    return !none_ || none_->isChecked();
}

void DateTimePicker::SetTime(std::time_t local)
{
    if (none_)
        none_->setChecked(true);
    edit_->setDateTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(local)));
}

void DateTimePicker::SetNone()
{
    if (none_)
        none_->setChecked(false);
}

// Qt moves a current value outside the new range to the nearest bound, so the shown time can
// change here.
void DateTimePicker::SetRange(std::time_t earliest, std::time_t latest)
{
    edit_->setDateTimeRange(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(earliest)),
                            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(latest)));
}

void DateTimePicker::SetFormat(const std::wstring& format)
{
    edit_->setDisplayFormat(qtext(format));
}

// TabControl

TabControl::TabControl(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), tabs_(new QTabBar(parent.ClientWidget()))
{
    tabs_->setExpanding(false);
    QObject::connect(tabs_, &QTabBar::currentChanged, tabs_, [this] {
        // The signal does not tell a user's choice from a change by code, so the methods below
        // raise quiet_ around their own changes.
        if (quiet_)
            return;
        NotifyHeader header;
        NotifyParent(TCN_SELCHANGE, header);
    });
    Attach(tabs_, true);
    Place(tabs_, pixels);
}

int TabControl::InsertItem(int position, const std::wstring& text)
{
    quiet_ = true;
    // Adding the first tab to an empty bar makes it current and emits currentChanged. A position
    // outside the bar appends the tab, so the returned index is the one to use.
    const int index = tabs_->insertTab(position, qtext(text));
    quiet_ = false;
    return index;
}

int TabControl::GetItemCount() const
{
    return tabs_->count();
}

std::wstring TabControl::GetItemText(int index) const
{
    return tabs_->tabText(index).toStdWString();
}

void TabControl::SetItemText(int index, const std::wstring& text)
{
    tabs_->setTabText(index, qtext(text));
}

int TabControl::GetCurSel() const
{
    return tabs_->currentIndex();
}

void TabControl::SetCurSel(int index)
{
    quiet_ = true;
    tabs_->setCurrentIndex(index);
    quiet_ = false;
}

void TabControl::DeleteAllItems()
{
    quiet_ = true;
    // Removing the current tab can select another, so quiet_ stays raised for the whole loop.
    while (tabs_->count() > 0)
        tabs_->removeTab(tabs_->count() - 1);
    quiet_ = false;
}

// ToolTip

void ToolTip::AddTool(Window& control, const std::wstring& text)
{
    QWidget* widget = control.Widget();
    if (!widget || !active_)
        return;
    // Escaping comes first; in the other order the inserted break tags would be escaped too and
    // appear as text.
    QString tip = qtext(text).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // The width is filled in first and the tip last, so a "%1" inside the tip is not taken for a
    // placeholder.
    if (maxWidth_ > 0)
        tip = QStringLiteral("<p style='white-space:pre-wrap; max-width:%1px'>%2</p>").arg(maxWidth_).arg(tip);
    widget->setToolTip(tip);
}

// Factory

namespace {

using Creator = std::unique_ptr<Window> (*)(Window&, const ControlTemplate&, const Rect&);

// These templates fit constructors with different parameters to the one Creator signature, so the
// table can hold plain function pointers.
template <typename T>
std::unique_ptr<Window> plain(Window& parent, const ControlTemplate& c, const Rect& pixels)
{
    return std::make_unique<T>(parent, c.id, c.style, pixels);
}

template <typename T>
std::unique_ptr<Window> withText(Window& parent, const ControlTemplate& c, const Rect& pixels)
{
    return std::make_unique<T>(parent, c.id, c.style, c.text, pixels);
}

// The button kind is a template argument because a Creator has no parameter to carry it.
template <ButtonKind kind>
std::unique_ptr<Window> button(Window& parent, const ControlTemplate& c, const Rect& pixels)
{
    return std::make_unique<Button>(parent, c.id, c.style, kind, c.text, pixels);
}

struct KindCreator {
    Kind kind;
    Creator create;
};

// A kind without a row here makes CreateControl return null. Pictures share Static, which can take
// an image later through SetImage.
constexpr KindCreator kCreators[] = {
    {Kind::Static, withText<Static>},
    {Kind::Picture, withText<Static>},
    {Kind::Button, button<ButtonKind::Push>},
    {Kind::Checkbox, button<ButtonKind::Check>},
    {Kind::Radio, button<ButtonKind::Radio>},
    {Kind::GroupBox, button<ButtonKind::Group>},
    {Kind::Edit, withText<Edit>},
    {Kind::ComboBox, plain<ComboBox>},
    {Kind::Progress, plain<ProgressBar>},
    {Kind::IpAddress, plain<IpAddress>},
    {Kind::DateTime, plain<DateTimePicker>},
    {Kind::Tab, plain<TabControl>},
    {Kind::ListView, plain<ListView>},
    {Kind::TreeView, plain<TreeView>},
    {Kind::Splitter, plain<Splitter>},
    {Kind::Grid, plain<Grid>},
};

} // namespace

std::unique_ptr<Window> CreateControl(Window& parent, const ControlTemplate& control, const Rect& pixels)
{
    const std::optional<Kind> kind = KindOfName(control.kind);
    for (const KindCreator& creator : kCreators) {
        // An empty optional equals none of the rows, so a name without a kind falls through to
        // null.
        if (kind == creator.kind)
            return creator.create(parent, control, pixels);
    }
    return nullptr;
}

} // namespace ui
