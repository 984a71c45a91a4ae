/*
 * Tests DeviceAccess, which explains why a serial device could not be opened. permissionHint takes
 * a device's owner, group and mode, the runner (name, uid, groups) and whether the program is the
 * desktop one or the service. It returns a parenthetical of facts followed by advice that depends
 * on which permission is missing. modeText renders a stat mode as a ten-character ls-style string.
 * deviceFacts reads a real file's owner, group and mode, and explainOpenFailure turns an open
 * error into a message that starts with the path.
 */
#include "system/DeviceAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using DeviceAccess::Program;

// Lets Program serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DeviceAccess::Program)

namespace
{

const QString Alice = QStringLiteral("alice");
const QString Service = QStringLiteral("velkbrix-switcher1");

// Facts as the desktop program's runner states them, with uid 1000; this matches the runner the
// test builds for Program::Desktop.
QString aliceFacts(const QString &device, const QString &groups)
{
    return QStringLiteral(" (%1; velkbrix runs as alice, uid 1000, groups %2)").arg(device, groups);
}

// Same facts for the service runner, whose uid 61000 the test uses for Program::Service.
QString serviceFacts(const QString &device, const QString &groups)
{
    return QStringLiteral(" (%1; velkbrixd runs as velkbrix-switcher1, uid 61000, groups %2)")
        .arg(device, groups);
}

// Appears whenever joining a group cannot help, because the group is not one to join or its mode
// bits fall short.
const QString Rule = QStringLiteral("a udev rule that gives the device to the group dialout with "
                                    "mode 0660 (GROUP=\"dialout\", MODE=\"0660\") fixes that");
const QString AliceJoins = QStringLiteral("sudo adduser alice dialout, then log in again");
// The joining advice differs by program, and the Manual suffix ends only the service rows.
const QString ServiceJoins =
    QStringLiteral("SupplementaryGroups=dialout in the unit (systemctl edit velkbrix@NAME)");
const QString Manual = QStringLiteral(", as man velkbrixd explains");

} // namespace

class tst_DeviceAccess : public QObject
{
    Q_OBJECT

private slots:
    void permissionHint_data();
    void permissionHint();
    void modeText_data();
    void modeText();
    void factsOfThisProcess();
    void missingDeviceHasNoFacts();
    void deviceThisUserMayOpenGetsNoHint();
};

void tst_DeviceAccess::permissionHint_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<Program>("program");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("hint");

    // Octal 020660 is the character-device type bit 020000 plus permissions 0660, rendered
    // "crw-rw---- root:dialout".
    QTest::newRow("desktop user not in dialout")
        << "root"
        << "dialout" << 020660u << Program::Desktop << QStringList{Alice, "cdrom"}
        << aliceFacts("crw-rw---- root:dialout", "alice,cdrom") +
               "; to use it, put alice in the group dialout: " + AliceJoins;
    QTest::newRow("desktop user not in uucp")
        << "uucp"
        << "uucp" << 020660u << Program::Desktop << QStringList{Alice}
        << aliceFacts("crw-rw---- uucp:uucp", "alice") +
               "; to use it, put alice in the group uucp: sudo adduser alice uucp, then log in "
               "again";
    QTest::newRow("service not in dialout")
        << "root"
        << "dialout" << 020660u << Program::Service << QStringList{Service}
        << serviceFacts("crw-rw---- root:dialout", "velkbrix-switcher1") +
               "; to use it, put the service in the group dialout: " + ServiceJoins + Manual;
    // Mode 0620 gives tty write only, so the hint names tty as unjoinable, gives the rule, and
    // adds the join advice because alice is not in dialout; the next row drops that advice once
    // she is.
    QTest::newRow("desktop user not in dialout, device of tty")
        << "root"
        << "tty" << 020620u << Program::Desktop << QStringList{Alice}
        << aliceFacts("crw--w---- root:tty", "alice") +
               "; the group tty is not one for users to join: " + Rule +
               ", with alice in that group: " + AliceJoins;
    QTest::newRow("desktop user in dialout, device of tty")
        << "root"
        << "tty" << 020620u << Program::Desktop << QStringList{Alice, "dialout"}
        << aliceFacts("crw--w---- root:tty", "alice,dialout") +
               "; the group tty is not one for users to join: " + Rule;
    // Group root is treated like tty; the service is already in dialout, so only the rule and
    // Manual follow.
    QTest::newRow("service in dialout, device of root")
        << "root"
        << "root" << 020600u << Program::Service << QStringList{Service, "dialout"}
        << serviceFacts("crw------- root:root", "velkbrix-switcher1,dialout") +
               "; the group root is not one for users to join: " + Rule + Manual;
    QTest::newRow("service not in dialout, device of tty")
        << "root"
        << "tty" << 020620u << Program::Service << QStringList{Service}
        << serviceFacts("crw--w---- root:tty", "velkbrix-switcher1") +
               "; the group tty is not one for users to join: " + Rule +
               ", with the service in that group: " + ServiceJoins + Manual;
    // Membership is present but 0640 lets the group only read, so the hint blames the mode rather
    // than membership.
    QTest::newRow("desktop user in dialout, group may only read")
        << "root"
        << "dialout" << 020640u << Program::Desktop << QStringList{Alice, "dialout"}
        << aliceFacts("crw-r----- root:dialout", "alice,dialout") +
               "; alice is in the group dialout already, but its mode does not let that group "
               "read and write it: " +
               Rule;
    QTest::newRow("service in dialout, group may only read")
        << "root"
        << "dialout" << 020640u << Program::Service << QStringList{Service, "dialout"}
        << serviceFacts("crw-r----- root:dialout", "velkbrix-switcher1,dialout") +
               "; velkbrix-switcher1 is in the group dialout already, but its mode does not let "
               "that group read and write it: " +
               Rule + Manual;
    // Both faults at once: the mode must change through the rule and alice must still join, so
    // both parts appear.
    QTest::newRow("desktop user not in dialout, group may only read")
        << "root"
        << "dialout" << 020640u << Program::Desktop << QStringList{Alice}
        << aliceFacts("crw-r----- root:dialout", "alice") +
               "; its mode does not let the group dialout read and write it, so joining that "
               "group would not help: " +
               Rule + ", with alice in that group: " + AliceJoins;
    // Mode 0060 denies the owner, and because alice owns the device the hint speaks only of the
    // owner's bits, with no join advice.
    QTest::newRow("owner without rights")
        << "alice"
        << "dialout" << 020060u << Program::Desktop << QStringList{Alice}
        << aliceFacts("c---rw---- alice:dialout", "alice") +
               "; alice owns it, but its mode does not let the owner read and write it: " + Rule;
    // When owner, group and mode all allow access, the hint is only the facts, with no advice.
    QTest::newRow("mode allows, something else refuses")
        << "root"
        << "dialout" << 020660u << Program::Desktop << QStringList{Alice, "dialout"}
        << aliceFacts("crw-rw---- root:dialout", "alice,dialout");
}

