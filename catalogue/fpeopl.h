#pragma once
#include "toolkit/Form.h"

// The reader window.
class Tpeopl : public Form {
    Q_OBJECT
public:
    explicit Tpeopl(QWidget* parent = nullptr);
    ~Tpeopl() override;
};

extern Tpeopl* peopl;
