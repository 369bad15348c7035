#include "toolkit/Form.h"
#include "toolkit/Handlers.h"
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

Form::Form(QWidget* parent) : QDialog(parent), m_popup(new QMenu(this)) {
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
}

// The controls go only after this, in ~QWidget; the focus leaving them then is no exit.
Form::~Form() {
    endExits(this);
}

void Form::setBounds(int left, int top, int width, int height) {
    move(left, top);
    resize(width, height);
}

QAction* Form::addPopupItem(const QString& objectName, const QString& caption,
                            const QKeySequence& key, std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(objectName);
    action->setShortcut(key);
    // Added to the window itself, the shortcut acts whichever control has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    m_popup->addAction(action);
    onEvent(action, &QAction::triggered, this, std::move(handler));
    return action;
}

void Form::setFrameless(bool frameless) {
    setWindowFlag(Qt::FramelessWindowHint, frameless);
}

void Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    qApp->installEventFilter(this);
    emit activated();
}

void Form::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    qApp->removeEventFilter(this);
    emit closed();
}

void Form::keyPressEvent(QKeyEvent* event) {
    // The program's windows have no default or cancel button: Enter and Esc
    // are no commands to the window (QDialog would click a button or close it).
    QWidget::keyPressEvent(event);
}

void Form::contextMenuEvent(QContextMenuEvent* event) {
    if (m_popup->isEmpty()) {
        event->ignore();
        return;
    }
    m_popup->exec(event->globalPos());
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // Application-wide filter while the window is shown: a key pressed in
    // any of the window's controls is first told to keyDown. A key travels up
    // the parents when a control ignores it; only its first stop counts.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (widget == first && widget->window() == this)
            emit keyDown(static_cast<QKeyEvent*>(event));
    }
    // The window's pop-up menu opens over the inputs too, in place of their own.
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !m_popup->isEmpty()) {
        m_popup->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
