#pragma once
// Another program holding a lock file: a child process takes it (as every
// program takes a lock file) and keeps it until the test lets go. With
// `as`, the child is a program of that user.

#include <QString>

#include <sys/types.h>

namespace testsupport {

class OtherUser;

class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const QString& lockFile, const OtherUser* as = nullptr);
    // Lets go and waits for the child.
    ~LockHeldElsewhere();
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Whether the child took the lock.
    bool held() const { return held_; }
    pid_t pid() const { return child_; }
    void release();

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

} // namespace testsupport
