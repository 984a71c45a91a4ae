/*
 * Tests the setup dialog that edits the bridge's stored settings: its fixed look, how it loads
 * stored values, the IP address normaliser it uses, and above all what Ok does. Test cases are
 * data. Stored is a comparable copy of the settings, read with current() and written with store().
 * Edits lists the controls to change, and apply() puts them into the dialog. okHandler runs each
 * case against a Rig holding a live bridge on com1. It checks the settings afterwards, the boxes
 * requested, how many connection attempts and device opens Ok caused, which terminal is held open,
 * and whether the dialog stays up. Other tests cover Cancel, the file Ok writes, key filters,
 * paste, Enter and Escape, and modal use from the main window.
 */
#include "DeviceOpenWatch.h"
#include "FileBytes.h"
#include "ModalDriver.h"
#include "WindowFixture.h"
#include "bridge/IPAddressEntry.h"
#include "controls/Failure.h"
#include "windows/frmSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace
{

// The settings the dialog edits, with the defaults as initial values.
struct Stored {
    int ipPort = 1260;
    QString ipAddress = QStringLiteral("127.0.0.1");
    int commPort = 1;
    QString baudRate = QStringLiteral("9600");
    bool autoConnect = false;
    bool sendOnConnect = false;
    QString sendString{};

    // The defaulted comparison lets one QCOMPARE check all seven members. The toString overload
    // below supplies the text shown when they differ.
    bool operator==(const Stored &) const = default;
};

// QTest finds this overload for Stored, so a failed comparison prints each side as address:port,
// com number, quoted speed, the two options and the quoted text. QTest::toString returns a buffer
// that QTest frees after printing.
char *toString(const Stored &s)
{
    return QTest::toString(QStringLiteral("%1:%2 com%3 at \"%4\" auto=%5 send=%6 text=\"%7\"")
                               .arg(s.ipAddress)
                               .arg(s.ipPort)
                               .arg(s.commPort)
                               .arg(s.baudRate)
                               .arg(s.autoConnect)
                               .arg(s.sendOnConnect)
                               .arg(s.sendString));
}

// Copies the bridge's live settings into a Stored. isTrue turns the stored flags into bools so
// they compare with the data columns.
Stored current(const Bridge &bridge)
{
    const StoredSettings &s = bridge.settings();
    return {s.IPPort,    s.IPAddress,           s.CommPort,
            s.BaudRate,  isTrue(s.AutoConnect), isTrue(s.SendOnConnect),
            s.SendString};
}

// Builds a fresh StoredSettings from every member of s and hands it to useSettings. commPort is
// narrowed to std::int16_t, and toFlag turns each bool back into a stored flag.
void store(Bridge &bridge, const Stored &s)
{
    StoredSettings settings;
    settings.IPPort = s.ipPort;
    settings.IPAddress = s.ipAddress;
    settings.CommPort = std::int16_t(s.commPort);
    settings.BaudRate = s.baudRate;
    settings.AutoConnect = toFlag(s.autoConnect);
    settings.SendOnConnect = toFlag(s.sendOnConnect);
    settings.SendString = s.sendString;
    bridge.useSettings(settings);
}

// What the operator changes in the dialog; fields left empty are not touched. Texts are put
// into the boxes as a paste would, past the key filters.
struct Edits {
    std::optional<QString> port{};
    std::optional<QString> address{};
    std::optional<int> serialPosition{};
    std::optional<QString> speed{};
    std::optional<bool> autoConnect{};
    std::optional<bool> sendOnConnect{};
    std::optional<QString> sendString{};
};

// Only engaged fields touch a control. setText and setCurrentIndex are not key presses, so the key
// filters never see these texts. serialPosition is a list index, so 0 is Com 1. The speed is
// chosen by its text: findText gives -1 for a speed not in the list, and setting index -1 leaves
// the list with no selection.
void apply(const Edits &e, frmSetup &dialog)
{
    if (e.port)
        dialog.txtIpPort->setText(*e.port);
    if (e.address)
        dialog.txtIPAddr->setText(*e.address);
    if (e.serialPosition)
        dialog.cmboComPort->setCurrentIndex(*e.serialPosition);
    if (e.speed)
        dialog.cmboBaudRate->setCurrentIndex(dialog.cmboBaudRate->findText(*e.speed));
    if (e.autoConnect)
        dialog.chkAutoReconnect->setChecked(*e.autoConnect);
    if (e.sendOnConnect)
        dialog.chkSendonConnect->setChecked(*e.sendOnConnect);
    if (e.sendString)
        dialog.txtSendOnConnect->setText(*e.sendString);
}

// Title and text of the three boxes Ok can request, joined the way shownBoxes() formats them.
const QString RangeBox =
    QStringLiteral("Port Error: Invalid IP Port #. Please reenter a number between 1 and 65535");
const QString CharacterBox =
    QStringLiteral("Port Error: Invalid character in IP Port.  Please Re-enter");
const QString OpenBox = QStringLiteral("Port Error: Unable to open Comm Port.");

// Turns each box request the fixture collected into "title: text", in arrival order, so a case can
// compare them as one list.
QStringList shownBoxes(const BridgeFixture &fixture)
{
    QStringList shown;
    for (const MessageRequest &box : fixture.boxes)
        shown.append(box.title + QStringLiteral(": ") + box.text);
    return shown;
}

// Every connection attempt of the bridge starts with a host look-up, even for an address.
int connectAttempts(const QSignalSpy &states)
{
    // Counts the recorded states equal to HostLookupState. Each attempt passes through that state
    // once, so the count is the number of connection attempts.
    return int(std::count_if(states.cbegin(), states.cend(), [](const QList<QVariant> &args) {
        return args.at(0).value<QAbstractSocket::SocketState>() == QAbstractSocket::HostLookupState;
    }));
}

// A running bridge on com1, with a second pseudo-terminal as com2 and a com3 whose device is
// missing. Opens of both terminals are counted from the moment the bridge has started.
class Rig
{
public:
    // The second terminal and the com3 link to a nonexistent path are made before load(), so the
    // bridge can find them. The watch is created only after load(), so opening com1 at start-up is
    // not among the counts a test takes.
    Rig()
    {
        secondPty.open();
        secondPty.linkAs(fixture.folder(), QStringLiteral("com2"));
        QFile::link(QStringLiteral("/nonexistent/serial-device"),
                    fixture.folder() + QStringLiteral("/com3"));
        fixture.load();
        watch = std::make_unique<DeviceOpenWatch>(
            QStringList{fixture.pty.slavePath(), secondPty.slavePath()});
    }

    // The terminal whose device the bridge holds open; the harness keeps one descriptor on
    // each itself.
    QString deviceInUse() const
    {
        // Returns the first terminal with more than that one descriptor, checking com1 before
        // com2. It gives "none" when the bridge holds neither, as after a failed open of com3.
        if (DeviceOpenWatch::descriptorsOn(fixture.pty.slavePath()) > 1)
            return QStringLiteral("com1");
        if (DeviceOpenWatch::descriptorsOn(secondPty.slavePath()) > 1)
            return QStringLiteral("com2");
        return QStringLiteral("none");
    }

    WindowFixture fixture;
    PseudoTerminal secondPty;
    // Watches the slave paths of both terminals. Tests take the number of opens from it with
    // takeOpenCount().
    std::unique_ptr<DeviceOpenWatch> watch;
};

} // namespace

