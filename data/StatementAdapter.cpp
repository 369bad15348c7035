#include "data/StatementAdapter.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include "data/Sqlite.h"
#include <QDir>
#include <utility>

// Takes over one acquireForeign that has already been made; the lease does not acquire anything
// itself.
ForeignLease::ForeignLease(Database* database, const QString& reference)
    : m_database(database), m_reference(reference) {}

ForeignLease::~ForeignLease() {
    if (m_database && !m_reference.isEmpty())
        m_database->releaseForeign(m_reference);
}

// The emptied reference marks the source as holding nothing, so its destructor does not release
// the file a second time.
ForeignLease::ForeignLease(ForeignLease&& other) noexcept
    : m_database(std::move(other.m_database)), m_reference(std::exchange(other.m_reference, {})) {}

ForeignLease& ForeignLease::operator=(ForeignLease&& other) noexcept {
    if (this != &other) {
        // The reference held so far is given back first; overwriting it would leave its file
        // acquired for good.
        if (m_database && !m_reference.isEmpty())
            m_database->releaseForeign(m_reference);
        m_database = std::move(other.m_database);
        m_reference = std::exchange(other.m_reference, {});
    }
    return *this;
}

namespace {

bool isSeparator(QChar c) {
    return c == '/' || c == '\\';
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Characters of a parameter name as SQLite reads them: ASCII letters and
// digits, '_', '$' and every character beyond ASCII (SQLite takes each byte
// from 0x80 on as a character of a name).
bool isParamChar(QChar c) {
    return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == '_' || c == '$';
}

// Characters of an unquoted path: up to blanks, brackets, commas and quotes.
bool isPathChar(QChar c) {
    return !c.isSpace() && c != '(' && c != ')' && c != ',' && c != ';' && c != '\'' && c != '"';
}

QString normalized(QString path) {
    path.replace('\\', '/');
    return path;
}

bool endsWithDb(const QString& path) {
    return path.endsWith(".db", Qt::CaseInsensitive);
}

// Words after which a table is named.
bool introducesTable(const QString& word) {
    return word == "FROM" || word == "JOIN" || word == "INTO" || word == "UPDATE" ||
           word == "TABLE";
}

// Words that end a FROM list.
bool endsFromList(const QString& word) {
    // After one of these a comma separates expressions, not tables: in "FROM A, B ORDER BY X, Y"
    // the Y is not taken for a table.
    static const QStringList words{"WHERE",  "GROUP", "ORDER", "HAVING",    "LIMIT", "UNION",
                                   "EXCEPT", "ON",    "USING", "INTERSECT", "WINDOW"};
    return words.contains(word);
}

// Words at the top level that make a selection's rows other than its table's rows.
bool breaksSingleTable(const QString& word) {
    // Such rows cannot be traced to one stored row each, so no row number could stand in front of
    // them.
    static const QStringList words{"GROUP", "UNION",  "INTERSECT", "EXCEPT",
                                   "JOIN",  "HAVING", "WINDOW",    "VALUES"};
    return words.contains(word);
}

// How a statement's tables are named: SQLite's attached files, or on a
// server its views (what the statements see) or, for a live selection, its
// tables with their row numbers.
enum class Target { Local, ServerViews, ServerRows };

class Scanner {
public:
    Scanner(const QString& text, const QString& dataDirectory, Database* database,
            Target target = Target::Local)
        : m_text(text.left(text.indexOf(QChar(0)))), m_dataDirectory(normalized(dataDirectory)),
          m_database(database), m_target(target) {}

    void run();

    QString out;
    QStringList params;
    std::vector<ForeignLease> leases;
    // An aggregate, DISTINCT, a join or a sub-selection in the FROM list clears m_simple, so one
    // counted table alone is not enough.
    bool singleTable() const { return m_firstWord == "SELECT" && m_simple && m_topTables == 1; }
    // Offset in out, not in the source text, just behind the leading SELECT; -1 for other
    // statements.
    qsizetype selectEnd = -1;
    const TableDef* topTable = nullptr; // the first table of the top-level FROM list

private:
    bool onServer() const { return m_target != Target::Local; }
    QString serverReference(const TableDef& table) const;
    void parameter(const QString& name);
    qsizetype parameterEnd(qsizetype colon) const;
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text[i] : QChar(); }
    void significant(); // a token other than a word or a table
    void word(qsizetype begin, qsizetype end);
    void table(const QString& reference);
    void countTable(const TableDef* def = nullptr);
    void tablePath(const QString& path);
    qsizetype dataPathEnd(qsizetype quote) const;
    qsizetype literalEnd(qsizetype quote, QChar close) const;
    void openBracket();
    void closeBracket();

    const QString m_text; // up to a NUL, where SQLite ends the statement
    QString m_dataDirectory;
    // Null when only the parameter names are wanted; then no path is resolved and no file
    // acquired.
    Database* m_database;
    Target m_target;

    bool m_expectTable = false;
    // Tells whether a comma at this depth introduces another table. The bottom entry stays for the
    // whole run.
    std::vector<bool> m_fromList{false}; // per bracket depth
    QString m_firstWord;
    QString m_lastWord; // the word just before, while nothing else came
    bool m_afterSelect = false;
    bool m_simple = true;
    // Tables of the outermost FROM list; those inside brackets are not counted.
    int m_topTables = 0;
    qsizetype m_i = 0;

    int depth() const { return int(m_fromList.size()) - 1; }
};

void Scanner::significant() {
    m_expectTable = false;
    m_afterSelect = false;
    m_lastWord.clear();
}

// Aggregates make one row of many.
bool isAggregate(const QString& word) {
    static const QStringList words{"COUNT", "MAX",          "MIN",        "SUM",
                                   "AVG",   "GROUP_CONCAT", "STRING_AGG", "TOTAL"};
    return words.contains(word);
}

// Both tests come before significant(), which clears the state they read. Only the outermost level
// matters: COUNT(*) there makes one row of many, while inside a sub-selection it leaves the outer
// rows as they are.
void Scanner::openBracket() {
    if (m_expectTable && depth() == 0)
        m_simple = false; // a sub-selection in the FROM list
    if (depth() == 0 && isAggregate(m_lastWord))
        m_simple = false;
    significant();
    m_fromList.push_back(false);
}

void Scanner::closeBracket() {
    significant();
    // A surplus closing bracket must not empty the list, as back() and m_fromList[0] are read
    // without a test.
    if (m_fromList.size() > 1)
        m_fromList.pop_back();
}

QString Scanner::serverReference(const TableDef& table) const {
    return (m_target == Target::ServerRows ? "orna." : "library.") +
           Server::serverTable(table.name);
}

bool isSqliteSpace(QChar c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The end of the parameter at the colon as SQLite's tokenizer reads it: name
// characters and "::" pairs, and after a name character a "(...)" part up to
// its ")" with no blank in it; -1 where SQLite reads no parameter.
qsizetype Scanner::parameterEnd(qsizetype colon) const {
    const qsizetype size = m_text.size();
    qsizetype i = colon + 1;
    int named = 0;
    while (i < size) {
        const QChar c = m_text[i];
        if (isParamChar(c)) {
            ++named;
            ++i;
        } else if (c == '(' && named > 0) {
            while (++i < size && !isSqliteSpace(m_text[i]) && m_text[i] != ')') {
            }
            return i < size && m_text[i] == ')' ? i + 1 : -1;
        } else if (c == ':' && at(i + 1) == ':') {
            i += 2;
        } else {
            break;
        }
    }
    return named > 0 ? i : -1;
}

// On a server ":name" becomes "$k", k the name's place among the parameters.
void Scanner::parameter(const QString& name) {
    // Names are compared without regard to case: ":a, :b, :A" gives "$1, $2, $1" and the
    // parameters a and b. The values must be passed in the order of params.
    qsizetype index = -1;
    for (qsizetype k = 0; k < params.size() && index < 0; ++k)
        if (params[k].compare(name, Qt::CaseInsensitive) == 0)
            index = k;
    if (index < 0) {
        index = params.size();
        params << name;
    }
    out += onServer() ? '$' + QString::number(index + 1) : ':' + name;
}

// A library table's plain name is replaced only where a table is expected, so a column of the same
// name stays as written. Words inside brackets are copied too but do not affect the verdict on a
// single table.
void Scanner::word(qsizetype begin, qsizetype end) {
    const QString written = m_text.mid(begin, end - begin);
    const QString upper = written.toUpper();
    if (m_expectTable && onServer() && m_database) {
        if (const TableDef* def = m_database->tableDef(written)) {
            out += serverReference(*def);
            countTable(def);
            return;
        }
    }
    out += written;
    if (depth() == 0) {
        if (m_firstWord.isEmpty()) {
            m_firstWord = upper;
            if (upper == "SELECT") {
                // Taken after the word is written: for "SELECT X" it is 6, between the word and
                // the blank.
                selectEnd = out.size();
                m_afterSelect = true;
                m_expectTable = false;
                return;
            }
        } else if (m_afterSelect && upper == "DISTINCT") {
            // Merges equal rows, which then have no single row number. It counts directly after
            // SELECT; COUNT(DISTINCT X) is ruled out by its aggregate instead.
            m_simple = false;
        }
        if (breaksSingleTable(upper))
            m_simple = false;
    }
    m_afterSelect = false;
    if (m_expectTable) {
        countTable(); // a plain name: SQLite resolves it among the attached tables
        return;
    }
    m_lastWord = upper;
    // Opens the list at this depth only, so a sub-selection's FROM does not change how commas
    // outside it are read.
    if (upper == "FROM")
        m_fromList.back() = true;
    else if (endsFromList(upper))
        m_fromList.back() = false;
    m_expectTable = introducesTable(upper);
}

void Scanner::table(const QString& reference) {
    // The blanks keep the reference apart from its neighbours, since a quoted path may touch the
    // next word.
    out += ' ' + reference + ' ';
    countTable();
}

void Scanner::countTable(const TableDef* def) {
    m_expectTable = false;
    m_afterSelect = false;
    // The FROM flag keeps the targets of UPDATE and INSERT INTO out of the count. In "FROM A, B"
    // it reaches 2 and topTable stays at A. A table with no definition at hand is counted but
    // leaves topTable null.
    if (depth() == 0 && m_fromList[0] && ++m_topTables == 1)
        topTable = def;
}

// SQLite can attach a foreign file next to the library, so locally any path will do. A server
// statement can reach the server's own tables alone, so a path outside the library throws.
void Scanner::tablePath(const QString& path) {
    if (!m_database) { // only the parameters are wanted
        table(QString());
        return;
    }
    if (!onServer()) {
        table(StatementAdapter::tableReference(path, *m_database, leases));
        return;
    }
    const QString file = m_database->resolvePath(path);
    const TableDef* def = m_database->ownTable(file);
    if (!def)
        throw DatabaseError("Таблица " + QDir::toNativeSeparators(file) +
                            " не из библиотеки: с таблицами на сервере её нельзя соединить в "
                            "одном запросе");
    out += ' ' + serverReference(*def) + ' ';
    countTable(def);
}

// End (the closing quote) of a quoted path that starts with the data
// directory, or -1 when the text at the quote is no such path.
qsizetype Scanner::dataPathEnd(qsizetype quote) const {
    const qsizetype start = quote + 1;
    const qsizetype prefix = m_dataDirectory.size();
    if (prefix == 0 || m_text.size() < start + prefix + 1)
        return -1;
    for (qsizetype k = 0; k < prefix; ++k) {
        const QChar a = m_text[start + k];
        const QChar b = m_dataDirectory[k];
        if (isSeparator(a) && isSeparator(b))
            continue;
        if (a.toCaseFolded() != b.toCaseFolded())
            return -1;
    }
    // Without this test C:/lib/dat would also match the start of C:/lib/data2.
    if (!isSeparator(m_text[start + prefix]))
        return -1;
    return m_text.indexOf('\'', start + prefix + 1);
}

// End (the closing character) of a literal or quoted identifier, doubled
// closing characters included; the text's end when unterminated.
qsizetype Scanner::literalEnd(qsizetype quote, QChar close) const {
    // In 'it''s' the doubled pair at 3 and 4 is stepped over and 6 is returned. A closing ] is not
    // doubled. Unterminated text gives its last position, so the caller's end + 1 ends the scan.
    qsizetype i = quote + 1;
    while (i < m_text.size()) {
        if (m_text[i] == close) {
            if (close != ']' && at(i + 1) == close) {
                i += 2;
                continue;
            }
            return i;
        }
        ++i;
    }
    return m_text.size() - 1;
}

void Scanner::run() {
    const qsizetype size = m_text.size();
    while (m_i < size) {
        const QChar c = m_text[m_i];
        if (c.isSpace()) {
            out += c;
            ++m_i;
        } else if (c == '-' && at(m_i + 1) == '-') {
            qsizetype end = m_text.indexOf('\n', m_i);
            end = end < 0 ? size : end;
            out += m_text.mid(m_i, end - m_i);
            m_i = end;
        } else if (c == '/' && at(m_i + 1) == '*') {
            qsizetype end = m_text.indexOf("*/", m_i + 2);
            end = end < 0 ? size : end + 2;
            out += m_text.mid(m_i, end - m_i);
            m_i = end;
        } else if (c == '\'') {
            qsizetype end = m_expectTable ? dataPathEnd(m_i) : -1;
            QString content;
            if (end >= 0) {
                content = m_text.mid(m_i + 1, end - m_i - 1); // quotes of the folder as they are
            } else {
                end = literalEnd(m_i, '\'');
                content = m_text.mid(m_i + 1, end - m_i - 1).replace("''", "'");
            }
            if (m_expectTable && endsWithDb(content)) {
                tablePath(content);
            } else {
                out += m_text.mid(m_i, end + 1 - m_i);
                significant();
            }
            m_i = end + 1;
        } else if (c == '"' || c == '[' || c == '`') {
            const qsizetype end = literalEnd(m_i, c == '[' ? QChar(']') : c);
            out += m_text.mid(m_i, end + 1 - m_i);
            if (m_expectTable)
                countTable();
            else
                significant();
            m_i = end + 1;
        } else if (const qsizetype paramEnd = c == ':' ? parameterEnd(m_i) : -1; paramEnd >= 0) {
            parameter(m_text.mid(m_i + 1, paramEnd - m_i - 1));
            significant();
            m_i = paramEnd;
        } else if (isWordChar(c) || (c == '.' && m_expectTable && isSeparator(at(m_i + 1)))) {
            qsizetype end = m_i;
            while (end < size && isWordChar(m_text[end]))
                ++end;
            if (m_expectTable && end < size && (isSeparator(m_text[end]) || m_text[end] == '.') &&
                (isSeparator(m_text[end]) || isSeparator(at(end + 1)) || c == '.')) {
                while (end < size && isPathChar(m_text[end]))
                    ++end;
                tablePath(m_text.mid(m_i, end - m_i));
            } else if (c.isDigit()) {
                out += m_text.mid(m_i, end - m_i);
                significant();
            } else {
                word(m_i, end);
            }
            m_i = end;
        } else {
            out += c;
            if (c == '(')
                openBracket();
            else if (c == ')')
                closeBracket();
            else if (c == ',') {
                const bool inFromList = m_fromList.back();
                significant();
                m_expectTable = inFromList;
                if (inFromList && depth() == 0)
                    m_simple = false;
            } else if (c != '.') {
                significant();
            }
            ++m_i;
        }
    }
}

} // namespace

namespace StatementAdapter {

// A library table is attached under its own name, which gives "DBOOK"."DBOOK". For any other file
// the caller must keep leases for as long as it uses the SQL.
QString tableReference(const QString& path, Database& database, std::vector<ForeignLease>& leases) {
    const QString file = database.resolvePath(path);
    if (const TableDef* def = database.ownTable(file)) {
        const QString schema = quoteIdentifier(def->name);
        return schema + '.' + schema;
    }
    const QString reference = database.acquireForeign(file);
    leases.emplace_back(&database, reference);
    return reference;
}

// Names come in the order they first appear, each once whatever its case; the rewritten text is
// dropped. The data directory is still needed, so that an apostrophe in its name does not throw
// off where literals end.
QStringList parameterNames(const QString& text, const QString& dataDirectory) {
    Scanner scanner(text, dataDirectory, nullptr);
    scanner.run();
    return scanner.params;
}

namespace {

AdaptedStatement adapted(Scanner& scanner) {
    scanner.run();
    AdaptedStatement adapted;
    adapted.sql = std::move(scanner.out);
    adapted.leases = std::move(scanner.leases);
    adapted.singleTable = scanner.singleTable();
    adapted.selectEnd = scanner.selectEnd;
    // Null unless the selection reads a single table whose definition the scan found;
    // adaptForServer relies on this.
    adapted.table = adapted.singleTable ? scanner.topTable : nullptr;
    return adapted;
}

} // namespace

AdaptedStatement adapt(const QString& text, Database& database) {
    Scanner scanner(text, database.dataDirectory(), &database);
    return adapted(scanner);
}

AdaptedStatement adaptForServer(const QString& text, Database& database, bool live) {
    Scanner views(text, database.dataDirectory(), &database, Target::ServerViews);
    // Scanned with the views first, because whether a row number can be had is known only at the
    // end of a scan.
    AdaptedStatement statement = adapted(views);
    // A request for a live result that cannot be met falls back to the views, with withRowid not
    // set here.
    if (!live || !statement.table)
        return statement;
    // A live selection of one table reads the table itself, each row's number in front.
    Scanner rows(text, database.dataDirectory(), &database, Target::ServerRows);
    // References are written into the text as it is scanned, so naming the tables instead takes a
    // second pass. The verdict stays the same, as it does not depend on the target schema.
    statement = adapted(rows);
    // A single table implies a leading SELECT, so selectEnd is valid here. "SELECT X" becomes
    // "SELECT orna_row, X", with the number in the first column, where ServerRows::fetch expects
    // it under rowidFirst.
    statement.sql.insert(statement.selectEnd, " orna_row,");
    statement.withRowid = true;
    return statement;
}

} // namespace StatementAdapter
