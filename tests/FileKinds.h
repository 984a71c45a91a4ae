#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What one of the program's file names stands for when the program reaches it.
enum class FileKind {
    Absent,
    Regular,
    LinkToRegular,
    LinkToFifo,
    LinkToDevice,
    LinkToDirectory,
    DanglingLink,
    Fifo,
    Device,
    Directory,
};
Q_DECLARE_METATYPE(FileKind)

// Makes a name stand for one kind of entry: a regular file, a pipe, a device or a directory in
// place, or a symbolic link to one of those kept in a folder of its own outside the program's.
// Every pipe, device and directory it makes is remembered, so that a test can check afterwards
// that each is still there, of the same type and the same inode.
class FileKindFixture
{
public:
    explicit FileKindFixture(const QString &path) : m_path(path) {}

    // Empty when made, else why the system refused: a device node needs CAP_MKNOD. The device
    // is a private copy of the null device; the machine's own device nodes are never touched.
    QString make(FileKind kind, const QByteArray &content = {});

    // For the link kinds, the path the link names.
    QString target() const { return m_target; }
    // The folder that holds link targets, and what it holds now.
    QStringList elsewhereEntries() const;
    // Every node made whose type, inode or device number is no longer what it was.
    QStringList disturbedNodes() const;

private:
    QString makeNode(FileKind kind, const QString &path);

    QString m_path;
    QString m_target;
    QTemporaryDir m_elsewhere;
    QMap<QString, QString> m_identities;
};
