#pragma once
#include <QDialog>
#include <QKeySequence>
#include <functional>

class QMenu;
class QAction;

// A window of the program: created once, shown modally (through the dialog
// service) or modelessly; closing hides it, its controls keep their state.
//
// Signals: activated() on every showing (showEvent; a message box or dialog
// opened from the window and closed again does not raise it), closed() after
// the window was closed (hidden in any way: close(), hide(), done()),
// keyDown(event) for every key pressed in the window before the focused
// control sees it (the key still reaches the control afterwards; keys taken
// by a pop-up item's shortcut do not), destroyed() as any QObject.
//
// Enter and Esc are not the dialog keys they are in a QDialog: they reach the
// controls and neither click a button nor close the window.
//
// The pop-up menu opens on a right click anywhere, over the inputs too (in
// place of their own menu; a window without pop-up items leaves the inputs
// theirs); its items carry shortcut keys that act whatever control of the
// window has the focus.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    void setBounds(int left, int top, int width, int height);

    // Adds an item to the window's pop-up menu. The handler runs guarded.
    QAction* addPopupItem(const QString& objectName, const QString& caption,
                          const QKeySequence& key, std::function<void()> handler);
    QMenu* popupMenu() const { return m_popup; }

    // For a window without frame or caption bar (the catalogue windows, the desk).
    void setFrameless(bool frameless);

signals:
    void activated();
    void closed();
    void keyDown(QKeyEvent* event);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* m_popup;
};
