/*
 * Runs several desk programs side by side against one server database and gathers what they
 * report. Small files in each child's own folder carry the signals: "wait" is there before the
 * child starts and gone once its desk is up, and "go" then releases all the loops. Output goes to
 * files in the same folder, which are parsed into the child's totals after it has ended. A child
 * is therefore started first and finished later, with its folder alive in between.
 */
#include "DeskChildren.h"
#include "support/Fixture.h"
#include <QDeadlineTimer>
#include <QFile>

// Needs a live data module, since the rows are stored through it. The loan number of each book
// stays at its default 0, which puts the book on the shelf.
void addDeskChildLibrary() {
    QList<ReaderRow> readers;
    for (int n = 1; n <= 5; ++n) {
        ReaderRow reader;
        reader.number = n;
        reader.name = QString("Читатель %1").arg(n);
        readers << reader;
    }
    addReaders(readers);
    QList<BookRow> books;
    for (int n = 1; n <= 10; ++n) {
        BookRow book;
        book.number = n;
        book.title = QString("Книга %1").arg(n);
        books << book;
    }
    addBooks(books);
}

// Adds to what is already held: "I 7 3" records book 3 under loan 7, and "B 4" taken twice raises
// batchRows by 8. Lines starting with another word are skipped, but a known letter must be
// followed by all its numbers.
void Announced::take(const QStringList& lines) {
    for (const QString& line : lines) {
        const QStringList parts = line.split(' ');
        if (parts[0] == "I")
            books[parts[1].toInt()] = parts[2].toInt();
        else if (parts[0] == "R")
            returned.insert(parts[1].toInt());
        else if (parts[0] == "B")
            batchRows += parts[1].toInt();
        else if (parts[0] == "E")
            errorBoxes += parts[1].toInt();
    }
}

namespace {

QString inFolder(const ServerDeskChild& child, const char* name) {
    return child.folder.path() + '/' + name;
}

QString contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// Every child has taken its "wait" away, or has ended, or the time is up.
void awaitTheDesks(std::vector<std::unique_ptr<ServerDeskChild>>& children, int timeoutMs) {
    // One deadline covers all the children together, not each in turn.
    QDeadlineTimer deadline(timeoutMs);
    for (auto& child : children)
        while (QFile::exists(inFolder(*child, "wait"))) {
            if (deadline.hasExpired()) {
                child->failure = "its desk was not shown in time";
                break;
            }
            // Doubles as the pause between two looks at the file, and leaves the loop if the child
            // ends meanwhile, since it would no longer remove "wait".
            if (child->process.waitForFinished(5))
                break;
        }
}

} // namespace

std::vector<std::unique_ptr<ServerDeskChild>>
startServerDeskChildren(const QString& program, const QString& conninfo, int count, int operations,
                        int seed, int seconds, int timeoutMs) {
    std::vector<std::unique_ptr<ServerDeskChild>> children;
    for (int n = 1; n <= count; ++n) {
        auto child = std::make_unique<ServerDeskChild>();
        // The same number names the workstation and seeds the child: seed 100 gives desk-101,
        // desk-102 and so on.
        child->workstation = QString("desk-%1").arg(seed + n);
        // Has to exist before the process starts, or awaitTheDesks would take the child for ready
        // at once.
        touch(inFolder(*child, "wait"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORNA_DATABASE", conninfo);
        environment.insert("ORNA_WORKSTATION", child->workstation);
        child->process.setProcessEnvironment(environment);
        // Files, not pipes: a long run says more than a pipe holds.
        child->process.setStandardOutputFile(inFolder(*child, "out"));
        child->process.setStandardErrorFile(inFolder(*child, "err"));
        QStringList arguments{child->folder.path(), QString::number(operations),
                              QString::number(seed + n), "0"};
        if (seconds >= 0)
            arguments << QString::number(seconds);
        child->process.start(program, arguments);
        children.push_back(std::move(child));
    }
    awaitTheDesks(children, timeoutMs);
    for (auto& child : children)
        touch(inFolder(*child, "go"));
    return children;
}

void finishServerDeskChildren(std::vector<std::unique_ptr<ServerDeskChild>>& children,
                              int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (auto& child : children) {
        QProcess& process = child->process;
        // The time left is shared by all the children; once it is used up, each further one still
        // gets 1 ms.
        if (!process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            child->failure = "did not end in time";
            process.kill();
            // Waits for the killed process to be gone before its output file is read.
            process.waitForFinished();
        } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            child->failure = QString("ended with %1: %2")
                                 .arg(process.exitStatus() == QProcess::NormalExit
                                          ? QString::number(process.exitCode())
                                          : QString("a crash"))
                                 .arg(contents(inFolder(*child, "err")));
        }
        // Taken after a failure too, so work announced before a crash still counts.
        child->announced.take(contents(inFolder(*child, "out")).split('\n', Qt::SkipEmptyParts));
    }
}
