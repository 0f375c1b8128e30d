#include "tests/support/OtherUsers.h"

#include <QFile>
#include <unistd.h>

namespace testsupport {

QString rightsAs(const OtherUser& user, const QString& path)
{
    return user.run([&] {
        const QByteArray name = QFile::encodeName(path);
        return QStringLiteral("%1%2")
            .arg(::access(name.constData(), R_OK) == 0 ? 'r' : '-')
            .arg(::access(name.constData(), W_OK) == 0 ? 'w' : '-');
    });
}

} // namespace testsupport