// Registering Stored and Edits lets them serve as QTest data columns.
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(Edits)

class tst_frmSetup : public QObject
{
    Q_OBJECT

private slots:
    void windowProperties();
    void layout_data();
    void layout();
    void labelsShowTheirWholeText();
    void tabOrder();
    void loadFields_data();
    void loadFields();
    void normalizeIPAddress_data();
    void normalizeIPAddress();
    void okHandler_data();
    void okHandler();
    void cancelAndCloseBoxStoreNothing_data();
    void cancelAndCloseBoxStoreNothing();
    void rejectedOkThenCancel();
    void failedReopenThenOkAgain();
    void okWritesChangedSettingsAtOnce_data();
    void okWritesChangedSettingsAtOnce();
    void okAfterShutdownWritesNothingMore();
    void portChangeReachesTheNewServer();
    void keyFilters_data();
    void keyFilters();
    void pasteIsNotFiltered();
    void enterAndEscape_data();
    void enterAndEscape();
    void forwardingGoesOnWhileOpen();
};

void tst_frmSetup::windowProperties()
{
    // A bridge that was never loaded is enough for checks of the dialog's look.
    Bridge bridge;
    frmSetup dialog(bridge);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(dialog.size(), QSize(302, 353));
    // Unlike the about dialog, this window is not fixed in size and offers minimise and maximise.
    QVERIFY(dialog.maximumSize() != dialog.minimumSize());
    QVERIFY(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(dialog.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    QVERIFY(!dialog.cmboComPort->isEditable());
    QVERIFY(!dialog.cmboBaudRate->isEditable());
    QCOMPARE(dialog.txtSendOnConnect->maxLength(), 30);
    for (QPushButton *button : {dialog.cmdOk, dialog.cmdCancel})
        QVERIFY(!button->isDefault() && !button->autoDefault());

    QStringList ports;
    for (int i = 0; i < dialog.cmboComPort->count(); ++i)
        ports.append(dialog.cmboComPort->itemText(i));
    // Sixteen entries, "Com" followed by two spaces and the number. Entry 9 shows that two-digit
    // numbers keep the same form.
    QCOMPARE(ports.size(), 16);
    QCOMPARE(ports.first(), QStringLiteral("Com  1"));
    QCOMPARE(ports.at(9), QStringLiteral("Com  10"));
    QCOMPARE(ports.last(), QStringLiteral("Com  16"));
    QStringList speeds;
    for (int i = 0; i < dialog.cmboBaudRate->count(); ++i)
        speeds.append(dialog.cmboBaudRate->itemText(i));
    // The speeds in list order. A stored speed outside this list shows as no selection (see
    // loadFields).
    QCOMPARE(speeds,
             QStringList({"2400", "9600", "14400", "19200", "38400", "57600", "115200", "128000"}));
}

void tst_frmSetup::layout_data()
{
    // Each row names a control and the widget that must be its parent ("window" meaning the
    // dialog). It also gives the control's geometry in that parent's coordinates, its caption if
    // its kind has one, and its tool tip. Both IP boxes share one tip.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");

    const QString serverTip = QStringLiteral("Select IP Port - Default is 1260");
    QTest::newRow("frCommPort") << "frCommPort"
                                << "window" << QRect(8, 8, 281, 89) << "Server Module"
                                << "";
    QTest::newRow("lblComPort") << "lblComPort"
                                << "frCommPort" << QRect(16, 16, 185, 25) << "Serial Port"
                                << "";
    QTest::newRow("cmboComPort") << "cmboComPort"
                                 << "frCommPort" << QRect(88, 16, 105, 21) << ""
                                 << "Select Current Serial Port for Switcher";
    QTest::newRow("lblBaudRate") << "lblBaudRate"
                                 << "frCommPort" << QRect(16, 51, 185, 33) << "Baud Rate"
                                 << "";
    QTest::newRow("cmboBaudRate") << "cmboBaudRate"
                                  << "frCommPort" << QRect(88, 51, 105, 21) << ""
                                  << "Select Baud Rate of Serial Port";
    QTest::newRow("chkAutoReconnect") << "chkAutoReconnect"
                                      << "window" << QRect(16, 112, 153, 25) << "Auto Reconnect"
                                      << "";
    QTest::newRow("chkSendonConnect") << "chkSendonConnect"
                                      << "window" << QRect(16, 152, 129, 25) << "Send on Connect"
                                      << "";
    QTest::newRow("txtSendOnConnect") << "txtSendOnConnect"
                                      << "window" << QRect(176, 153, 113, 21) << ""
                                      << "";
    QTest::newRow("frServer") << "frServer"
                              << "window" << QRect(8, 192, 281, 89) << "Server Module"
                              << "";
    QTest::newRow("lblIPAddr") << "lblIPAddr"
                               << "frServer" << QRect(16, 24, 57, 17) << "IP Address"
                               << "";
    QTest::newRow("txtIPAddr") << "txtIPAddr"
                               << "frServer" << QRect(88, 24, 129, 21) << "" << serverTip;
    QTest::newRow("lblIpPort") << "lblIpPort"
                               << "frServer" << QRect(16, 56, 57, 17) << "IP Port"
                               << "";
    QTest::newRow("txtIpPort") << "txtIpPort"
                               << "frServer" << QRect(88, 56, 129, 21) << "" << serverTip;
    QTest::newRow("cmdOk") << "cmdOk"
                           << "window" << QRect(72, 296, 65, 33) << "&Ok"
                           << "";
    QTest::newRow("cmdCancel") << "cmdCancel"
                               << "window" << QRect(168, 296, 65, 33) << "&Cancel"
                               << "";
}

void tst_frmSetup::layout()
{
    QFETCH(QString, control);
    QFETCH(QString, inside);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, tip);

    Bridge bridge;
    frmSetup dialog(bridge);
    const QMap<QString, QWidget *> controls = {
        {"window", &dialog},
        {"frCommPort", dialog.frCommPort},
        {"lblComPort", dialog.lblComPort},
        {"cmboComPort", dialog.cmboComPort},
        {"lblBaudRate", dialog.lblBaudRate},
        {"cmboBaudRate", dialog.cmboBaudRate},
        {"chkAutoReconnect", dialog.chkAutoReconnect},
        {"chkSendonConnect", dialog.chkSendonConnect},
        {"txtSendOnConnect", dialog.txtSendOnConnect},
        {"frServer", dialog.frServer},
        {"lblIPAddr", dialog.lblIPAddr},
        {"txtIPAddr", dialog.txtIPAddr},
        {"lblIpPort", dialog.lblIpPort},
        {"txtIpPort", dialog.txtIpPort},
        {"cmdOk", dialog.cmdOk},
        {"cmdCancel", dialog.cmdCancel},
    };
    // controls.value gives nullptr for a name not in the map, so every row's control and parent
    // names must be keys of it.
    QWidget *widget = controls.value(control);
    QCOMPARE(widget->parentWidget(), controls.value(inside));
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), tip);
    // The caption is read as each kind of control holds it: a group box's title, a label's text,
    // or a button's text (check boxes included). Combos and line edits must have an empty caption.
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    else
        QVERIFY(caption.isEmpty());
}

