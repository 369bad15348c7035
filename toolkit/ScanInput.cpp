/*
 * Filters a line editor's events to tell what was typed since the last reset from text already in
 * the box. Gaining focus, a mouse press and Enter clear the state; the first other key that is no
 * modifier raises started, and Enter raises entered.
 */
#include "toolkit/ScanInput.h"
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_Meta || key == Qt::Key_CapsLock;
}

bool isLineFeed(const QKeyEvent& key) {
    return key.text() == "\n";
}

bool isEnter(const QKeyEvent& key) {
    // The keypad's Enter carries KeypadModifier, so that one is masked out.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A character the scanner types: printable, with no Ctrl or Alt held.
bool isTypedCharacter(const QKeyEvent& key) {
    return !key.text().isEmpty() && key.text().at(0).isPrint() &&
           (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
               Qt::NoModifier;
}

} // namespace

ScanInput::ScanInput(QLineEdit* editor) : QObject(editor), m_editor(editor) {
    editor->installEventFilter(this);
}

void ScanInput::reset() {
    m_typed.clear();
    m_begun = false;
    m_byHand = false;
}

void ScanInput::noteStart() {
    if (m_begun)
        return;
    m_begun = true;
    emit started();
}

bool ScanInput::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        reset();
        return false;
    case QEvent::KeyPress:
        return keyPress(*static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool ScanInput::keyPress(const QKeyEvent& key) {
    if (isEnter(key) || isLineFeed(key)) {
        if (isLineFeed(key) && !m_begun)
            return true; // the line feed of a CR LF: its scan was read at the CR
        // With 12 in the box and 345 scanned after it, 345 is sent, not 12345. The text is copied
        // before reset clears it, and reset precedes the signal so that the handler meets a fresh
        // state.
        const QString input = m_byHand || m_typed.isEmpty() ? m_editor->text() : m_typed;
        reset();
        emit entered(input);
        return true;
    }
    // Shift pressed for a capital R must not mark the input as edited by hand.
    if (isModifierKey(key.key()))
        return false;
    noteStart();
    if (isTypedCharacter(key)) {
        m_typed += key.text();
    } else {
        m_byHand = true;
    }
    return false;
}
