#include "text/TextWriter.h"
#include "text/TextFile.h"

namespace {

const qsizetype FlushSize = 32 * 1024;

} // namespace

TextWriter::TextWriter(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QString("Cannot open file \"%1\". %2").arg(path, m_file.errorString()));
    m_pending.reserve(FlushSize + 1024);
}

TextWriter::~TextWriter() {
    if (!m_file.isOpen())
        return;
    // Unwinding from an error already on its way: a failure here has nobody to tell.
    try {
        flush();
    } catch (const FileError&) {
    }
    m_file.close();
}

void TextWriter::write(const QString& piece) {
    m_pending += piece;
}

// Pieces are whole strings, and lines end between them, so flushing at a
// line end never splits a character.
void TextWriter::endLine() {
    m_pending += QLatin1String("\r\n");
    if (m_pending.size() >= FlushSize)
        flush();
}

void TextWriter::close() {
    if (!m_file.isOpen())
        return;
    flush();
    const bool flushed = m_file.flush();
    const QString problem = m_file.errorString();
    m_file.close();
    if (!flushed)
        throw FileError(QString("Cannot write file \"%1\". %2").arg(m_file.fileName(), problem));
}

void TextWriter::flush() {
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = encode1251(m_pending);
    m_pending.resize(0); // keeps the room for the next piece
    if (m_file.write(bytes) != bytes.size())
        throw FileError(
            QString("Cannot write file \"%1\". %2").arg(m_file.fileName(), m_file.errorString()));
}
