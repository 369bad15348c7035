/*
 * Keeps a query result in memory as a table with a current row, and writes edits of that row back
 * to the database. Opening calls openResult to fill the Result, and adoptResult matches the fields
 * to its columns. Moves go through moveTo, and a move away from a row being edited first stores or
 * drops the edit. Edits collect in a buffer that post writes inside a Transaction through
 * storeRow; readRow then refreshes the row in memory. Listeners learn of changes by stateChange
 * and dataChange, which are held back while controls are disabled.
 */
#include "data/Dataset.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/ServerRows.h"
#include "data/Sqlite.h"
#include "data/Transaction.h"
#include <algorithm>
#include <optional>

// While editing, buffer and changed hold one entry per result column; otherwise both are empty.
// The pending insert is not in result, so storedCount leaves it out and recordCount adds it.
struct Dataset::Impl {
    QString databaseName;
    Result result;
    std::vector<std::unique_ptr<Field>> fields;
    int row = -1; // current row, the pending insert included
    bool bof = true;
    bool eof = true;
    // Edit buffer of the current row while editing or inserting.
    std::vector<QVariant> buffer;
    // Per column: in Edit state post writes just the columns flagged here.
    std::vector<bool> changed;
    // Decides whether leaving the row posts the edit or cancels it, see checkBrowseMode.
    bool modified = false;
    // Row position of the pending insert, equal to row while inserting; -1 in every other state.
    int insertAt = -1;
    bool presetting = false; // inside onNewRecord: presets do not count as changes
    int controlsDisabled = 0;
    bool dataChanged = false; // while controls are disabled
    DatasetState stateAtDisable = DatasetState::Inactive;

    int storedCount() const { return int(result.rows.size()); }
    void clearBuffer() {
        buffer.clear();
        changed.clear();
        modified = false;
        insertAt = -1;
    }
};

