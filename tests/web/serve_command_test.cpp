/*
 * Runs the built program as a child process and judges it from outside, by its socket, exit code
 * and error output. One test starts it on a free port, polls until it answers, sends a signal and
 * checks the ending. The other passes arguments it must refuse and expects it to end by itself
 * with a message.
 */
#include "WebFixture.h"
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>

namespace {

// The first line of the answer to GET / on the port, empty when none came.
QByteArray statusLine(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray bytes;
    while (!bytes.contains("\r\n") && socket.waitForReadyRead(3000))
        bytes += socket.readAll();
    return bytes.left(bytes.indexOf("\r\n"));
}

// Listening on port 0 makes the system pick a port; the probe closes on return, which leaves the
// number free for the child.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// orna --serve runs without a display, serves until SIGINT or SIGTERM and then ends cleanly.
TEST_F(WebFixture, ServeRunsHeadlessAndEndsCleanlyOnEitherSignal) {
    DataM->Database1->close();
    for (const int signal : {SIGTERM, SIGINT}) {
        const quint16 port = freePort();
        QProcess serve;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables the child has no display to find, and it cannot pass merely
        // because the caller's environment chose a headless Qt platform.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        serve.setProcessEnvironment(environment);
        serve.start(ORNA_PROGRAM, {"--folder", library.folder(), "--serve", "--listen",
                                   QString("127.0.0.1:%1").arg(port), "--title", "Цех 5"});
        ASSERT_TRUE(serve.waitForStarted(5000));
        QByteArray line;
        // The child needs time before it listens. Refused connections give an empty line, so this
        // tries up to 100 times with 50 ms between.
        for (int attempt = 0; attempt < 100 && line.isEmpty(); ++attempt) {
            line = statusLine(port);
            if (line.isEmpty())
                QThread::msleep(50);
        }
        EXPECT_EQ(line, "HTTP/1.1 200 OK");
        ::kill(pid_t(serve.processId()), signal);
        ASSERT_TRUE(serve.waitForFinished(10000));
        // A process killed by an unhandled signal is reported as CrashExit, so this shows that the
        // program caught it.
        EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(serve.exitCode(), 0);
        EXPECT_TRUE(
            QString::fromLocal8Bit(serve.readAllStandardError()).contains("Каталог закрыт"));
    }
}

TEST_F(WebFixture, ServeRefusesWhatItCannotServe) {
    // Exit code 1 stands for a folder that is not there, 2 for arguments that are wrong or do not
    // go together.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--serve", "--folder", library.folder() + "/nowhere"}, 1, "Нет папки"},
        {{"--serve", "--folder", library.folder(), "--listen", "127.0.0.1"}, 2, "не понят"},
        {{"--listen", "127.0.0.1:8080"}, 2, "usage"},
        {{"--serve", "--backup", "x.orna"}, 2, "usage"},
    };
    for (const auto& c : cases) {
        QProcess serve;
        serve.start(ORNA_PROGRAM, c.arguments);
        // A child that started serving instead of refusing would still be running after 10 seconds
        // and fail here.
        ASSERT_TRUE(serve.waitForFinished(10000));
        EXPECT_EQ(serve.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(serve.readAllStandardError()).contains(c.message))
            << c.arguments.join(' ').toStdString();
    }
    // The missing folder must not be created by the attempt.
    EXPECT_FALSE(QFileInfo::exists(library.folder() + "/nowhere"));
}
