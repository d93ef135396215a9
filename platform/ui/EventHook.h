#pragma once
// Runs a function for the events of a widget; the function returns true to consume one.
#include <functional>
#include <utility>

#include <QEvent>
#include <QObject>

namespace ui {

class EventHook : public QObject {
public:
    // Installs itself on the watched object, which owns it.
    EventHook(QObject* watched, std::function<bool(QEvent*)> handle) : QObject(watched), handle_(std::move(handle))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override { return handle_(event); }

private:
    std::function<bool(QEvent*)> handle_;
};

} // namespace ui
