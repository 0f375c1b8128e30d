/*
 * Sits as a loopback TCP relay between the program and a PostgreSQL server and reads the client's
 * side of the wire protocol to spot a booking transaction's COMMIT. The constructor opens the
 * listening socket and starts `run`, which alone owns every `Pair` and does all socket work in a
 * poll loop. Tests talk to that thread only through flags under `mutex_`, plus a byte on the
 * `wake_` pipe so poll returns at once. A test creates the proxy, lets the program connect, calls
 * `waitForCommit`, and then may call `release` or `dropServer`; the destructor stops and joins the
 * thread.
 */
#include "tests/support/foundation/CommitProxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// Resolves IPv4 addresses only and tries each in turn, closing a socket whose connect failed; the
// caller owns the returned descriptor, or gets -1 when nothing connected.
int connectTo(const QString& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

// Loops until every byte is out. MSG_NOSIGNAL turns a closed peer into a false return instead of a
// SIGPIPE that would end the test process, and EINTR is retried. Callers ignore the result.
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads a big-endian 32-bit value; the caller must have checked that `at + 3` is in range. For
// example, bytes 00 00 00 0E give 14.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8) |
           quint32(uchar(b[at + 3]));
}

// One client's connection and the server connection made for it.
struct Pair {
    int client = -1;
    int server = -1;
    QByteArray fromClient;   // not yet split into messages
    bool started = false;    // the startup message has passed (messages carry a type from then on)
    bool booking = false;    // a message of the transaction named the booking table
    bool holding = false;    // this pair met the armed COMMIT
    QByteArray heldCommit;   // HoldCommit: the COMMIT and what followed it
    bool answerDue = false;  // the COMMIT went on; what the server sends now is its answer
    QByteArray heldAnswer;   // HoldAnswer
};

} // namespace

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back. On
// any failure the constructor returns with no thread, and `port_` stays 0.
CommitProxy::CommitProxy(const QString& serverHost, int serverPort, Mode mode)
    : host_(serverHost), serverPort_(serverPort), mode_(mode)
{
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    // Starts last because `run` uses `listen_` and `wake_` straight away.
    thread_ = std::thread([this] { run(); });
}

// `stop_` is set under the lock and the pipe is written, so poll wakes instead of waiting out its
// second. Descriptors are closed only after join, since the thread still uses them.
CommitProxy::~CommitProxy()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

// The first `arg` fills %1 with the port; the two-argument `arg` then fills %2 and %3.
QString CommitProxy::connection(const QString& database, const QString& user) const
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;Initial Catalog=%2;User ID=%3")
        .arg(port_)
        .arg(database, user);
}

// Returns true at once if `commitMet_` is already set, and false on timeout. Nothing resets
// `commitMet_`, so later calls also return true.
bool CommitProxy::waitForCommit(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return met_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return commitMet_; });
}

void CommitProxy::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        releaseAsked_ = true;
    }
    (void)!::write(wake_[1], "x", 1);
}

void CommitProxy::dropServer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropAsked_ = true;
    }
    (void)!::write(wake_[1], "x", 1);
}

