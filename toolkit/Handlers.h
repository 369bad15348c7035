#pragma once
#include <QObject>
#include <QWidget>
#include <functional>

// Runs one event handler. What it throws is shown in the standard error box of
// the dialog service, with the exception's own message (DatabaseError,
// FileError, any std::exception); SilentAbort ends the handler without a
// message. Handlers themselves catch nothing.
void runGuarded(const std::function<void()>& handler);

// The one routine that connects every event handler: connects signal of sender
// to handler (which takes the signal's arguments, or none) through runGuarded.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection onEvent(Sender* sender, Signal signal, QObject* context, Handler handler) {
    return QObject::connect(sender, signal, context, [handler](auto&&... args) mutable {
        runGuarded([&] {
            // Qt may try the lambda with fewer arguments than the signal has
            // (clang then compiles it for those too): what fits neither is never run.
            if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                handler(args...);
            else if constexpr (std::is_invocable_v<Handler>)
                handler();
        });
    });
}

// Calls handler (guarded) when the widget loses the keyboard focus: the "exit" event of an input.
void onExit(QWidget* widget, QObject* context, std::function<void()> handler);

// Ends the exits of every input of a window whose destruction has begun, so
// that no exit handler runs on a window half destroyed (Form calls it).
void endExits(QWidget* window);
