/*
 * Creates, at a fixture's path, a file of a chosen kind: a regular file, a fifo, a character
 * device, a directory, or a symbolic link to one of these or to nothing, the link's target living
 * in a separate folder. Each call returns an empty string on success or a reason for the failure.
 * Every node made through makeNode has its identity recorded, so disturbedNodes() can later name
 * any that was replaced, changed type or disappeared.
 */
#include "FileKinds.h"
#include "FileBytes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{

QString identityOf(const QString &path)
{
    struct stat entry;
    // lstat describes a link itself rather than its target; a missing path reads "gone".
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("gone");
    // The type is written in octal, so a directory gives "type 40000".
    return QStringLiteral("type %1 inode %2 device %3")
        .arg(entry.st_mode & S_IFMT, 0, 8)
        .arg(entry.st_ino)
        .arg(entry.st_rdev);
}

QString systemRefusal(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

FileKind linkedKind(FileKind kind)
{
    switch (kind) {
    case FileKind::LinkToRegular:
        return FileKind::Regular;
    case FileKind::LinkToFifo:
        return FileKind::Fifo;
    case FileKind::LinkToDevice:
        return FileKind::Device;
    case FileKind::LinkToDirectory:
        return FileKind::Directory;
    default:
        // Every kind that is not a link to something maps to Absent, DanglingLink included.
        return FileKind::Absent;
    }
}

bool isLink(FileKind kind)
{
    return linkedKind(kind) != FileKind::Absent || kind == FileKind::DanglingLink;
}

} // namespace

QString FileKindFixture::make(FileKind kind, const QByteArray &content)
{
    if (kind == FileKind::Absent)
        return {};
    if (!isLink(kind)) {
        if (kind == FileKind::Regular)
            return writeAll(m_path, content) ? QString() : QStringLiteral("cannot write");
        return makeNode(kind, m_path);
    }
    m_target = m_elsewhere.filePath(QStringLiteral("target"));
    const FileKind linked = linkedKind(kind);
    if (linked == FileKind::Regular && !writeAll(m_target, content))
        return QStringLiteral("cannot write the target");
    // A dangling link maps to Absent, so no target is made and the link points at a path that does
    // not exist.
    if (linked != FileKind::Regular && linked != FileKind::Absent) {
        if (const QString refusal = makeNode(linked, m_target); !refusal.isEmpty())
            return refusal;
    }
    return QFile::link(m_target, m_path) ? QString() : QStringLiteral("cannot link");
}

QString FileKindFixture::makeNode(FileKind kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == FileKind::Fifo && ::mkfifo(name.constData(), 0600) != 0)
        return systemRefusal("mkfifo");
    if (kind == FileKind::Device && ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        return systemRefusal("mknod of a private null device (needs root or CAP_MKNOD)");
    if (kind == FileKind::Directory && ::mkdir(name.constData(), 0700) != 0)
        return systemRefusal("mkdir");
    // Only nodes made here are recorded; regular files and the links themselves are not.
    m_identities.insert(path, identityOf(path));
    return {};
}

QStringList FileKindFixture::elsewhereEntries() const
{
    return QDir(m_elsewhere.path())
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

QStringList FileKindFixture::disturbedNodes() const
{
    QStringList disturbed;
    for (auto node = m_identities.cbegin(); node != m_identities.cend(); ++node) {
        if (identityOf(node.key()) != node.value())
            disturbed << node.key() + QStringLiteral(": was ") + node.value() +
                             QStringLiteral(", now ") + identityOf(node.key());
    }
    return disturbed;
}
