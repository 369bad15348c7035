#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Error of file input and output, carrying the platform's message
// ("Cannot open file %s", ...).
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message);
    QString message() const;
};

// The program's text files: code page 1251, CR LF line ends, no byte-order
// mark. A character the code page lacks is written as '?'.
QByteArray encode1251(const QString& text);
// The same appended to bytes, for writers that reuse one buffer.
void appendEncoded1251(QByteArray& bytes, QStringView text);
QString decode1251(const QByteArray& bytes);

// Replaces the file with the bytes atomically: they are written to a
// temporary file in the same folder, which is renamed over the file, so a
// failed or interrupted write leaves the old file whole. On failure it says
// which step failed and the platform's reason; the caller words the error.
struct FileReplacement {
    enum Failure { None, Opening, Writing } failure = None;
    QString reason;
    explicit operator bool() const { return failure == None; }
};
FileReplacement replaceFileWhole(const QString& path, const QByteArray& bytes);

// Writes every line followed by CR LF; throws FileError. The file is closed also on failure.
void writeTextFile(const QString& path, const QStringList& lines);
// The lines of a file's bytes, ended by CR LF or LF (the last end may be missing).
QStringList textLines(const QByteArray& bytes);
// Reads the lines, accepting CR LF or LF ends; throws FileError.
QStringList readTextFile(const QString& path);
