// Linux's extended attributes, its access control lists among them (the kernel keeps an ACL
// as the attributes "system.posix_acl_access" and, for a folder, "system.posix_acl_default").

#include "fileio/posix/extensions.h"

#include <QByteArray>
#include <QList>

#include <sys/xattr.h>

#include <cerrno>

namespace vanterel::posix {

namespace {

// The names of a file's extended attributes; false when they cannot be read. A file system
// without attributes has none.
bool attributeNames(int fd, QList<QByteArray> &names)
{
    QByteArray list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        list.resize(size);
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, list.data(), size_t(size));
        if (n >= 0) {
            list.truncate(n);
            break;
        }
        if (errno != ERANGE) // ERANGE: one was added meanwhile
            return false;
    }
    for (const QByteArray &name : list.split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return true;
}

// The value of one attribute; false when it cannot be read (ENODATA: it is not there).
bool attributeValue(int fd, const QByteArray &name, QByteArray &value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t n
            = size == 0 ? 0 : ::fgetxattr(fd, name.constData(), value.data(), size_t(size));
        if (n >= 0) {
            value.truncate(n);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

} // namespace

bool carryAttributes(int from, int to)
{
    QList<QByteArray> wanted, present;
    if (!attributeNames(from, wanted) || !attributeNames(to, present))
        return false;
    for (const QByteArray &name : present)
        if (!wanted.contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    for (const QByteArray &name : wanted) {
        QByteArray value, current;
        if (!attributeValue(from, name, value))
            return false;
        // An attribute the new file has already (a security label) is left alone: setting it
        // may need rights that keeping it does not.
        if (attributeValue(to, name, current) && current == value)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

int handedDownMode(const QByteArray &folder, unsigned mode)
{
    QByteArray list(4 + 8 * 64, Qt::Uninitialized);
    ssize_t n = ::getxattr(
        folder.constData(), "system.posix_acl_default", list.data(), size_t(list.size()));
    if (n < 0 && errno == ERANGE) {
        list.resize(XATTR_SIZE_MAX);
        n = ::getxattr(
            folder.constData(), "system.posix_acl_default", list.data(), size_t(list.size()));
    }
    if (n < 4)
        return -1;
    // A version, then (tag, permissions, id) entries in little-endian order.
    const auto field = [&](qsizetype at) {
        return unsigned(uchar(list[at])) | unsigned(uchar(list[at + 1])) << 8;
    };
    unsigned owner = 7, group = 7, mask = 8, others = 7;
    for (qsizetype at = 4; at + 8 <= n; at += 8) {
        const unsigned permissions = field(at + 2) & 7;
        switch (field(at)) {
        case 0x01:
            owner = permissions;
            break;
        case 0x04:
            group = permissions;
            break;
        case 0x10:
            mask = permissions;
            break;
        case 0x20:
            others = permissions;
            break;
        default:
            break;
        }
    }
    const unsigned groupClass = mask == 8 ? group : mask;
    return int(mode & (owner << 6 | groupClass << 3 | others) & 0777);
}

} // namespace vanterel::posix
