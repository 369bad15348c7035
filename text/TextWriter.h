#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Writes one of the program's text files piece by piece: code page 1251,
// each line ended with CR LF by endLine(). The file is created anew when the
// writer is made. What was written reaches the file also when the writer goes
// away without close(), as when an error ends the routine that writes, so
// the file then holds everything written before the error.
class TextWriter {
public:
    explicit TextWriter(const QString& path); // throws FileError
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void write(const QString& piece);
    void endLine();
    void close(); // throws FileError when the file cannot be written

private:
    void flush();

    QFile m_file;
    QString m_pending; // encoded in large pieces: one converter per piece, not per field
};
