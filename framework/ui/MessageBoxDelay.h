#pragma once
// The self-closing information box: its caption counts the seconds down from 10, as
// "<caption> (10)" ... "<caption> (0)", and at 0 the box closes itself.
#include <string>

#include <QMessageBox>
#include <QPointer>

class CMessageBoxDelay {
public:
    static constexpr int kSeconds = 10;
    static constexpr unsigned kTickMs = 1000;

    // tickMs: the length of one second of the count-down (tests shorten it or drive OnTimer).
    explicit CMessageBoxDelay(std::wstring caption, unsigned tickMs = kTickMs);

    // Shows the box (the GUI thread shows it for a worker, which waits); the pressed button, or
    // IDOK when the box closed itself.
    int Show(const std::wstring& text);
    // One second less; at 0 the box is closed. GUI thread.
    void OnTimer();
    int SecondsLeft() const { return seconds_; }
    std::wstring CurrentCaption() const;

private:
    int seconds_ = kSeconds;
    bool autoClose_ = true;
    std::wstring caption_;
    unsigned tickMs_;
    QPointer<QMessageBox> box_;
};

int MessageBoxDelay(const std::wstring& text, const std::wstring& caption);
