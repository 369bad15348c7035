#pragma once
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A database of its own in a temporary start folder, named as the test
// gives it, and foreign table files opened through it.
class ForeignFilesFixture : public testing::Test {
protected:
    explicit ForeignFilesFixture(const QString& databaseName) : m_databaseName(databaseName) {}

    void openDatabase() {
        database.setDatabaseName(m_databaseName);
        database.setStartFolder(dir.path());
        database.open();
    }

    std::unique_ptr<Table> open(const QString& file, const QString& codePage = QString()) {
        auto table = std::make_unique<Table>();
        table->setDatabaseName(m_databaseName);
        table->setTableName(file);
        table->setCodePage(codePage);
        table->open();
        return table;
    }

    // The error of opening the file; "" when it opens.
    QString openError(const QString& file) {
        try {
            open(file);
        } catch (const DatabaseError& error) {
            return error.message();
        }
        return {};
    }

    static void patch(const QString& file, qint64 offset, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write(bytes);
    }

    QTemporaryDir dir;
    Database database;

private:
    QString m_databaseName;
};
