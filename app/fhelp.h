#pragma once
#include "toolkit/Form.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The help window: the program's fixed instructions, read-only.
class TFormHelp : public Form {
    Q_OBJECT
public:
    explicit TFormHelp(QWidget* parent = nullptr);
    ~TFormHelp() override;

    QPlainTextEdit* Memo1;
    QWidget* Panel1;
    QPushButton* BitBtn1; // "Закрыть"

    void BitBtn1Click();

    static QString helpText();
};

extern TFormHelp* FormHelp;
