// Starts and stops a real catalogue server for the tests: Zebra (zebrasrv)
// in a folder of its own, on a free loopback port, serving Z39.50 and SRU
// over records made here. "start DIR" indexes and starts it, writing its port
// to DIR/port; "stop DIR" ends it.
#include "support/LoopbackPort.h"
#include "support/MarcWriter.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

// Replaces whatever the file held. A short write counts as a failure too, and qFatal ends the
// whole program, so callers need no check.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The literals in this source are UTF-8 while MarcField takes raw bytes, so text for a record in
// code page 1251 has to be converted before it goes in.
QByteArray cp1251(const char* text) {
    QStringEncoder encoder("windows-1251");
    return encoder(QString::fromUtf8(text));
}

// Short form for a field with a single subfield; fields with more of them call MarcField::data
// themselves.
MarcField field(const QByteArray& tag, char code, const QByteArray& value) {
    return MarcField::data(tag, {{code, value}});
}

// MARC 21 in UTF-8 and in MARC-8; the long annotation in two 520 fields, as
// ISO 2709 holds at most 9,999 bytes in one.
QByteArray marc21Records() {
    // Together the halves make 10,000 letters, one more than a single field can hold. The test on
    // taking a record expects both, so reading just the first 520 would fail it.
    const QByteArray half(5000, 'a');
    // The tests count on these values: m1 has the punctuation and page count to be cleaned, m2 and
    // m4 share the title word "peace", and m3 has the MARC-8 accent. Another title with "peace"
    // would change the expected counts. The literal of m3 is split after \xE2 because the
    // following e is a hex digit and would be read as part of the escape.
    return marcRecord({MarcField::control("001", "m1"), field("020", 'a', "5020112828"),
                       field("100", 'a', "Толстой, Л. Н."),
                       MarcField::data("245", {{'a', "Война и мир :"}, {'b', "роман /"}}),
                       MarcField::data("260", {{'b', "Худож. лит.,"}, {'c', "[c1974]"}}),
                       field("300", 'a', "xii, 320 p."), field("520", 'a', half),
                       field("520", 'a', half)}) +
           marcRecord({MarcField::control("001", "m2"), field("020", 'a', "9780306406157"),
                       field("100", 'a', "Smith, John"), field("245", 'a', "Peace studies"),
                       MarcField::data("260", {{'b', "Plenum"}, {'c', "1985"}})}) +
           marcRecord({MarcField::control("001", "m3"), field("020", 'a', "0131103628"),
                       field("100", 'a', "Kernighan, Brian"),
                       field("245", 'a',
                             "The C programming language / Caf\xE2"
                             "e edition"),
                       field("260", 'c', "c1988")},
                      ' ') +
           marcRecord({MarcField::control("001", "m4"), field("020", 'a', "9785170000001"),
                       field("245", 'a', "Peace and war"), field("260", 'c', "2001")});
}

QByteArray unimarcRecords() {
    // The same kinds of data as above under the UNIMARC tags: 010, 200, 210 and 700 in place of
    // 020, 245, 260 and 100. u1 keeps its UTF-8 literals, while the Cyrillic values of u2 pass
    // through cp1251; the argument of unimarcGeneral has to agree with the bytes used.
    return marcRecord({MarcField::control("001", "u1"), field("010", 'a', "5715504449"),
                       unimarcGeneral("50  "),
                       MarcField::data("200", {{'a', "Тихий Дон"}, {'e', "роман"}}),
                       MarcField::data("210", {{'c', "Правда"}, {'d', "1985"}}),
                       field("700", 'a', "Шолохов")},
                      ' ') +
           marcRecord({MarcField::control("001", "u2"), field("010", 'a', "5170906307"),
                       unimarcGeneral("0189"), field("200", 'a', cp1251("Мастер и Маргарита")),
                       MarcField::data("210", {{'c', cp1251("Эксмо")}, {'d', "2005"}}),
                       field("700", 'a', cp1251("Булгаков"))},
                      ' ');
}

