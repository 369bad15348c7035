#pragma once
#include "toolkit/ScriptedDialogs.h"
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// A test with scripted dialogs installed; the real service comes back afterwards.
class ToolkitTest : public testing::Test {
protected:
    void SetUp() override { script = &installScriptedDialogs(); }
    void TearDown() override { setDialogs(nullptr); }
    ScriptedDialogs* script = nullptr;
};

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
