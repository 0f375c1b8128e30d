#include "platform/DatabaseFolder.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace databasefolder {

namespace {

// The file system layer SQLite is asked to use for a file in a held
// folder: the system's own in every respect, except that a name under
// /proc/self/fd/<n>/ stays as it is. SQLite's own layer resolves every
// link of a name into a path before it opens it, /proc/self/fd/<n> too -
// and a path is what a rename on the way can redirect.
constexpr char kLayer[] = "quorix-ordner";

sqlite3_vfs* systemLayer = nullptr;
sqlite3_vfs heldLayer;

// "/proc/self/fd/<digits>/<a plain name>": a file in a folder held open.
bool inHeldFolder(const char* path)
{
    static const char prefix[] = "/proc/self/fd/";
    if (std::strncmp(path, prefix, sizeof prefix - 1) != 0)
        return false;
    const char* p = path + sizeof prefix - 1;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p != '/')
        return false;
    ++p;
    return *p != '\0' && std::strchr(p, '/') == nullptr && std::strcmp(p, ".") != 0 && std::strcmp(p, "..") != 0;
}

int fullPathname(sqlite3_vfs*, const char* path, int size, char* out)
{
    if (!inHeldFolder(path))
        return systemLayer->xFullPathname(systemLayer, path, size, out);
    const size_t length = std::strlen(path);
    if (size < 0 || length + 1 > size_t(size))
        return SQLITE_CANTOPEN;
    std::memcpy(out, path, length + 1);
    return SQLITE_OK;
}

// Whether the layer is there (made once).
bool registerLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (!system)
            return;
        heldLayer = *system;
        heldLayer.pNext = nullptr;
        heldLayer.zName = kLayer;
        heldLayer.xFullPathname = fullPathname;
        systemLayer = system;
        if (sqlite3_vfs_register(&heldLayer, 0) != SQLITE_OK)
            systemLayer = nullptr;
    });
    return systemLayer != nullptr;
}

} // namespace

int reach(const QString& file, Place& place, QString* reason)
{
    release(place);
    if (file.trimmed().isEmpty()) {
        if (reason)
            *reason = QStringLiteral("Die Verbindung nennt keine Datenbankdatei");
        return ENOENT;
    }
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(file));
    filehandle::LinkRefusal refused;
    int folder = -1;
    QString name;
    int error = filehandle::openFolderOf(absolute, &folder, &name, &refused);
    if (error == 0) {
        // A link still at the name is another user's: SQLite does not
        // follow it, and the program reads nothing through it.
        struct stat st {};
        if (::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            ::close(folder);
            refused.link = absolute;
            refused.owner = st.st_uid;
            if (reason)
                *reason = filehandle::refusalReason(refused, filehandle::Access::Read);
            return filehandle::kForeignLink;
        }
    }
    if (error != 0) {
        if (reason)
            *reason = error == filehandle::kForeignLink
                          ? filehandle::refusalReason(refused, filehandle::Access::Write)
                          : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(absolute),
                                                         filehandle::openReason(error, absolute));
        return error;
    }
    if (!registerLayer()) {
        ::close(folder);
        if (reason)
            *reason = QStringLiteral("Die Datenbank %1 kann nicht über ihren Ordner geöffnet werden")
                          .arg(QDir::toNativeSeparators(absolute));
        return EINVAL;
    }
    place.folder = folder;
    place.name = name;
    // The path as the folder's handle names it now (links resolved), else
    // as named.
    char named[4096];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t size = ::readlink(self.constData(), named, sizeof named);
    place.path = size > 0 && size < ssize_t(sizeof named) && named[0] == '/'
                     ? QDir(QFile::decodeName(QByteArray(named, size))).filePath(name)
                     : absolute;
    return 0;
}

QString sqliteName(const Place& place)
{
    // No folder held: a name that never opens (there is no handle -1).
    if (place.folder < 0)
        return QStringLiteral("file:/proc/self/fd/-1/nicht-erreicht?mode=ro");
    const QByteArray path =
        "/proc/self/fd/" + QByteArray::number(place.folder) + '/' + QUrl::toPercentEncoding(place.name, "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?vfs=") + QLatin1String(kLayer);
}

void release(Place& place)
{
    if (place.folder >= 0)
        ::close(place.folder);
    place = Place();
}

} // namespace databasefolder
