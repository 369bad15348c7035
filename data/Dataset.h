#pragma once
#include "data/Field.h"
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Database;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// A result set held in memory in a compact form, with a current row. Opens on
// its first row. A live dataset over one table can edit, insert and delete
// rows; it addresses them by SQLite's rowid, and a row posted or inserted stays
// where it stands in the result until the next open or refresh. Moving to
// another row while editing posts the edit first.
//
// Events: onNewRecord and afterInsert run on insert/append (to preset fields),
// beforePost runs inside the write transaction that stores the row, just
// before it is stored, so what it checks (a number still free) stays true
// until the row is stored, also with another program on the same folder;
// beforeDelete runs before a delete (throw SilentAbort to refuse it silently).
// Exceptions thrown by handlers propagate to the caller.
//
// Signals: dataChange(field) whenever the current row changes (opened,
// closed, moved, refreshed, cancelled, posted: field is nullptr) or a field
// value changes (field set); stateChange() when the state changes.
class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    struct Result; // the rows held in memory, known to the data layer only

    void setDatabaseName(const QString& nameOrAlias); // "WERT", "DAT" or "" (default)
    QString databaseName() const;
    Database* database() const; // resolved from the name; DatabaseError when none

    void open();
    void close();
    void setActive(bool active);
    bool active() const { return m_state != DatasetState::Inactive; }
    DatasetState state() const { return m_state; }

    // Cursor. eof() is true after next() from the last row, after last() and
    // on an empty result; bof() after prior() from the first row, after
    // first() and open(), and on an empty result. Moves that change the row
    // emit dataChange(nullptr).
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const; // index of the current row from 0; -1 when empty or closed
    void setRecNo(int row);

    int fieldCount() const;
    Field& field(int index);
    Field& fieldByName(const QString& name);   // any case; DatabaseError "Field 'X' not found"
    Field* findField(const QString& name);     // nullptr when absent
    int fieldIndex(const QString& name) const; // -1 when absent

    // Values of any row without moving the cursor (for grids); the edit
    // buffer stands in for the current row while editing.
    QVariant valueAt(int row, int column) const;
    QString displayTextAt(int row, int column) const;

    // Editing; DatabaseError "Cannot modify a read-only dataset" when not live.
    bool canModify() const;
    void edit();
    void insert(); // a blank row before the current one
    void append(); // a blank row after the last one
    void post();
    void cancel();
    void deleteRecord();
    void refresh(); // re-run, keeping the current row where it can

    // While a routine walks through the dataset, controls and detail queries
    // need not follow every row: between disableControls() and as many
    // enableControls() no signal is emitted; the last enableControls() emits
    // dataChange(nullptr) (and stateChange() if the state changed) once, if
    // anything happened meanwhile.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    std::function<void(Dataset&)> onNewRecord;
    std::function<void(Dataset&)> afterInsert;
    std::function<void(Dataset&)> beforePost;
    std::function<void(Dataset&)> beforeDelete;

    // Used by Field.
    QVariant currentValue(int column) const;
    void setCurrentValue(int column, const QVariant& value);

signals:
    void dataChange(const Field* field);
    void stateChange();

protected:
    // Subclasses produce the rows: run the selection and fill the result.
    virtual void openResult() = 0;
    virtual bool liveTarget() const = 0; // true when rows may be edited
    Result& result();
    const Result& result() const;
    void setState(DatasetState state);
    // Runs the selection again on an open dataset; keepPosition stays on the
    // same row (by rowid where the result has them), else goes to the first.
    void rerun(bool keepPosition);

private:
    void notifyData(const Field* field);
    void checkActive() const;
    void checkCanModify() const;
    void checkBrowseMode();
    void beginInsert(int position);
    void adoptResult();
    void moveTo(int row, bool bof, bool eof);
    bool editing() const;
    int storedRow(int row) const;
    std::vector<unsigned char> readRow(qint64 rowid);
    qint64 storeRow(std::optional<qint64> rowid, const std::vector<size_t>& columns);

    struct Impl;
    std::unique_ptr<Impl> d;
    DatasetState m_state = DatasetState::Inactive;
    friend class Field;
};
