#include "tests/support/foundation/LockHolder.h"

#include "foundation/SharedFile.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

LockHeldElsewhere::LockHeldElsewhere(const QString& lockFile, const OtherUser* as)
{
    // Not handed on to programs the test starts meanwhile (a batch run
    // waiting for the lock would keep the line open, and the holder with it).
    int taken[2], release[2];
    if (::pipe2(taken, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(taken[0]);
        ::close(taken[1]);
        return;
    }
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
        ::close(taken[0]);
        ::close(release[1]);
        SharedFileHandle lock;
        char code = 99;
        if (!as || as->become())
            code = char(TakeLockFile(lockFile, lock, 0));
        (void)!::write(taken[1], &code, 1);
        (void)!::read(release[0], &code, 1); // until the test lets go
        ::_exit(0);
    }
    ::close(taken[1]);
    ::close(release[0]);
    release_ = release[1];
    char code = 99;
    held_ = child_ > 0 && ::read(taken[0], &code, 1) == 1 && code == SharedOk;
    ::close(taken[0]);
}

LockHeldElsewhere::~LockHeldElsewhere() { release(); }

void LockHeldElsewhere::release()
{
    if (release_ >= 0)
        ::close(release_);
    release_ = -1;
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    child_ = -1;
    held_ = false;
}

} // namespace testsupport