// Each turn copies the requests under the lock, acts on them for holding pairs, then polls,
// accepts new clients and forwards data.
void CommitProxy::run()
{
    std::vector<Pair> pairs;
    auto closeClient = [](Pair& p) {
        if (p.client >= 0)
            ::close(p.client);
        p.client = -1;
    };
    auto closeServer = [](Pair& p) {
        if (p.server >= 0)
            ::close(p.server);
        p.server = -1;
    };
    for (;;) {
        Mode mode;
        bool releaseNow, dropNow;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                break;
            mode = mode_;
            // `exchange` consumes each request, so a release or drop is acted on in one turn only.
            releaseNow = std::exchange(releaseAsked_, false);
            dropNow = std::exchange(dropAsked_, false);
        }
        for (Pair& p : pairs) {
            if (!p.holding)
                continue;
            // Sends the held COMMIT together with everything queued behind it, in the order the
            // client sent them.
            if (releaseNow && p.server >= 0 && !p.heldCommit.isEmpty()) {
                sendAll(p.server, p.heldCommit);
                p.heldCommit.clear();
                p.answerDue = true;
                // A client that is gone leaves after its COMMIT (the server
                // takes the COMMIT before it sees the connection end).
                if (p.client < 0)
                    closeServer(p);
            }
            if (releaseNow && p.client >= 0 && !p.heldAnswer.isEmpty()) {
                sendAll(p.client, p.heldAnswer);
                p.heldAnswer.clear();
            }
            // Once holding ends, later server bytes go straight to the client even though
            // `answerDue` stays set.
            if (releaseNow)
                p.holding = false;
            if (dropNow) {
                closeServer(p);
                closeClient(p);
            }
        }
        // Slot 0 is the listener and slot 1 the wake pipe; then come client and server per pair.
        // Pairs are never removed and closed sides stay as fd -1, which poll ignores, so pair i
        // stays at slots 2+2i and 3+2i.
        std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, short(p.client >= 0 ? POLLIN : 0), 0});
            fds.push_back({p.server, short(p.server >= 0 ? POLLIN : 0), 0});
        }
        // The one-second timeout also bounds how long a request waits if a wake byte is missed.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        // Drains the pipe so it does not keep poll ready on every turn.
        if (fds[1].revents) {
            char buffer[64];
            (void)!::read(wake_[0], buffer, sizeof buffer);
        }
        if (fds[0].revents & POLLIN) {
            Pair p;
            p.client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (p.client >= 0) {
                p.server = connectTo(host_, serverPort_);
                // A client whose server connection fails is dropped, so every pair starts with
                // both sides open.
                if (p.server < 0)
                    ::close(p.client);
                else
                    pairs.push_back(p);
            }
        }
        // A pair accepted in this turn has no poll slots yet; the size check skips it until the
        // next turn.
        for (size_t i = 0; i < pairs.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Pair& p = pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[2 + 2 * i + 1];
            char buffer[65536];
            // Comparing `c.fd` skips a client side that was already closed earlier in this turn.
            if (p.client >= 0 && c.fd == p.client && (c.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // The client is gone. A held COMMIT keeps the server's
                    // side open (as a connection the network has not yet
                    // given up); else the server learns it at once.
                    closeClient(p);
                    if (!p.holding)
                        closeServer(p);
                } else {
                    p.fromClient.append(buffer, n);
                    // Whole messages are passed on one by one; a COMMIT is
                    // looked at.
                    for (;;) {
                        // Before startup, messages have no type byte and the length counts itself.
                        // Only the protocol 3.0 code switches to typed parsing; any other message
                        // is passed on and the next one is still read untyped.
                        if (!p.started) {
                            if (p.fromClient.size() < 8)
                                break;
                            const quint32 length = be32(p.fromClient, 0);
                            if (quint32(p.fromClient.size()) < length)
                                break;
                            if (be32(p.fromClient, 4) == 196608) // protocol 3.0: the startup message
                                p.started = true;
                            sendAll(p.server, p.fromClient.left(length));
                            p.fromClient.remove(0, length);
                            continue;
                        }
                        if (p.fromClient.size() < 5)
                            break;
                        // A typed message is a type byte plus a length that counts itself but not
                        // the type. For example, 'Q' with length 13 occupies 14 bytes.
                        const quint32 length = be32(p.fromClient, 1) + 1;
                        if (quint32(p.fromClient.size()) < length)
                            break;
                        const QByteArray message = p.fromClient.left(length);
                        p.fromClient.remove(0, length);
                        const char type = message[0];
                        const QByteArray body = message.mid(5);
                        // Any simple or parsed query naming the table marks the transaction; a
                        // COMMIT clears the mark whether or not it was armed.
                        if ((type == 'Q' || type == 'P') && body.contains("QuorixBuchungen"))
                            p.booking = true;
                        const bool commit = type == 'Q' && body.trimmed().toUpper().startsWith("COMMIT");
                        bool armedHere = false;
                        if (commit && p.booking) {
                            std::lock_guard<std::mutex> lock(mutex_);
                            // `armed_` is shared by all pairs, so only the first booking COMMIT
                            // seen in a non-Pass mode is caught. Pass leaves `armed_` untouched.
                            armedHere = armed_ && mode != Mode::Pass;
                            if (armedHere)
                                armed_ = false;
                        }
                        if (commit)
                            p.booking = false;
                        // After a held COMMIT, every later message is appended behind it, so
                        // nothing overtakes it.
                        if (p.holding && !p.heldCommit.isEmpty()) {
                            p.heldCommit += message;
                            continue;
                        }
                        if (armedHere) {
                            p.holding = true;
                            if (mode == Mode::HoldCommit) {
                                p.heldCommit = message;
                                std::lock_guard<std::mutex> lock(mutex_);
                                commitMet_ = true;
                                met_.notify_all();
                                continue;
                            }
                            // LoseAnswer and HoldAnswer send the COMMIT on and mark the next
                            // server bytes as its answer.
                            p.answerDue = true;
                        }
                        sendAll(p.server, message);
                    }
                }
            }
            if (p.server >= 0 && s.fd == p.server && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    closeServer(p);
                    closeClient(p);
                    continue;
                }
                const QByteArray bytes(buffer, n);
                // A recv may return only part of the answer. HoldAnswer keeps appending further
                // chunks because holding stays true, while LoseAnswer cuts both sides at the first
                // chunk.
                if (p.holding && p.answerDue) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (mode == Mode::LoseAnswer) {
                        // The server committed; the client never hears it.
                        closeClient(p);
                        closeServer(p);
                        p.holding = false;
                    } else {
                        p.heldAnswer += bytes;
                    }
                    commitMet_ = true;
                    met_.notify_all();
                    continue;
                }
                if (p.client >= 0)
                    sendAll(p.client, bytes);
            }
        }
    }
    // Closes whatever is still open once a stop was asked or poll failed.
    for (Pair& p : pairs) {
        closeClient(p);
        closeServer(p);
    }
}

} // namespace testsupport