Dataset::Dataset(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

Dataset::~Dataset() = default;

void Dataset::setDatabaseName(const QString& nameOrAlias) {
    d->databaseName = nameOrAlias;
}

QString Dataset::databaseName() const {
    return d->databaseName;
}

// Looked up by name on each call, so no Database pointer is held between calls.
Database* Dataset::database() const {
    Database* database = Database::find(d->databaseName);
    if (!database)
        throw DatabaseError(d->databaseName.isEmpty() ? QString("No database available")
                                                      : "Unknown database: " + d->databaseName);
    return database;
}

Dataset::Result& Dataset::result() {
    return d->result;
}

const Dataset::Result& Dataset::result() const {
    return d->result;
}

void Dataset::setState(DatasetState state) {
    if (m_state == state)
        return;
    m_state = state;
    if (d->controlsDisabled == 0)
        emit stateChange();
}

void Dataset::notifyData(const Field* field) {
    if (d->controlsDisabled > 0)
        d->dataChanged = true;
    else
        emit dataChange(field);
}

// Calls nest. The outermost one alone records the state and clears the flag that enableControls
// compares against.
void Dataset::disableControls() {
    if (d->controlsDisabled++ == 0) {
        d->dataChanged = false;
        d->stateAtDisable = m_state;
    }
}

// A call without a matching disableControls does nothing. The signals wait for the outermost call
// and then go out at most once each, however many changes were made in between.
void Dataset::enableControls() {
    if (d->controlsDisabled == 0 || --d->controlsDisabled > 0)
        return;
    // Only the end points count: Browse to Edit and back to Browse inside the block emits no
    // stateChange, though dataChange still follows if any data notification was held back.
    if (m_state != d->stateAtDisable)
        emit stateChange();
    if (d->dataChanged || m_state != d->stateAtDisable)
        emit dataChange(nullptr);
}

bool Dataset::controlsDisabled() const {
    return d->controlsDisabled > 0;
}

bool Dataset::editing() const {
    return m_state == DatasetState::Edit || m_state == DatasetState::Insert;
}

void Dataset::checkActive() const {
    if (!active())
        throw DatabaseError("Cannot perform this operation on a closed dataset");
}

void Dataset::checkCanModify() const {
    if (!canModify())
        throw DatabaseError("Cannot modify a read-only dataset");
}

// Leaving a row being edited stores it; a new row nobody changed is dropped.
void Dataset::checkBrowseMode() {
    // When post throws, the exception reaches the caller before it has moved, so the dataset stays
    // on the row being edited.
    if (!editing())
        return;
    if (d->modified)
        post();
    else
        cancel();
}

// Keeps the fields when the columns are the same as before, so that
// references to them stay good across re-runs.
void Dataset::adoptResult() {
    // Names are compared with regard to case, and order counts too, since each field is tied to
    // its column index. Any difference replaces all the fields, and references to the old ones
    // dangle.
    const auto& columns = d->result.columns;
    bool same = d->fields.size() == columns.size();
    for (size_t c = 0; same && c < columns.size(); ++c)
        same = d->fields[c]->fieldName() == columns[c].name &&
               d->fields[c]->dataType() == columns[c].type;
    if (same)
        return;
    d->fields.clear();
    for (size_t c = 0; c < columns.size(); ++c)
        d->fields.push_back(
            std::make_unique<Field>(this, int(c), columns[c].name, columns[c].type));
}

void Dataset::open() {
    if (active())
        return;
    // On failure the result is emptied and the state stays Inactive, so a later open can simply
    // try again.
    d->result.clear();
    try {
        openResult();
    } catch (...) {
        d->result.clear();
        throw;
    }
    adoptResult();
    const bool empty = d->storedCount() == 0;
    d->row = empty ? -1 : 0;
    d->bof = true;
    d->eof = empty;
    setState(DatasetState::Browse);
    notifyData(nullptr);
}

// Drops a pending edit without posting it. The Field objects stay, so adoptResult can keep them if
// the dataset opens again with the same columns.
void Dataset::close() {
    if (!active())
        return;
    d->clearBuffer();
    d->result.clear();
    d->row = -1;
    d->bof = d->eof = true;
    setState(DatasetState::Inactive);
    notifyData(nullptr);
}

void Dataset::setActive(bool active) {
    if (active)
        open();
    else
        close();
}

// Runs the query again without passing through Inactive. With keepPosition it looks for the same
// rowid, so the current row is followed even when the order changed. If that rowid is gone, or the
// result has none, the old row number is kept within the new count: row 4 of a result now holding
// 4 rows becomes row 3.
void Dataset::rerun(bool keepPosition) {
    checkActive();
    checkBrowseMode();
    const int oldRow = d->row;
    const bool byRowid = keepPosition && d->result.editable() && oldRow >= 0;
    const qint64 rowid = byRowid ? d->result.rowids[size_t(oldRow)] : 0;
    // The old rows are set aside until openResult succeeds; on failure they return, and row,
    // fields and state still fit them.
    Result previous = std::move(d->result);
    d->result = Result();
    try {
        openResult();
    } catch (...) {
        d->result = std::move(previous);
        throw;
    }
    adoptResult();
    const int count = d->storedCount();
    int row = keepPosition ? qMin(oldRow, count - 1) : 0;
    if (byRowid) {
        const auto& rowids = d->result.rowids;
        const auto found = std::find(rowids.begin(), rowids.end(), rowid);
        if (found != rowids.end())
            row = int(found - rowids.begin());
    }
    d->row = count == 0 ? -1 : qMax(row, 0);
    d->bof = count == 0 || !keepPosition;
    d->eof = count == 0;
    notifyData(nullptr);
}

// The flags are set before the signal, so a listener sees the final position. A move to the same
// row changes only the flags.
void Dataset::moveTo(int row, bool bof, bool eof) {
    const bool moved = row != d->row;
    d->row = row;
    d->bof = bof;
    d->eof = eof;
    if (moved)
        notifyData(nullptr);
}

void Dataset::first() {
    checkActive();
    checkBrowseMode();
    const bool empty = isEmpty();
    moveTo(empty ? -1 : 0, true, empty);
}

// On the last row the position stays and only eof becomes true, so a loop that runs until eof
// visits the last row once. The row is read after checkBrowseMode, which may have changed it by
// cancelling an insert.
void Dataset::next() {
    checkActive();
    checkBrowseMode();
    if (d->row + 1 < recordCount())
        moveTo(d->row + 1, false, false);
    else
        d->eof = true;
}

void Dataset::prior() {
    checkActive();
    checkBrowseMode();
    if (d->row > 0)
        moveTo(d->row - 1, false, false);
    else
        d->bof = true;
}

// For an empty result recordCount() - 1 gives -1, the value that means no current row.
void Dataset::last() {
    checkActive();
    checkBrowseMode();
    const bool empty = isEmpty();
    moveTo(recordCount() - 1, empty, true);
}

bool Dataset::eof() const {
    return d->eof;
}

bool Dataset::bof() const {
    return d->bof;
}

bool Dataset::isEmpty() const {
    return recordCount() == 0;
}

int Dataset::recordCount() const {
    if (!active())
        return 0;
    return d->storedCount() + (m_state == DatasetState::Insert ? 1 : 0);
}

int Dataset::recNo() const {
    return active() ? d->row : -1;
}

void Dataset::setRecNo(int row) {
    checkActive();
    if (row == d->row)
        return;
    // Must come before the range check: dropping an unchanged insert lowers recordCount by one. A
    // row out of range is then ignored, but the pending edit has already been posted or cancelled.
    checkBrowseMode();
    if (row < 0 || row >= recordCount())
        return;
    moveTo(row, false, false);
}

int Dataset::fieldCount() const {
    return active() ? int(d->fields.size()) : 0;
}

Field& Dataset::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(QString("Field index out of range: %1").arg(index));
    return *d->fields[size_t(index)];
}