// Tells Zebra which subfields to index. The lines ending in "-" name a tag or its indicators
// without indexing them; the subfield lines with :w build the word indexes. "all any" also puts
// the text under the index for searches in any field. The file usmarc.mar named here is not
// written by start() and comes from Zebra's own tab folder.
const char* Marc21Abs = R"(name usmarc
attset bib1.att
tagset usmarc.tag
marc usmarc.mar
esetname F @
esetname B @
all any
elm 020          ISBN  -
elm 020/?        ISBN  -
elm 020/?/a      ISBN  ISBN:w
elm 245          title  -
elm 245/?        title  -
elm 245/?/a      title  title:w
elm 245/?/b      title  title:w
elm 100          Author  -
elm 100/?        Author  -
elm 100/?/a      Author  Author:w
elm 700          Author  -
elm 700/?        Author  -
elm 700/?/a      Author  Author:w
)";

// The UNIMARC counterpart, with ISBN in 010 and title in 200. Its unimarc.mar is a two-line file
// that start() writes beside it.
const char* UnimarcAbs = R"(name unimarc
attset bib1.att
tagset usmarc.tag
marc unimarc.mar
esetname F @
esetname B @
all any
elm 010          ISBN  -
elm 010/?        ISBN  -
elm 010/?/a      ISBN  ISBN:w
elm 200          title  -
elm 200/?        title  -
elm 200/?/a      title  title:w
elm 700          Author  -
elm 700/?        Author  -
elm 700/?/a      Author  Author:w
)";

// Debian puts Zebra's filter modules in the folder of the machine's architecture.
QString moduleFolder() {
    // The folder is named like x86_64-linux-gnu, and a machine can have several such folders, so
    // the one that really holds the module is taken. qFatal does not return, hence no value after
    // it.
    const QStringList found =
        QDir("/usr/lib").entryList({"*-linux-gnu*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& arch : found) {
        const QString folder = "/usr/lib/" + arch + "/idzebra-2.0/modules";
        if (QFileInfo::exists(folder + "/mod-grs-marc.so"))
            return folder;
    }
    qFatal("Zebra's MARC module (libidzebra-2.0-mod-grs-marc) is not installed");
}

// Waits for the program to end. One that cannot start, takes over 60 seconds or exits with another
// code than 0 ends the fixture. The log is opened for appending, so it keeps the output of all the
// zebraidx steps and not just the last.
void run(const QString& dir, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir + "/index.log", QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s %s failed (see %s/index.log)", qPrintable(program),
               qPrintable(arguments.join(' ')), qPrintable(dir));
}

// %1 is the port and %2 the folder. The cql2rpn table turns the CQL queries of SRU into the form
// Zebra searches by, and the marcxml entry converts the stored MARC 21 record to XML for SRU. The
// two plain entries let Z39.50 clients have the records as they are.
const char* YazServer = R"(<yazgfs>
  <listen id="z">tcp:127.0.0.1:%1</listen>
  <server listenref="z">
    <config>%2/zebra.cfg</config>
    <cql2rpn>%2/cql2pqf.txt</cql2rpn>
    <retrievalinfo>
      <retrieval syntax="xml" name="marcxml">
        <backend syntax="usmarc" name="F">
          <marc inputformat="marc" outputformat="marcxml" inputcharset="utf-8"/>
        </backend>
      </retrieval>
      <retrieval syntax="usmarc"/>
      <retrieval syntax="unimarc"/>
    </retrievalinfo>
  </server>
</yazgfs>
)";

// %1 is the folder and %2 the module folder. The fixture's folder comes first in profilePath, so
// its own .abs files are found before the installed ones. The record type is the default, which
// the UNIMARC update overrides. With a shadow area, updates are not visible in the register until
// they are committed.
const char* ZebraConfig = "profilePath: %1:/usr/share/idzebra-2.0/tab\n"
                          "modulePath: %2\n"
                          "attset: bib1.att\n"
                          "recordType: grs.marc.usmarc\n"
                          "register: %1/reg:50M\nshadow: %1/shadow:50M\n"
                          "lockDir: %1\nkeyTmpDir: %1\nsetTmpDir: %1\n";

