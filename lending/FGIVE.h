#pragma once
#include "toolkit/Form.h"

// The issue and return desk.
class TGIVE : public Form {
    Q_OBJECT
public:
    explicit TGIVE(QWidget* parent = nullptr);
    ~TGIVE() override;
};

extern TGIVE* GIVE;