Field& Dataset::fieldByName(const QString& name) {
    Field* found = findField(name);
    if (!found)
        throw DatabaseError("Field '" + name + "' not found");
    return *found;
}

Field* Dataset::findField(const QString& name) {
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : d->fields[size_t(index)].get();
}

// An exact match wins over one that differs in case, so columns "a" and "A" can both be reached.
// Returns -1 while closed.
int Dataset::fieldIndex(const QString& name) const {
    if (!active())
        return -1;
    for (size_t c = 0; c < d->fields.size(); ++c)
        if (d->fields[c]->fieldName() == name)
            return int(c);
    for (size_t c = 0; c < d->fields.size(); ++c)
        if (d->fields[c]->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

// Maps a visible row to its index in result. With an insert pending at 2, visible rows 0 and 1 map
// to themselves and 3 maps to 2. Row 2 itself has no stored counterpart, so callers must serve it
// from the buffer first.
int Dataset::storedRow(int row) const {
    return m_state == DatasetState::Insert && row > d->insertAt ? row - 1 : row;
}

// Positions outside the result give an invalid QVariant rather than an error. The row being edited
// is read from the buffer, so unsaved values show.
QVariant Dataset::valueAt(int row, int column) const {
    if (!active() || column < 0 || column >= int(d->result.columns.size()) || row < 0 ||
        row >= recordCount())
        return {};
    if (editing() && row == d->row)
        return d->buffer[size_t(column)];
    const Cell cell = cellAt(d->result.rows.row(size_t(storedRow(row))), column);
    return cellValue(cell, d->result.columns[size_t(column)].type);
}

// Formats a stored cell directly, without going through a QVariant. The row being edited and
// positions outside the result take the valueAt path instead.
QString Dataset::displayTextAt(int row, int column) const {
    const bool stored = active() && column >= 0 && column < int(d->result.columns.size()) &&
                        row >= 0 && row < recordCount() && !(editing() && row == d->row);
    if (!stored)
        return displayValue(valueAt(row, column));
    const Cell cell = cellAt(d->result.rows.row(size_t(storedRow(row))), column);
    const ResultColumn& shape = d->result.columns[size_t(column)];
    // Cells of another kind in a yes/no column, such as a null, fall through to the ordinary text.
    if (shape.yesNo && cell.kind == Cell::Integer)
        return cell.integer != 0 ? QStringLiteral("Да") : QStringLiteral("Нет");
    return cellText(cell, shape.type);
}

QVariant Dataset::currentValue(int column) const {
    return valueAt(d->row, column);
}

// The column must be a valid index. A column counts as changed even when the new value equals the
// old one, and post will then write it.
void Dataset::setCurrentValue(int column, const QVariant& value) {
    checkActive();
    if (!editing())
        throw DatabaseError("Dataset not in edit or insert mode");
    d->buffer[size_t(column)] = value;
    d->changed[size_t(column)] = true;
    // Values preset by onNewRecord do not make the row modified, so a new row holding nothing else
    // is dropped when the user leaves it.
    if (!d->presetting)
        d->modified = true;
    notifyData(d->fields[size_t(column)].get());
}

bool Dataset::canModify() const {
    return active() && liveTarget();
}

void Dataset::edit() {
    checkActive();
    if (editing())
        return;
    checkCanModify();
    if (isEmpty()) {
        insert();
        return;
    }
    const size_t columns = d->result.columns.size();
    d->buffer.resize(columns);
    // Must run before setState(Edit): from then on valueAt reads the current row from this very
    // buffer instead of the stored row.
    for (size_t c = 0; c < columns; ++c)
        d->buffer[c] = valueAt(d->row, int(c));
    d->changed.assign(columns, false);
    d->modified = false;
    setState(DatasetState::Edit);
}

void Dataset::insert() {
    checkActive();
    checkBrowseMode();
    checkCanModify();
    // The new row takes the current row's place and pushes that row down by one.
    beginInsert(isEmpty() ? 0 : d->row);
}

void Dataset::append() {
    checkActive();
    checkBrowseMode();
    checkCanModify();
    beginInsert(d->storedCount());
}

// The Insert state is set before onNewRecord runs, because setCurrentValue refuses values outside
// editing. If the handler throws, the new row is cancelled and the error passed on. Values set in
// afterInsert do count as changes, since presetting has ended by then.
void Dataset::beginInsert(int position) {
    const size_t columns = d->result.columns.size();
    d->buffer.assign(columns, QVariant());
    d->changed.assign(columns, false);
    d->insertAt = position;
    d->row = position;
    d->bof = d->eof = false;
    setState(DatasetState::Insert);
    d->presetting = true;
    try {
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        d->presetting = false;
        cancel();
        throw;
    }
    d->presetting = false;
    d->modified = false;
    notifyData(nullptr);
    if (afterInsert)
        afterInsert(*this);
}

// Reads a stored row back, so that values the table gave (a key) or
// converted show as stored.
std::vector<unsigned char> Dataset::readRow(qint64 rowid) {
    if (database()->onServer())
        return ServerRows::readRow(*database(), d->result, rowid);
    // Selected in result column order, so the encoded row fits in among the others. The origin
    // names are used, not the names the result shows.
    QStringList columns;
    for (const ResultColumn& column : d->result.columns)
        columns << quoteIdentifier(column.origin);
    Statement select(
        database()->handle(),
        ("SELECT " + columns.join(", ") + " FROM " + d->result.table + " WHERE rowid=?").toUtf8());
    select.bindInt(1, rowid);
    if (!select.step())
        throw DatabaseError("Record not found");
    std::vector<unsigned char> encoded;
    encodeRow(select.get(), 0, encoded);
    return encoded;
}

// Stores the buffer's values of the columns given in the row, or in a new
// row (no rowid), whose rowid it returns.
qint64 Dataset::storeRow(std::optional<qint64> rowid, const std::vector<size_t>& columns) {
    const Result& result = d->result;
    std::vector<QVariant> values;
    for (const size_t c : columns)
        values.push_back(d->buffer[c]);
    if (database()->onServer()) {
        if (!rowid)
            return ServerRows::insertRow(*database(), result, columns, values);
        ServerRows::updateRow(*database(), result, *rowid, columns, values);
        return *rowid;
    }
    sqlite3* db = database()->handle();
    QStringList names;
    for (const size_t c : columns)
        names << quoteIdentifier(result.columns[c].origin);
    // For columns A and B: UPDATE ... SET "A"=?, "B"=? WHERE rowid=?, or INSERT ... ("A", "B")
    // VALUES (?, ?). An insert without columns needs DEFAULT VALUES, as an empty list is no valid
    // SQL. An update needs at least one column, which post makes sure of.
    const QString sql =
        rowid ? "UPDATE " + result.table + " SET " + names.join("=?, ") + "=? WHERE rowid=?"
        : columns.empty() ? "INSERT INTO " + result.table + " DEFAULT VALUES"
                          : "INSERT INTO " + result.table + " (" + names.join(", ") + ") VALUES (" +
                                QString("?, ").repeated(int(columns.size()) - 1) + "?)";
    Statement statement(db, sql.toUtf8());
    for (size_t k = 0; k < values.size(); ++k)
        bindValue(statement.get(), int(k + 1), values[k]);
    // The rowid follows the values: with two columns it is parameter 3.
    if (rowid)
        statement.bindInt(int(values.size() + 1), *rowid);
    statement.step();
    return rowid ? *rowid : sqlite3_last_insert_rowid(db);
}

void Dataset::post() {
    checkActive();
    if (!editing())
        return;
    // Opened before beforePost, so the handler's checks and writes belong to the same transaction
    // as the row. If the handler, storeRow or readRow throws, the buffer and the editing state
    // remain.
    Transaction scope(database());
    if (beforePost)
        beforePost(*this);
    Result& result = d->result;
    std::vector<size_t> bound;
    // Collected after beforePost, so values the handler sets are included. An edit writes the
    // changed columns, nulls too; an insert leaves null columns out, so the table's defaults apply
    // to them.
    for (size_t c = 0; c < result.columns.size(); ++c) {
        const bool wanted =
            m_state == DatasetState::Edit ? bool(d->changed[c]) : !d->buffer[c].isNull();
        if (wanted)
            bound.push_back(c);
    }
    if (m_state == DatasetState::Edit) {
        const size_t stored = size_t(d->row);
        // An edit that changed nothing sends no statement, but still ends in Browse.
        if (!bound.empty()) {
            storeRow(result.rowids[stored], bound);
            result.rows.replace(stored, readRow(result.rowids[stored]));
        }
    } else {
        const qint64 rowid = storeRow(std::nullopt, bound);
        const size_t at = size_t(d->insertAt);
        result.rows.insert(at, readRow(rowid));
        // rows and rowids run in parallel and must be changed together. The current row needs no
        // adjusting, since the new row is stored exactly where it was shown.
        result.rowids.insert(result.rowids.begin() + qsizetype(at), rowid);
    }
    scope.commit();
    d->clearBuffer();
    setState(DatasetState::Browse);
    notifyData(nullptr);
}

void Dataset::cancel() {
    checkActive();
    if (!editing())
        return;
    if (m_state == DatasetState::Insert) {
        const int count = d->storedCount();
        // The row pushed down by the insert becomes current again. After an append to 5 rows,
        // insertAt is 5 and the last row, 4, is taken.
        d->row = count == 0 ? -1 : qMin(d->insertAt, count - 1);
        d->bof = d->eof = count == 0;
    }
    d->clearBuffer();
    setState(DatasetState::Browse);
    notifyData(nullptr);
}

void Dataset::deleteRecord() {
    checkActive();
    // A pending insert is not in the table yet, so deleting it just cancels it, without calling
    // beforeDelete.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw DatabaseError("Cannot perform this operation on an empty dataset");
    checkCanModify();
    // Runs before anything is changed, so an exception from the handler, such as SilentAbort,
    // leaves the record in place.
    if (beforeDelete)
        beforeDelete(*this);
    Result& result = d->result;
    const size_t stored = size_t(d->row);
    if (database()->onServer()) {
        ServerRows::deleteRow(*database(), result, result.rowids[stored]);
    } else {
        Statement remove(database()->handle(),
                         ("DELETE FROM " + result.table + " WHERE rowid=?").toUtf8());
        remove.bindInt(1, result.rowids[stored]);
        remove.step();
    }
    // The row leaves memory only after the database has deleted it. From here until d->row is
    // corrected it may point past the end.
    result.rows.erase(stored);
    result.rowids.erase(result.rowids.begin() + qsizetype(stored));
    d->clearBuffer();
    const int count = d->storedCount();
    // The following row moves up into the same position. Deleting row 4 of 5 leaves 4 rows, so row
    // 3 becomes current.
    d->row = count == 0 ? -1 : qMin(d->row, count - 1);
    d->bof = d->eof = count == 0;
    setState(DatasetState::Browse);
    notifyData(nullptr);
}

void Dataset::refresh() {
    rerun(true);
}
