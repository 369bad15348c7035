#pragma once
#include "data/DAT.h"
#include "support/Fixture.h"
#include "text/ClassificationText.h"
#include "web/Catalogue.h"
#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// A library in a fresh start folder (on the local files or the test
// cluster), its tables made, and the web catalogue over it.
class WebFixture : public ::testing::Test {
protected:
    WebFixture() { DataM->Database1->open(); }

    WebCatalogue& catalogue() {
        if (!m_catalogue)
            m_catalogue = std::make_unique<WebCatalogue>(library.folder(), "Техбиблиотека", 300);
        return *m_catalogue;
    }

    // The answer to a GET of a path with its query, as a browser sends it.
    WebReply get(const QString& target) { return catalogue().answer(QUrl("http://host" + target)); }
    QString page(const QString& target) { return QString::fromUtf8(get(target).body); }

    void writeClassification(const QString& file, const Headings& headings) {
        QDir().mkpath(library.folder() + "/clas");
        ::writeClassification(library.folder() + "/clas/" + file, headings);
    }

    TestLibrary library;

private:
    std::unique_ptr<WebCatalogue> m_catalogue;
};
