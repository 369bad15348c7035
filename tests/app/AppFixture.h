#pragma once
#include "app/Start.h"
#include "toolkit/ScriptedDialogs.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program as it stands after start-up, in a fresh start folder, with
// scripted dialogs. Tear-down destroys every window and the data module.
class AppTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        script = &installScriptedDialogs();
        createApplicationWindows();
    }
    void TearDown() override {
        destroyApplicationWindows();
        setDialogs(nullptr);
        QDir::setCurrent(previousFolder);
    }

    QTemporaryDir folder;
    QString previousFolder;
    ScriptedDialogs* script = nullptr;
};