void tst_frmSetup::labelsShowTheirWholeText()
{
    Bridge bridge;
    frmSetup dialog(bridge);
    for (const QLabel *label :
         {dialog.lblComPort, dialog.lblBaudRate, dialog.lblIPAddr, dialog.lblIpPort}) {
        // Only the width is compared, measured in the label's own font.
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
    }
}

void tst_frmSetup::tabOrder()
{
    Bridge bridge;
    frmSetup dialog(bridge);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Ok holds the focus when the dialog is shown. Each Tab then moves to the next control in the
    // list, and the last Tab wraps back to Ok, so the cycle is complete.
    QCOMPARE(QApplication::focusWidget(), dialog.cmdOk);
    const QList<QWidget *> following = {
        dialog.cmdCancel,        dialog.txtIpPort,        dialog.txtIPAddr,
        dialog.cmboComPort,      dialog.cmboBaudRate,     dialog.chkAutoReconnect,
        dialog.chkSendonConnect, dialog.txtSendOnConnect, dialog.cmdOk};
    for (QWidget *next : following) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_frmSetup::loadFields_data()
{
    QTest::addColumn<Stored>("settings");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<int>("serialPosition");
    QTest::addColumn<QString>("speedText");

    // The serial position is the list index, so com16 is 15. A stored port outside 1 to 16, such
    // as 17 or 0, shows no selection (-1). A speed not in the list shows empty text, while the
    // port-0 row keeps the default 9600.
    QTest::newRow("defaults") << Stored{} << "1260"
                              << "127.0.0.1" << 0 << "9600";
    QTest::newRow("stored values")
        << Stored{65535, "127.1.2.3", 16, "128000", true, true, "PING^M"} << "65535"
        << "127.1.2.3" << 15 << "128000";
    QTest::newRow("port and speed outside the lists")
        << Stored{.commPort = 17, .baudRate = "4800"} << "1260"
        << "127.0.0.1" << -1 << "";
    QTest::newRow("port 0") << Stored{.commPort = 0} << "1260"
                            << "127.0.0.1" << -1 << "9600";
}

void tst_frmSetup::loadFields()
{
    QFETCH(Stored, settings);
    QFETCH(QString, portText);
    QFETCH(QString, addressText);
    QFETCH(int, serialPosition);
    QFETCH(QString, speedText);

    Bridge bridge;
    // The settings are stored before the dialog is built, because the fields are checked right
    // after construction.
    store(bridge, settings);
    frmSetup dialog(bridge);
    QCOMPARE(dialog.txtIpPort->text(), portText);
    QCOMPARE(dialog.txtIPAddr->text(), addressText);
    QCOMPARE(dialog.cmboComPort->currentIndex(), serialPosition);
    QCOMPARE(dialog.cmboBaudRate->currentText(), speedText);
    QCOMPARE(dialog.chkAutoReconnect->isChecked(), settings.autoConnect);
    QCOMPARE(dialog.chkSendonConnect->isChecked(), settings.sendOnConnect);
    QCOMPARE(dialog.txtSendOnConnect->text(), settings.sendString);
}

void tst_frmSetup::normalizeIPAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("address");

    // The rows state the rules. Leading zeros go, and a part above 255 becomes 255. A fourth part
    // with a fraction is rounded half to even (4.5 to 4, 5.5 to 6). Empty, negative or non-numeric
    // parts become 0. Fewer than three dots, or nothing after the third, return false and leave
    // the out-parameter as it was. A part of twelve digits throws Failure.
    const QString before = QStringLiteral("127.9.9.9");
    QTest::newRow("leading zeros") << "127.000.001.010" << true << false << "127.0.1.10";
    QTest::newRow("part above 255") << "300.1.1.1" << true << false << "255.1.1.1";
    QTest::newRow("fourth part with a dot, to even")
        << "127.2.3.4.5" << true << false << "127.2.3.4";
    QTest::newRow("fourth part with a dot, up") << "127.2.3.5.5" << true << false << "127.2.3.6";
    QTest::newRow("empty parts") << "...7" << true << false << "0.0.0.7";
    QTest::newRow("negative part") << "-1.2.3.4" << true << false << "0.2.3.4";
    QTest::newRow("parts without numbers") << "a.b.c.d" << true << false << "0.0.0.0";
    QTest::newRow("two dots") << "127.2.3" << false << false << before;
    QTest::newRow("nothing after the third dot") << "127.2.3." << false << false << before;
    QTest::newRow("no dot") << "" << false << false << before;
    QTest::newRow("part of twelve digits") << "127.2.3.123456789012" << false << true << before;
    QTest::newRow("first part of twelve digits") << "123456789012.2.3.4" << false << true << before;
}

