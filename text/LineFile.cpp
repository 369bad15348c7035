/*
 * Writes and reads code page 1251 text line by line over C streams. Lines are encoded into a
 * memory buffer, which goes to the stream when it is large enough or at close(). A replacement is
 * then synced and renamed over the target. A failed write passes through fail(), which drops the
 * file before raise() words the exception. The reader takes in the whole file when constructed and
 * afterwards only hands out lines.
 */
#include "text/LineFile.h"
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

QString ioErrorMessage(int systemError) {
    switch (systemError) {
    case ENOENT:
        return QStringLiteral("File not found");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("File access denied");
    default:
        // A read or write error of the device, EIO, is 5 on Linux and gives "I/O error 5".
        return QStringLiteral("I/O error %1").arg(systemError);
    }
}

namespace {

[[noreturn]] void throwIoError(int systemError) {
    throw FileError(ioErrorMessage(systemError));
}

// What a new file gets: the mode of the file it replaces, else the usual one for new files.
mode_t newFileMode(const QByteArray& path) {
    struct stat existing;
    if (::stat(path.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

LineWriter::LineWriter(const QString& path, Mode mode, Messages messages)
    : m_path(path), m_messages(messages) {
    const QByteArray target = QFile::encodeName(path);
    if (mode == Mode::InPlace) {
        m_file = std::fopen(target.constData(), "wb");
        if (!m_file)
            raise(true, errno);
        return;
    }
    // The temporary file lies in the target's folder, so that the rename stays within one file
    // system. mkstemp() puts the real name in place of the X's and makes the file private to its
    // owner, which is why the mode is set afterwards.
    m_temporary = target + ".XXXXXX";
    const int descriptor = ::mkstemp(m_temporary.data());
    if (descriptor < 0)
        raise(true, errno);
    ::fchmod(descriptor, newFileMode(target));
    m_file = ::fdopen(descriptor, "wb");
    if (!m_file) {
        // Kept because close() and unlink() may change errno. The clean-up is done here since the
        // destructor does not run for a constructor that throws.
        const int error = errno;
        ::close(descriptor);
        ::unlink(m_temporary.constData());
        raise(true, error);
    }
}

LineWriter::~LineWriter() {
    discard();
}

namespace {

// A threshold, not a limit: the buffer is handed over after the line that reaches it, so it can
// grow beyond this size.
const qsizetype BufferSize = 65536;

} // namespace

void LineWriter::writeLine(const QString& line) {
    // Pieces still waiting belong to the same line: write("ab") and then writeLine("c") give
    // "abc".
    if (!m_line.isEmpty()) {
        write(line);
        endLine();
        return;
    }
    appendEncoded1251(m_buffer, line);
    m_buffer += "\r\n";
    if (m_buffer.size() >= BufferSize && !writeBuffer())
        fail(errno);
}

void LineWriter::write(const QString& piece) {
    m_line += piece;
}

// The line is encoded whole, so that a character composed across two pieces
// is encoded as one.
void LineWriter::endLine() {
    appendEncoded1251(m_buffer, m_line);
    m_line.resize(0); // keeps its room for the next line
    m_buffer += "\r\n";
    if (m_buffer.size() >= BufferSize && !writeBuffer())
        fail(errno);
}

// Hands the lines gathered so far, and the pieces of a line not ended, to the file.
bool LineWriter::writeBuffer() {
    if (!m_line.isEmpty()) {
        appendEncoded1251(m_buffer, m_line);
        m_line.clear();
    }
    const size_t size = size_t(m_buffer.size());
    const bool written = std::fwrite(m_buffer.constData(), 1, size, m_file) == size;
    // Emptied also after a failed write, so the same bytes are not sent twice.
    m_buffer.truncate(0); // keeps its room
    return written;
}

void LineWriter::close() {
    if (!m_file)
        return;
    // Each step runs only if the one before succeeded, so errno belongs to the step that failed.
    // The sync comes before the rename, so that the target's name does not pass to contents not
    // yet stored.
    const bool stored = writeBuffer() && std::fflush(m_file) == 0 &&
                        (m_temporary.isEmpty() || ::fsync(fileno(m_file)) == 0);
    const int error = errno;
    if (!stored)
        fail(error);
    std::FILE* file = m_file;
    // Cleared first, because the stream is gone even when fclose() fails, and the destructor must
    // not close it again.
    m_file = nullptr;
    if (std::fclose(file) != 0) {
        const int closeError = errno;
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
        raise(false, closeError);
    }
    if (!m_temporary.isEmpty() &&
        std::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int renameError = errno;
        ::unlink(m_temporary.constData());
        raise(false, renameError);
    }
}

// A write that failed closes the file at once: in place it keeps what reached
// it, a whole replacement is dropped.
void LineWriter::fail(int systemError) {
    // Emptied before discard(), which would otherwise write what is left to a file that has just
    // failed.
    m_buffer.clear();
    m_line.clear();
    discard();
    raise(false, systemError);
}

void LineWriter::raise(bool opening, int systemError) const {
    if (m_messages == Messages::InputOutput)
        throwIoError(systemError);
    const QString message = opening ? QStringLiteral("Cannot open file \"%1\". %2")
                                    : QStringLiteral("Cannot write file \"%1\". %2");
    // Both values are filled in by one call, so a "%2" inside the path is left as it is.
    throw FileError(message.arg(m_path, qt_error_string(systemError)));
}

void LineWriter::discard() {
    if (!m_file)
        return;
    // Only a file written in place gets the remaining lines. A failure here is not reported, as
    // the destructor comes this way too.
    if (m_temporary.isEmpty())
        writeBuffer();
    std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

LineReader::LineReader(const QString& path) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throwIoError(errno);
    QByteArray bytes;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(count));
    // fread() gives 0 both at the end and on an error, and only ferror() tells them apart. The
    // error number is kept because fclose() may change it.
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed)
        throwIoError(error);
    m_lines = textLines(bytes);
}

QString LineReader::readLine() {
    // An empty result can also be an empty line of the file, so callers need eof() to find the
    // end.
    return eof() ? QString() : m_lines[m_next++];
}
