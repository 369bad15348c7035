#pragma once
#include "text/TextFile.h"
#include <QByteArray>
#include <QString>
#include <cstdio>

// Text files written and read one line at a time, as the report layouts and
// the reports are: code page 1251, CR LF after every line. Failures throw
// FileError with the platform's input/output messages: "File not found",
// "File access denied", or "I/O error N" with the system's error number.
QString ioErrorMessage(int systemError);

// Creates the file anew. In place, the file is truncated at once and what was
// written stays when a later step fails (generated output such as a report or
// a printed list). A whole replacement writes to a temporary file beside it
// and puts it in place only at close(), so a failed save leaves the old file
// as it was (the user's own layouts). Writes are buffered; close() stores
// them and throws when they could not be stored. The destructor closes a file
// not closed, in place with everything written so far. Failures are worded
// as the platform's input/output messages above, or naming the file:
// "Cannot open file "%1". %2" and "Cannot write file "%1". %2" with the
// system's reason.
class LineWriter {
public:
    enum class Mode { InPlace, ReplaceWhole };
    enum class Messages { InputOutput, NamingTheFile };
    LineWriter(const QString& path, Mode mode, Messages messages = Messages::InputOutput);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // The line as it stands (breaks inside it included), then CR LF.
    void writeLine(const QString& line);
    // A line written piece by piece: the pieces, then endLine().
    void write(const QString& piece);
    void endLine();
    void close();

private:
    bool writeBuffer();
    [[noreturn]] void fail(int systemError);
    [[noreturn]] void raise(bool opening, int systemError) const;
    void discard();

    std::FILE* m_file = nullptr;
    QString m_path;
    Messages m_messages;
    QByteArray m_temporary; // the file written, for ReplaceWhole
    QByteArray m_buffer;    // lines not yet handed to the file
    QString m_line;         // pieces of the line not yet ended
};

// Reads the whole file at opening; lines end in CR LF or LF. Past the last
// line readLine() gives empty lines.
class LineReader {
public:
    explicit LineReader(const QString& path);
    bool eof() const { return m_next >= m_lines.size(); }
    QString readLine();

private:
    QStringList m_lines;
    qsizetype m_next = 0;
};
