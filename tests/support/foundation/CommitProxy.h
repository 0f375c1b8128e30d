#pragma once
// A forwarder between the program and a PostgreSQL server, for the moments
// a network takes from a booking: it passes everything on, and at the first
// COMMIT of a transaction that wrote a booking's row ("QuorixBuchungen") it
// can lose the server's answer, or hold the COMMIT or the answer until the
// test lets it go. Later COMMITs pass. Runs in a thread of its own; the
// program reaches it at 127.0.0.1:port().

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class CommitProxy {
public:
    enum class Mode {
        Pass,         // passes everything
        LoseAnswer,   // the COMMIT reaches the server; its answer is lost, the client's connection cut
        HoldCommit,   // the COMMIT waits in the proxy (the server's transaction stays open)
        HoldAnswer,   // the COMMIT reaches the server; its answer waits in the proxy
    };
    CommitProxy(const QString& serverHost, int serverPort, Mode mode);
    ~CommitProxy();
    CommitProxy(const CommitProxy&) = delete;
    CommitProxy& operator=(const CommitProxy&) = delete;

    int port() const { return port_; }
    // A connection text for the program (Provider=PostgreSQL...) to `database`.
    QString connection(const QString& database, const QString& user) const;
    // Waits until the COMMIT was met (and, for LoseAnswer, its answer lost).
    bool waitForCommit(int ms);
    // HoldCommit: the COMMIT goes on to the server; HoldAnswer: the answer
    // goes on to the client, where it still has one.
    void release();
    // Closes the server's side of the held connection: the server ends the
    // transaction (rolled back while the COMMIT was held).
    void dropServer();

private:
    void run();
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    QString host_;
    int serverPort_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable met_;
    Mode mode_;
    bool armed_ = true;
    bool commitMet_ = false;
    bool releaseAsked_ = false;
    bool dropAsked_ = false;
    bool stop_ = false;
};

} // namespace testsupport
