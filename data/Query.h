#pragma once
#include "data/DataSource.h"
#include "data/Dataset.h"
#include <QStringList>
#include <memory>

// A parameter of a query statement, ":name" in the text, set with an explicit type.
class Param {
public:
    explicit Param(const QString& name) : m_name(name) {}
    QString name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    QVariant value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }
    bool isSet() const {
        return m_set;
    } // by a setter or clear(); a statement refuses to run otherwise

    void setAsInteger(int value);
    void setAsSmallInt(int value);          // 16-bit: DatabaseError when out of range
    void setAsString(const QString& value); // empty text is NULL, as fields store it
    void setAsDate(const QDate& value);
    void setAsDateTime(const QDateTime& value);
    void setAsBoolean(bool value);
    void setValue(const QVariant& value, FieldType type);
    void clear();

private:
    QString m_name;
    FieldType m_type = FieldType::Unknown;
    QVariant m_value;
    bool m_set = false;
};

// A statement of the program's SQL over the database. Table references in
// the text may be plain names in any case, a quoted path of a .db file (either
// separator, any case, possibly followed directly by a keyword), or an unquoted
// relative path such as dat\dBOOK; the statement adapter maps them onto the
// attached tables. Setting the text closes an open query and parses its
// parameters anew (values are cleared).
//
// open() runs a selection; execSQL() runs insert, update or delete.
// prepare()/unprepare() bracket a statement executed once per row: outside a
// Transaction scope its executions run in transactions of the database's
// own, so every row executed before an error stays stored (Database.h tells
// when they are committed). A batch cannot outlive the event handler that
// began it: BatchGuard ends it there. Every parameter the statement names
// must have been set (or cleared) since the text was set:
// "No value for parameter 'X'" otherwise.
//
// A live query (setRequestLive(true), counting at the next open) over a single
// table can be edited through the Dataset interface.
//
// A detail query (setDataSource(master)) takes each parameter that has a
// field of the same name (any case) in the master's current row from that row,
// and is run again while open whenever the master's current row changes.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    void setSql(const QString& text); // whole text; lines joined with "\n"
    void setSql(const QStringList& lines);
    void addSql(const QString& line); // appends one line
    void clearSql();
    QString sql() const;

    int paramCount() const;
    Param& param(int index);                 // DatabaseError when out of range
    Param& paramByName(const QString& name); // any case; DatabaseError "Parameter 'X' not found"

    void setRequestLive(bool live);
    bool requestLive() const;

    void execSQL();
    void prepare();
    void unprepare();
    bool prepared() const;

    void setDataSource(DataSource* master);
    DataSource* dataSource() const;

protected:
    void openResult() override;
    bool liveTarget() const override;

private:
    void takeMasterValues();

    struct Impl;
    std::unique_ptr<Impl> q;
};

// Ends, when it goes or at end(), every batch (prepare() without its
// unprepare()) begun while it lived, so that no transaction of a batch stays
// open past the event handler that began it. The toolkit's handler wiring
// holds one around every handler.
class BatchGuard {
public:
    BatchGuard();
    ~BatchGuard();
    BatchGuard(const BatchGuard&) = delete;
    BatchGuard& operator=(const BatchGuard&) = delete;
    void end(); // throws DatabaseError when a batch's final commit fails

private:
    quint64 m_mark;
};

// A whole table, by name in the database ("DKPRZB" or "DKPRZB.db") or by the
// full path of a foreign table: one in our own format (.db), a Paradox table
// (.db) or a dBase table (.dbf), the last two read whole and read-only
// (data/foreign/ForeignTable.h). With filtered on, only rows matching the
// filter (an SQL condition such as "TYP=1") are shown; changing the filter of
// an open table re-reads it. A table of our own format is always live.
class Table : public Dataset {
    Q_OBJECT
public:
    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setTableName(const QString& name);
    QString tableName() const;
    void setFilter(const QString& filter);
    QString filter() const;
    void setFiltered(bool filtered);
    bool filtered() const;

    // Texts of a Paradox or dBase table: read in this code page ("cp866",
    // ...), or with "" in the one the file names or the one detected. Setting
    // it closes the table. codePage() is the one the open table was read in,
    // fileCodePage() the one its file names ("" when none or not such a table).
    void setCodePage(const QString& codePage);
    QString codePage() const;
    QString fileCodePage() const;

protected:
    void openResult() override;
    bool liveTarget() const override;

private:
    void openOnServer(Database& db, bool path);

    struct Impl;
    std::unique_ptr<Impl> t;
};
