#pragma once
#include "toolkit/Form.h"

class QComboBox;
class QPushButton;
class Query;
class RadioGroup;

// The print dialog: writes the list chosen by PrintKind (the books or the
// readers of the service list, or the loans standing in QLB) as fixed-width
// text into the file "text" of the current folder, then opens that file in
// the text viewer or prints it line by line on the chosen printer. Created
// once at start-up; a caller sets PrintKind and shows FPRN modally. The
// choices made stay from one showing to the next.
class TFPRN : public Form {
    Q_OBJECT
public:
    explicit TFPRN(QWidget* parent = nullptr);
    ~TFPRN() override;

    RadioGroup* rgOut;     // "файл" (0), "Принтер" (1)
    QComboBox* cbPrinters; // editable: a name may be typed, but only a picked entry counts
    RadioGroup* rgOrient;  // "книжная" (0), "альбомная" (1)
    QPushButton* Button1;  // "Печать"
    QPushButton* Button2;  // "Выход"

    void FormCreate();
    void rgOutClick();
    void Button1Click();
    void Button2Click();

    // The entry of cbPrinters the user picked from its list; -1 when none was
    // picked or a name was typed since.
    int pickedPrinter() const;

private:
    void buildControls();
    void trackPicking();
    void WritePrintList(const QString& fileName);
    void printFile(const QString& fileName);

    Query* Qpr;
    bool m_typed = false;
    bool m_editingFinished = false;
};

extern TFPRN* FPRN;
