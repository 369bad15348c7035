#pragma once
#include <QObject>
#include <QString>

class QLineEdit;

// A number box that a barcode scanner types into: the scanner sends the
// characters of the code and then Enter (or a line feed), whatever the box
// holds at that moment. What was typed since the box took the focus, was
// clicked or last took Enter is the scan; it counts in place of the box's
// text, so a scan appended to an old number is still read alone. Once an
// editing key (Backspace, the arrows, Ctrl+A ...) has been pressed the box is
// being edited by hand and its whole text counts. Enter is used up; a line
// feed alone after an Enter (a scanner ending with CR LF) is dropped.
//
// started() comes before the first key of a scan reaches the box, so the
// window can note what it showed; entered() with the text to read at Enter.
// Both are meant for onEvent, like every handler.
class ScanInput : public QObject {
    Q_OBJECT
public:
    explicit ScanInput(QLineEdit* editor);

signals:
    void started();
    void entered(const QString& input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reset();
    void noteStart();
    bool keyPress(const class QKeyEvent& key);

    QLineEdit* m_editor;
    QString m_typed;
    bool m_begun = false;
    bool m_byHand = false;
};