void tst_frmSetup::normalizeIPAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(bool, fails);
    QFETCH(QString, address);

    // Starting from a known address lets each row tell whether the function wrote to it. A
    // rejected or throwing call must leave 127.9.9.9.
    QString normalized = QStringLiteral("127.9.9.9");
    bool returned = false;
    bool failed = false;
    // Catching Failure lets a row expect a throw and still check that returned stayed false and
    // the address was not written.
    try {
        returned = NormalizeIPAddress(text, normalized);
    } catch (const Failure &) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    QCOMPARE(returned, accepted);
    QCOMPARE(normalized, address);
}

void tst_frmSetup::okHandler_data()
{
    QTest::addColumn<Stored>("before");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<Stored>("after");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("reconnects");
    QTest::addColumn<int>("reopens");
    QTest::addColumn<QString>("deviceInUse");
    QTest::addColumn<bool>("staysOpen");

    // Columns, in order: the settings stored first, the edits, the settings expected after Ok, the
    // boxes requested, connection attempts, device opens, the terminal held afterwards, and
    // whether the dialog stays open.
    const QStringList none;
    QTest::newRow("nothing changed")
        << Stored{} << Edits{} << Stored{} << none << 0 << 0 << "com1" << false;
    QTest::newRow("options only")
        << Stored{} << Edits{.autoConnect = true, .sendOnConnect = true, .sendString = "HI^M"}
        << Stored{.autoConnect = true, .sendOnConnect = true, .sendString = "HI^M"} << none << 0
        << 0 << "com1" << false;
    // Port 0, an empty port and 65536 fail the 1 to 65535 check with RangeBox. The server is left
    // alone and the dialog stays open.
    QTest::newRow("port 0") << Stored{} << Edits{.port = "0"} << Stored{} << QStringList{RangeBox}
                            << 0 << 0 << "com1" << true;
    QTest::newRow("port empty") << Stored{} << Edits{.port = ""} << Stored{}
                                << QStringList{RangeBox} << 0 << 0 << "com1" << true;
    QTest::newRow("port 65536") << Stored{} << Edits{.port = "65536"} << Stored{}
                                << QStringList{RangeBox} << 0 << 0 << "com1" << true;
    QTest::newRow("port 1") << Stored{} << Edits{.port = "1"} << Stored{.ipPort = 1} << none << 1
                            << 0 << "com1" << false;
    QTest::newRow("port 65535") << Stored{} << Edits{.port = "65535"} << Stored{.ipPort = 65535}
                                << none << 1 << 0 << "com1" << false;
    // A pasted "80x1" is read up to its first non-digit, giving 80. That is a change, so the
    // bridge reconnects once.
    QTest::newRow("port with pasted letters")
        << Stored{} << Edits{.port = "80x1"} << Stored{.ipPort = 80} << none << 1 << 0 << "com1"
        << false;
    // A number too large for 32 bits is refused with CharacterBox, not with the range box.
    QTest::newRow("port beyond 32 bits") << Stored{} << Edits{.port = "99999999999"} << Stored{}
                                         << QStringList{CharacterBox} << 0 << 0 << "com1" << true;
    // The options are stored even though the port is refused, so saving them does not wait for the
    // port to pass.
    QTest::newRow("options stay stored when the port is refused")
        << Stored{} << Edits{.port = "0", .autoConnect = true, .sendString = "X"}
        << Stored{.autoConnect = true, .sendString = "X"} << QStringList{RangeBox} << 0 << 0
        << "com1" << true;
    QTest::newRow("address normalised")
        << Stored{} << Edits{.address = "127.0.001.010"} << Stored{.ipAddress = "127.0.1.10"}
        << none << 1 << 0 << "com1" << false;
    QTest::newRow("address the same once normalised")
        << Stored{} << Edits{.address = "127.000.000.001"} << Stored{} << none << 0 << 0 << "com1"
        << false;
    // An address the normaliser rejects keeps the dialog open with no box and no reconnect.
    QTest::newRow("address with two dots")
        << Stored{} << Edits{.address = "1.2.3"} << Stored{} << none << 0 << 0 << "com1" << true;
    QTest::newRow("address ending at its third dot")
        << Stored{} << Edits{.address = "1.2.3."} << Stored{} << none << 0 << 0 << "com1" << true;
    // The port is stored before the address check ends the handler, yet no reconnect happens.
    QTest::newRow("port stays stored when the address ends the handler")
        << Stored{} << Edits{.port = "1261", .address = "1.2.3"} << Stored{.ipPort = 1261} << none
        << 0 << 0 << "com1" << true;
    QTest::newRow("address part beyond 32 bits")
        << Stored{} << Edits{.address = "127.2.3.999999999999"} << Stored{}
        << QStringList{CharacterBox} << 0 << 0 << "com1" << true;
    QTest::newRow("port and address")
        << Stored{} << Edits{.port = "1261", .address = "127.0.0.2"}
        << Stored{.ipPort = 1261, .ipAddress = "127.0.0.2"} << none << 1 << 0 << "com1" << false;
    // A change of speed or serial port reopens the serial device once and never reconnects. A
    // change of port moves the open device from com1 to com2.
    QTest::newRow("speed") << Stored{} << Edits{.speed = "19200"} << Stored{.baudRate = "19200"}
                           << none << 0 << 1 << "com1" << false;
    QTest::newRow("serial port") << Stored{} << Edits{.serialPosition = 1} << Stored{.commPort = 2}
                                 << none << 0 << 1 << "com2" << false;
    QTest::newRow("serial port and speed")
        << Stored{} << Edits{.serialPosition = 1, .speed = "38400"}
        << Stored{.commPort = 2, .baudRate = "38400"} << none << 0 << 1 << "com2" << false;
    // Changing the server port and the serial port together gives one reconnect and one reopen.
    QTest::newRow("server and serial port")
        << Stored{} << Edits{.port = "1261", .serialPosition = 1}
        << Stored{.ipPort = 1261, .commPort = 2} << none << 1 << 1 << "com2" << false;
    // com3 links to a device that does not exist. The new port is stored anyway, OpenBox is
    // requested, com1 is no longer held, and the dialog stays open.
    QTest::newRow("serial port that cannot open")
        << Stored{} << Edits{.serialPosition = 2} << Stored{.commPort = 3} << QStringList{OpenBox}
        << 0 << 0 << "none" << true;
    // A stored port or speed outside the lists survives an Ok that did not touch that control,
    // although the control shows no selection.
    QTest::newRow("configured port beyond the list kept")
        << Stored{.commPort = 17} << Edits{} << Stored{.commPort = 17} << none << 0 << 0 << "com1"
        << false;
    QTest::newRow("configured port beyond the list replaced")
        << Stored{.commPort = 17} << Edits{.serialPosition = 1} << Stored{.commPort = 2} << none
        << 0 << 1 << "com2" << false;
    QTest::newRow("configured speed not in the list kept")
        << Stored{.baudRate = "4800"} << Edits{} << Stored{.baudRate = "4800"} << none << 0 << 0
        << "com1" << false;
    QTest::newRow("configured speed not in the list replaced")
        << Stored{.baudRate = "4800"} << Edits{.speed = "19200"} << Stored{.baudRate = "19200"}
        << none << 0 << 1 << "com1" << false;
}