int start(const QString& dir) {
    // Everything in DIR is deleted, including the port file of an earlier run. If this start
    // fails, the tests then find no port and skip instead of calling a server that is gone.
    QDir(dir).removeRecursively();
    for (const char* sub : {"reg", "shadow", "records/marc21", "records/unimarc"})
        QDir().mkpath(dir + '/' + sub);
    writeFile(dir + "/records/marc21/books.mrc", marc21Records());
    writeFile(dir + "/records/unimarc/books.mrc", unimarcRecords());
    writeFile(dir + "/usmarc.abs", Marc21Abs);
    writeFile(dir + "/unimarc.abs", UnimarcAbs);
    writeFile(dir + "/unimarc.mar", "name unimarc\nreference UNIMARC\n");
    writeFile(dir + "/zebra.cfg", QString(ZebraConfig).arg(dir, moduleFolder()).toUtf8());
    QFile properties("/usr/share/yaz/etc/pqf.properties");
    if (!properties.open(QIODevice::ReadOnly))
        qFatal("no pqf.properties");
    // The installed table is kept and one line added, which maps cql.anywhere to use attribute
    // 1016, the search in any field.
    writeFile(dir + "/cql2pqf.txt", properties.readAll() + "\nindex.cql.anywhere = 1=1016\n");
    const int port = LoopbackPort::free();
    writeFile(dir + "/yazserver.xml", QString(YazServer).arg(port).arg(dir).toUtf8());
    // The order matters: init empties the register, the two updates fill the databases "Default"
    // and "unimarc" that the tests name, and commit makes them visible.
    run(dir, "zebraidx", {"-c", "zebra.cfg", "init"});
    run(dir, "zebraidx", {"-c", "zebra.cfg", "-d", "Default", "update", "records/marc21"});
    // The -t option replaces the recordType of zebra.cfg for this update, so these records are
    // read by unimarc.abs.
    run(dir, "zebraidx",
        {"-c", "zebra.cfg", "-d", "unimarc", "-t", "grs.marc.unimarc", "update",
         "records/unimarc"});
    // Without this step the records would stay in the shadow area and the server would find
    // nothing.
    run(dir, "zebraidx", {"-c", "zebra.cfg", "commit"});
    // Its output goes to files, never to the pipes CTest waits on for this step's end.
    QProcess server;
    server.setProgram("zebrasrv");
    server.setArguments({"-f", dir + "/yazserver.xml", "-l", dir + "/zebrasrv.log"});
    server.setWorkingDirectory(dir);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(dir + "/zebrasrv.out");
    server.setStandardErrorFile(dir + "/zebrasrv.out");
    qint64 pid = 0;
    // Started detached, the server outlives this program, so its process number is all that a
    // later "stop" has to reach it by. It is saved before the wait below, so a server that never
    // answers can be stopped too.
    if (!server.startDetached(&pid))
        qFatal("cannot start zebrasrv");
    writeFile(dir + "/pid", QByteArray::number(pid));
    // A hundred tries with pauses of 100 ms give the server about ten seconds. The port file is
    // written only after a connection succeeds, which is what lets the tests take it as a sign of
    // readiness.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (LoopbackPort::accepts(port)) {
            writeFile(dir + "/port", QByteArray::number(port));
            return 0;
        }
        QThread::msleep(100);
    }
    std::fprintf(stderr, "zebrasrv did not start, see %s/zebrasrv.log\n", qPrintable(dir));
    return 1;
}

// No pid file means that nothing was started, which counts as success. The signal is sent without
// waiting for the server to end.
int stop(const QString& dir) {
    QFile file(dir + "/pid");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    // Unreadable text converts to 0, and kill() with 0 or a negative number would signal a whole
    // process group, this program's own among them.
    if (pid > 0)
        ::kill(pid, SIGTERM);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "start" && args[1] != "stop")) {
        std::fprintf(stderr, "usage: %s start|stop DIR\n", argv[0]);
        return 2;
    }
    // start() writes the folder into configuration files and runs zebraidx inside it, so a
    // relative path would be resolved against the wrong place. stop() only opens one file from the
    // current folder.
    return args[1] == "start" ? start(QDir(args[2]).absolutePath()) : stop(args[2]);
}
