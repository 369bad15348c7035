#pragma once
#include "import/Catalogues.h"
#include "support/Fixture.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

// The window "Поиск в каталогах" over a fresh library, its questions answered
// by the scripted dialogs; shown with the servers a test gives it.
class CataloguesFixture : public testing::Test {
protected:
    void SetUp() override {
        script = &installScriptedDialogs();
        window = std::make_unique<Catalogues>();
    }
    void TearDown() override {
        window.reset();
        setDialogs(nullptr);
    }
    void useServers(const QList<CatalogueServer>& servers) {
        CatalogueServers::save(CatalogueServers::fileIn(library.folder()), servers);
        dialogs().showModal(*window);
    }
    // The kind of search and its text, as the user chooses them before "Найти".
    void enter(int kind, const QString& text) {
        window->SearchKind->setCurrentIndex(kind);
        window->SearchText->setText(text);
    }
    QString state(int server) const {
        const QTableWidgetItem* item = window->ServerList->item(server, 4);
        return item ? item->text() : QString();
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<Catalogues> window;
};
