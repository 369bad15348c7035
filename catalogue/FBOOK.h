#pragma once
#include "toolkit/Form.h"

// The book window.
class TBOOK : public Form {
    Q_OBJECT
public:
    explicit TBOOK(QWidget* parent = nullptr);
    ~TBOOK() override;
};

extern TBOOK* BOOK;
