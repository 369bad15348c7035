/*
 * Drives a PostgreSQL cluster through a shell script, one process per command, with a state file
 * in a temporary folder telling the commands which cluster is meant. The constructor starts it and
 * reads the socket folder from that file; the destructor puts the environment back and stops it.
 */
#include "PrivateCluster.h"
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace {

const QString Script = QStringLiteral(ORNA_SOURCE_DIR "/tests/data/server/cluster.sh");

} // namespace

PrivateCluster::PrivateCluster(const QString& ctype)
    : m_state(m_dir.filePath("cluster")), m_previous(qgetenv("ORNA_TEST_CLUSTER")),
      m_hadPrevious(qEnvironmentVariableIsSet("ORNA_TEST_CLUSTER")) {
    run({"start", m_state}, ctype);
    QFile state(m_state);
    if (!state.open(QIODevice::ReadOnly))
        throw std::runtime_error("the private cluster left no state file");
    m_socketFolder = QString::fromUtf8(state.readAll()).trimmed();
    // Set last, so a constructor that throws leaves the environment as it was.
    qputenv("ORNA_TEST_CLUSTER", m_state.toUtf8());
}

PrivateCluster::~PrivateCluster() {
    // An empty value and an unset variable both read as empty bytes, hence the separate flag.
    if (m_hadPrevious)
        qputenv("ORNA_TEST_CLUSTER", m_previous);
    else
        qunsetenv("ORNA_TEST_CLUSTER");
    // Not through run, which throws; m_dir is removed only after this body, so the state file is
    // still there.
    QProcess::execute(Script, {"stop", m_state});
}

void PrivateCluster::restart(const QString& mode) {
    run({"restart", m_state, mode});
}

void PrivateCluster::halt() {
    run({"halt", m_state});
}

void PrivateCluster::resume() {
    run({"resume", m_state});
}

void PrivateCluster::run(const QStringList& arguments, const QString& ctype) {
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORNA_CLUSTER_CTYPE", ctype);
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(Script, arguments);
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        throw std::runtime_error(
            QString("cluster.sh %1 failed").arg(arguments.join(' ')).toStdString());
}
