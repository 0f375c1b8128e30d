#pragma once
// What tests of a shared folder ask of the other user (testsupport::OtherUser).

#include "tests/support/TestSupport.h"

#include <QString>

// Declares `user`, the other user, in a test body and skips the test where
// there is none to try it as.
#define OTHER_USER_OR_SKIP(user)                                                                                       \
    const testsupport::OtherUser user;                                                                                 \
    if (!(user).available())                                                                                           \
    GTEST_SKIP() << (user).skipReason().toStdString()

namespace testsupport {

// What `user` may do with `path`, asked as that user (access(2)): "r" or
// "-", then "w" or "-".
QString rightsAs(const OtherUser& user, const QString& path);

// The folder and everything in it root's, of group `gid` and the group's to
// write: folders setgid 2775, files 0664 (a workshop's group folder).
void givenToTheGroup(const QString& folder, unsigned gid);

} // namespace testsupport