void tst_DeviceAccess::permissionHint()
{
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(uint, mode);
    QFETCH(Program, program);
    QFETCH(QStringList, groups);
    QFETCH(QString, hint);

    // The runner's name is the first entry of groups; uid follows the program kind, 61000 for the
    // service and 1000 otherwise.
    const DeviceAccess::Runner runner = {groups.constFirst(),
                                         program == Program::Service ? 61000u : 1000u, groups};
    QCOMPARE(DeviceAccess::permissionHint({owner, group, mode}, runner, program), hint);
}

void tst_DeviceAccess::modeText_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("text");

    // The leading letter gives the file type: c, b, -, d or p; for example, the pipe's 0602
    // renders "prw-----w-".
    QTest::newRow("serial device") << uint(S_IFCHR | 0660) << "crw-rw----";
    QTest::newRow("block device") << uint(S_IFBLK | 0640) << "brw-r-----";
    QTest::newRow("regular file") << uint(S_IFREG | 0644) << "-rw-r--r--";
    QTest::newRow("folder") << uint(S_IFDIR | 0755) << "drwxr-xr-x";
    QTest::newRow("pipe") << uint(S_IFIFO | 0602) << "prw-----w-";
}

void tst_DeviceAccess::modeText()
{
    QFETCH(uint, mode);
    QFETCH(QString, text);

    QCOMPARE(DeviceAccess::modeText(mode), text);
}

void tst_DeviceAccess::factsOfThisProcess()
{
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("device"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // chmod sets the exact mode after creation, whatever the umask, so the expected text
    // "-rw----r--" holds.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0604), 0);

    const DeviceAccess::Runner runner = DeviceAccess::currentRunner();
    QCOMPARE(runner.uid, uint(::geteuid()));
    const auto facts = DeviceAccess::deviceFacts(path);
    QVERIFY(facts);
    // A file this process created belongs to its runner, with the group taken as the runner's
    // first group.
    QCOMPARE(facts->owner, runner.name);
    QCOMPARE(facts->group, runner.groups.constFirst());
    QCOMPARE(DeviceAccess::modeText(facts->mode), QStringLiteral("-rw----r--"));
}

void tst_DeviceAccess::missingDeviceHasNoFacts()
{
    const QTemporaryDir dir;
    // A path that does not exist yields empty facts, tested through the result's boolean
    // conversion.
    QVERIFY(!DeviceAccess::deviceFacts(dir.filePath(QStringLiteral("com1"))));
}

// Refused for another reason (held by another program, say): nothing about permissions.
void tst_DeviceAccess::deviceThisUserMayOpenGetsNoHint()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));

    // The file was made by this user, so its permissions allow opening, and the message is just
    // the path, ": " and the error, with no hint.
    QCOMPARE(DeviceAccess::explainOpenFailure(path, QStringLiteral("Device or resource busy"),
                                              Program::Service),
             path + QStringLiteral(": Device or resource busy"));
}

QTEST_GUILESS_MAIN(tst_DeviceAccess)
#include "tst_deviceaccess.moc"