// The bridge is connected and on com1 at 9600 whatever the settings say beforehand; a
// reconnect or re-open happens only when the dialog finds a change.
void tst_frmSetup::okHandler()
{
    QFETCH(Stored, before);
    QFETCH(Edits, edits);
    QFETCH(Stored, after);
    QFETCH(QStringList, boxes);
    QFETCH(int, reconnects);
    QFETCH(int, reopens);
    QFETCH(QString, deviceInUse);
    QFETCH(bool, staysOpen);

    Rig rig;
    QVERIFY(rig.fixture.waitForConnected());
    store(*rig.fixture.bridge, before);
    // The spy starts after store(), so every state change it records comes from Ok.
    QSignalSpy socketStates(&rig.fixture.bridge->scktServer.socket(),
                            &QAbstractSocket::stateChanged);
    frmSetup dialog(*rig.fixture.bridge);
    dialog.show();
    apply(edits, dialog);
    // The checks run right after click() returns. The boxes are read from what the fixture
    // collected.
    dialog.cmdOk->click();

    QCOMPARE(current(*rig.fixture.bridge), after);
    QCOMPARE(shownBoxes(rig.fixture), boxes);
    QCOMPARE(connectAttempts(socketStates), reconnects);
    QCOMPARE(rig.watch->takeOpenCount(), reopens);
    QCOMPARE(rig.deviceInUse(), deviceInUse);
    QCOMPARE(dialog.isVisible(), staysOpen);
}

