#include "toolkit/Handlers.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "toolkit/Dialogs.h"
#include <QEvent>
#include <QFocusEvent>
#include <QSet>

// A batch the handler prepared and left is ended with it (BatchGuard).
void runGuarded(const std::function<void()>& handler) {
    try {
        BatchGuard batches;
        handler();
        batches.end();
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        // DatabaseError and FileError carry their message as what() too.
        dialogs().error(QString::fromUtf8(error.what()));
    } catch (...) {
        // Nothing may leave a handler into Qt's event loop.
        dialogs().error(QStringLiteral("Unknown error"));
    }
}

namespace {

// Windows being destroyed, until their QObject part is gone too.
QSet<const QObject*>& endedWindows() {
    static QSet<const QObject*> windows;
    return windows;
}

// Whether the widget lies in a window whose destruction has begun (the
// window may itself sit inside another window).
bool ending(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (endedWindows().contains(w))
            return true;
    return false;
}

// Watches one input and the widgets its focus is handed to (a composed
// control's inner editor), and runs the handler when the focus leaves it for
// another control of the program. Losing the focus to a pop-up or because
// another window became active is no exit; nor is a focus-out of an input
// that never had the focus (Qt sends one when a handler moves the focus away
// while the focus is still on its way to the input).
class ExitWatcher : public QObject {
public:
    ExitWatcher(QWidget* widget, QObject* parent, std::function<void()> handler)
        : QObject(parent), m_handler(std::move(handler)) {
        for (QWidget* w = widget; w; w = w->focusProxy()) {
            w->installEventFilter(this);
            m_focused = m_focused || w->hasFocus();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (ending(static_cast<QWidget*>(watched)))
            return false;
        if (event->type() == QEvent::FocusIn) {
            m_focused = true;
        } else if (event->type() == QEvent::FocusOut && m_focused) {
            // Every focus-out ends the focus: a window or pop-up giving it back sends a focus-in.
            m_focused = false;
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                runGuarded(m_handler);
        }
        return false;
    }

private:
    std::function<void()> m_handler;
    bool m_focused = false;
};

// Marks its window as ending for as long as the window's children live: it
// is the window's last child, so it goes after the inputs (Qt emits the
// window's destroyed() before it deletes the children).
class ExitsEnded : public QObject {
public:
    explicit ExitsEnded(QWidget* window) : QObject(window), m_window(window) {
        endedWindows().insert(window);
    }
    ~ExitsEnded() override { endedWindows().remove(m_window); }
    ExitsEnded(const ExitsEnded&) = delete;
    ExitsEnded& operator=(const ExitsEnded&) = delete;

private:
    const QObject* m_window;
};

} // namespace

void endExits(QWidget* window) {
    new ExitsEnded(window);
}

void onExit(QWidget* widget, QObject* context, std::function<void()> handler) {
    new ExitWatcher(widget, context ? context : widget, std::move(handler));
}
