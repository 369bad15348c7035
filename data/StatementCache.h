#pragma once
#include "data/FieldType.h"
#include "data/Sqlite.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <unordered_map>

// The connection's prepared statements by the program's statement text. The
// windows give the same few texts again and again (a look-up, its loan list,
// a detail query following its master), so each is adapted and prepared once
// and afterwards only reset and bound anew. Statements naming a foreign table
// are not kept: the table is detached when its dataset closes. The least
// recently used statement goes when the cache is full.
class StatementCache {
public:
    struct Entry {
        Statement statement;
        bool withRowid = false; // a live selection's rowid in front
        quint64 lastUse = 0;
        // On a server: the statement's text as the server runs it, and the
        // one table of a live selection.
        QString serverSql;
        const TableDef* table = nullptr;
    };

    // The statement kept under key, or nullptr.
    Entry* find(const QString& key);
    Entry& insert(const QString& key, Entry entry);

    // Parameter names of a statement text (StatementAdapter::parameterNames), kept.
    QStringList parameterNames(const QString& text, const QString& dataDirectory);

    void clear();

private:
    static constexpr size_t Capacity = 64;
    std::unordered_map<QString, Entry> m_entries;
    quint64 m_clock = 0;
    QHash<QString, QStringList> m_names;
};
