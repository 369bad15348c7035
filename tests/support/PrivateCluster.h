#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of one test's own (tests/data/server/cluster.sh), for
// tests that restart or stop the server, which the shared test cluster must
// never see. While the object lives, ORNA_TEST_CLUSTER names it, so
// TestServerDatabase and TestLibrary make their databases there.
class PrivateCluster {
public:
    // ctype: the cluster's character classification, C unless named. Throws
    // std::runtime_error when the cluster does not start.
    explicit PrivateCluster(const QString& ctype = "C");
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    QString socketFolder() const { return m_socketFolder; }
    void restart(const QString& mode); // "fast" or "immediate"; back when it returns
    void halt();                       // stopped until resume()
    void resume();

private:
    void run(const QStringList& arguments, const QString& ctype = "C");
    QTemporaryDir m_dir;
    QString m_state;
    QString m_socketFolder;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