void tst_frmSetup::cancelAndCloseBoxStoreNothing_data()
{
    QTest::addColumn<bool>("closeBox");

    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void tst_frmSetup::cancelAndCloseBoxStoreNothing()
{
    QFETCH(bool, closeBox);

    Rig rig;
    QVERIFY(rig.fixture.waitForConnected());
    const Stored before = current(*rig.fixture.bridge);
    QSignalSpy socketStates(&rig.fixture.bridge->scktServer.socket(),
                            &QAbstractSocket::stateChanged);
    frmSetup dialog(*rig.fixture.bridge);
    dialog.show();
    apply(Edits{"1261", "127.0.0.2", 1, "19200", true, true, "HI"}, dialog);
    if (closeBox)
        dialog.close();
    else
        dialog.cmdCancel->click();

    QVERIFY(!dialog.isVisible());
    // Both Cancel and the window's close box reject the dialog. Settings, connection and device in
    // use stay as they were.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(current(*rig.fixture.bridge), before);
    QCOMPARE(connectAttempts(socketStates), 0);
    QCOMPARE(rig.watch->takeOpenCount(), 0);
    QCOMPARE(rig.deviceInUse(), QStringLiteral("com1"));
}

void tst_frmSetup::rejectedOkThenCancel()
{
    WindowFixture fixture;
    fixture.load();
    // A reference to the bridge's live settings, read again after the dialog has closed.
    const StoredSettings &settings = fixture.bridge->settings();
    const int port = settings.IPPort;
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    apply(Edits{.port = "0", .autoConnect = true, .sendOnConnect = true, .sendString = "HI"},
          dialog);
    dialog.cmdOk->click();
    // The refused Ok keeps the dialog open. Cancel then closes it but does not undo the options
    // the first Ok already stored.
    QVERIFY(dialog.isVisible());
    dialog.cmdCancel->click();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(shownBoxes(fixture), QStringList{RangeBox});
    QCOMPARE(settings.IPPort, port);
    QVERIFY(isTrue(settings.AutoConnect));
    QVERIFY(isTrue(settings.SendOnConnect));
    QCOMPARE(settings.SendString, QStringLiteral("HI"));
}

// The failed attempt already stored the new port, so the second Ok finds nothing changed.
void tst_frmSetup::failedReopenThenOkAgain()
{
    Rig rig;
    frmSetup dialog(*rig.fixture.bridge);
    dialog.show();
    // Index 2 is com3, whose device does not exist.
    dialog.cmboComPort->setCurrentIndex(2);
    dialog.cmdOk->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(shownBoxes(rig.fixture), QStringList{OpenBox});
    QCOMPARE(rig.deviceInUse(), QStringLiteral("none"));

    // The second Ok closes the dialog with no new box and no open attempt, and CommPort stays 3.
    dialog.cmdOk->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(shownBoxes(rig.fixture), QStringList{OpenBox});
    QCOMPARE(rig.fixture.bridge->settings().CommPort, 3);
    QCOMPARE(rig.watch->takeOpenCount(), 0);
}

void tst_frmSetup::okWritesChangedSettingsAtOnce_data()
{
    QTest::addColumn<Stored>("before");
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QByteArray>("writtenLine");

    // Each row gives a line, with CRLF on both sides, that the file must contain after Ok. An
    // empty line means no file may be written at all. Keeping a speed that is outside the list
    // counts as no change.
    QTest::newRow("nothing changed") << Stored{} << Edits{} << QByteArray();
    QTest::newRow("speed beyond the list kept")
        << Stored{.baudRate = "4800"} << Edits{} << QByteArray();
    QTest::newRow("server port") << Stored{} << Edits{.port = "1261"}
                                 << QByteArray("\r\nServer IP Port=1261\r\n");
    QTest::newRow("send text only")
        << Stored{} << Edits{.sendString = "HI"} << QByteArray("\r\nSend String=HI\r\n");
    QTest::newRow("option stored by an Ok the range check refused")
        << Stored{} << Edits{.port = "0", .autoConnect = true}
        << QByteArray("\r\nAuto Connect=Yes\r\n");
}

// Nothing else writes the file until shut-down, so what is on disk right after Ok is what a
// power cut or a kill would leave.
void tst_frmSetup::okWritesChangedSettingsAtOnce()
{
    QFETCH(Stored, before);
    QFETCH(Edits, edits);
    QFETCH(QByteArray, writtenLine);

    WindowFixture fixture;
    fixture.load();
    store(*fixture.bridge, before);
    const QString path = fixture.dir.filePath(QStringLiteral("velkbrix.ini"));
    // The file written at load is removed, so a file present after Ok can only have come from Ok.
    QVERIFY(QFile::remove(path));
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    apply(edits, dialog);
    dialog.cmdOk->click();

    QCOMPARE(QFile::exists(path), !writtenLine.isEmpty());
    if (!writtenLine.isEmpty())
        QVERIFY2(readAll(path).contains(writtenLine), readAll(path).constData());
}

// A stop during one of Ok's boxes has the shut-down write as the last one.
void tst_frmSetup::okAfterShutdownWritesNothingMore()
{
    WindowFixture fixture;
    fixture.load();
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    // Closing the main window shuts the bridge down and writes the file. Removing that file lets
    // the Ok below show it stores the port in memory but writes nothing.
    fixture.window.close();
    const QString path = fixture.dir.filePath(QStringLiteral("velkbrix.ini"));
    QVERIFY(QFile::remove(path));
    dialog.txtIpPort->setText(QStringLiteral("1261"));
    dialog.cmdOk->click();

    QCOMPARE(fixture.bridge->settings().IPPort, 1261);
    QVERIFY(!QFile::exists(path));
}

void tst_frmSetup::portChangeReachesTheNewServer()
{
    WindowFixture fixture;
    fixture.load();
    // The peer of the first connection. After the port change the bridge must close it, the new
    // server on a free local port must receive the reconnect, and the old server must get none.
    QTcpSocket *oldPeer = fixture.waitForPeer();
    QVERIFY(oldPeer);
    QTcpServer newServer;
    QVERIFY(newServer.listen(QHostAddress::LocalHost));
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    dialog.txtIpPort->setText(QString::number(newServer.serverPort()));
    dialog.cmdOk->click();

    QTRY_VERIFY_WITH_TIMEOUT(newServer.hasPendingConnections(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(oldPeer->state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(!fixture.server.hasPendingConnections());
}

void tst_frmSetup::keyFilters_data()
{
    QTest::addColumn<bool>("addressBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("shown");

    // Typed with real key events. The port box keeps only digits, the address box keeps digits and
    // dots, and Backspace still works in both.
    QTest::newRow("letters in the port box") << false << "1a2Z" << 0 << "12";
    QTest::newRow("letters in the address box") << true << "1x.2y" << 0 << "1.2";
    QTest::newRow("dot in the port box") << false << "1.2" << 0 << "12";
    QTest::newRow("address typed whole") << true << "127.0.0.2" << 0 << "127.0.0.2";
    QTest::newRow("signs and blanks") << false << "-1 2+" << 0 << "12";
    QTest::newRow("backspace in the port box") << false << "123" << 1 << "12";
    QTest::newRow("backspace in the address box") << true << "1.2" << 2 << "1";
}

void tst_frmSetup::keyFilters()
{
    QFETCH(bool, addressBox);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, shown);

    Bridge bridge;
    frmSetup dialog(bridge);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit *box = addressBox ? dialog.txtIPAddr : dialog.txtIpPort;
    box->clear();
    box->setFocus();
    // Unlike setText in apply(), these are key presses, so the box's filter sees each one.
    QTest::keyClicks(box, typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), shown);
}

void tst_frmSetup::pasteIsNotFiltered()
{
    WindowFixture fixture;
    fixture.load();
    // The clipboard is checked first, so the test fails plainly if it cannot hold the text.
    // Pasting with Ctrl+V passes the filter, and Ok then reads digits up to the x, storing port 8.
    QApplication::clipboard()->setText(QStringLiteral("8x0"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("8x0"));
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.txtIpPort->setFocus();
    dialog.txtIpPort->selectAll();
    QTest::keyClick(dialog.txtIpPort, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialog.txtIpPort->text(), QStringLiteral("8x0"));
    dialog.cmdOk->click();
    QCOMPARE(fixture.bridge->settings().IPPort, 8);
}

void tst_frmSetup::enterAndEscape_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("stored");

    // Escape never closes the dialog. Return in the port box neither closes nor stores. Return on
    // Ok acts as Ok. Enter on Cancel acts as Cancel.
    QTest::newRow("Escape") << "port" << Qt::Key_Escape << true << false;
    QTest::newRow("Escape on Cancel") << "cancel" << Qt::Key_Escape << true << false;
    QTest::newRow("Enter in the port box") << "port" << Qt::Key_Return << true << false;
    QTest::newRow("Enter on Ok") << "ok" << Qt::Key_Return << false << true;
    QTest::newRow("Enter on Cancel") << "cancel" << Qt::Key_Enter << false << false;
}

// With no default button, Enter only acts on a button that has the focus.
void tst_frmSetup::enterAndEscape()
{
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(bool, staysOpen);
    QFETCH(bool, stored);

    WindowFixture fixture;
    fixture.load();
    frmSetup dialog(*fixture.bridge);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // A new port set without key presses. Whether it is stored afterwards tells whether Ok ran.
    dialog.txtIpPort->setText(QStringLiteral("1261"));
    const QMap<QString, QWidget *> targets = {
        {"port", dialog.txtIpPort}, {"ok", dialog.cmdOk}, {"cancel", dialog.cmdCancel}};
    targets.value(focus)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key);

    QCOMPARE(dialog.isVisible(), staysOpen);
    QCOMPARE(fixture.bridge->settings().IPPort == 1261, stored);
}

void tst_frmSetup::forwardingGoesOnWhileOpen()
{
    WindowFixture fixture;
    fixture.load();
    frmMain &window = fixture.window;
    QVERIFY(fixture.waitForConnected());
    bool ownerless = false;
    bool exchanged = false;
    driveModal([&window] { window.mnuSetup->trigger(); },
               [&](QWidget *modal) {
                   auto *setup = qobject_cast<frmSetup *>(modal);
                   QVERIFY(setup);
                   // The setup dialog must open without a parent widget, and bytes must still
                   // cross the bridge both ways while it runs modally. Cancel then ends it.
                   ownerless = setup->parentWidget() == nullptr;
                   exchanged = fixture.exchangeBothWays();
                   setup->cmdCancel->click();
               });
    QVERIFY(ownerless);
    QVERIFY(exchanged);
}

QTEST_MAIN(tst_frmSetup)
#include "tst_frmsetup.moc"
