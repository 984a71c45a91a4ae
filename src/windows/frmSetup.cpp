/*
 * Builds the setup dialog's widgets: a serial frame with the port and speed lists, the reconnect
 * and send-on-connect options, a server frame with the address and port boxes, and the Ok and
 * Cancel buttons, each placed from a rectangle in twips. The constructor runs the build steps,
 * then chains the tab order, and only then fills the fields from the bridge's settings, since
 * filling needs every control to exist. The two server boxes send their key presses through the
 * dialog's own event filter, installed here, and the buttons' clicks go to the Ok and Cancel
 * handlers.
 */
#include "frmSetup.h"
#include "Labels.h"
#include "Twips.h"
#include "bridge/Bridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// The port list offers Com 1 to Com 16 in order, so an entry's index is its port number minus one;
// with no selection, entry() reports port 0.
constexpr int ListedPorts = 16;
// The stored speed is matched against these texts exactly; a speed not among them leaves the list
// unselected, and entry() then sets no baud rate.
const QStringList Speeds = {QStringLiteral("2400"),   QStringLiteral("9600"),
                            QStringLiteral("14400"),  QStringLiteral("19200"),
                            QStringLiteral("38400"),  QStringLiteral("57600"),
                            QStringLiteral("115200"), QStringLiteral("128000")};
// Both frames carry this same caption.
const QString FrameCaption = QStringLiteral("Server Module");
const QString ServerTip = QStringLiteral("Select IP Port - Default is 1260");

// Labels sit beneath the controls they overlap so that those still get every click.
QLabel *addFittedLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    QLabel *label = addLabel(parent, text, geometry);
    label->lower();
    shrinkToFit(label);
    return label;
}

QComboBox *addPickList(QWidget *parent, const QRect &geometry, const QString &tip)
{
    auto *list = new QComboBox(parent);
    list->setGeometry(geometry);
    list->setToolTip(tip);
    return list;
}

QLineEdit *addTextBox(QWidget *parent, const QRect &geometry)
{
    auto *box = new QLineEdit(parent);
    box->setGeometry(geometry);
    return box;
}

QPushButton *addButton(QWidget *parent, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    // With auto-default off, a button neither becomes the dialog's default on taking the focus nor
    // answers Enter typed in a text field.
    button->setAutoDefault(false);
    return button;
}

// "Com" and the number in the sign-reserving form, which puts a blank before it.
QString portEntry(int port)
{
    // For example, port 3 gives "Com  3".
    return QStringLiteral("Com  %1").arg(port);
}

} // namespace

frmSetup::frmSetup(Bridge &bridge, QWidget *parent)
    : PlainDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_bridge(bridge)
{
    setWindowTitle(QStringLiteral("Setup"));
    setWindowIcon(QIcon(QStringLiteral(":/velkbrix/icon.png")));
    resize(px(4530), px(5295));
    buildSerialFrame();
    buildOptions();
    buildServerFrame();
    buildButtons();
    setTabOrderByIndex();
    Form_Load();
}

void frmSetup::buildSerialFrame()
{
    frCommPort = new QGroupBox(FrameCaption, this);
    frCommPort->setGeometry(twipsRect(120, 120, 4215, 1335));
    // Rectangles for the frame's children count from the frame's corner, not the dialog's, since
    // Qt geometry is relative to the parent.
    lblComPort =
        addFittedLabel(frCommPort, QStringLiteral("Serial Port"), twipsRect(240, 240, 2775, 375));
    cmboComPort = addPickList(frCommPort, twipsRect(1320, 240, 1575, 315),
                              QStringLiteral("Select Current Serial Port for Switcher"));
    lblBaudRate =
        addFittedLabel(frCommPort, QStringLiteral("Baud Rate"), twipsRect(240, 765, 2775, 495));
    cmboBaudRate = addPickList(frCommPort, twipsRect(1320, 765, 1575, 315),
                               QStringLiteral("Select Baud Rate of Serial Port"));
}

// The send text is held to what the configuration file keeps, so it survives a restart.
void frmSetup::buildOptions()
{
    chkAutoReconnect = new QCheckBox(QStringLiteral("Auto Reconnect"), this);
    chkAutoReconnect->setGeometry(twipsRect(240, 1680, 2295, 375));
    chkSendonConnect = new QCheckBox(QStringLiteral("Send on Connect"), this);
    chkSendonConnect->setGeometry(twipsRect(240, 2280, 1935, 375));
    txtSendOnConnect = addTextBox(this, twipsRect(2640, 2300, 1695, 315));
    // Text typed, pasted or set beyond 30 characters is cut to 30.
    txtSendOnConnect->setMaxLength(30);
}

// Both boxes filter typed keys; input methods would bypass that, and digits need none.
void frmSetup::buildServerFrame()
{
    frServer = new QGroupBox(FrameCaption, this);
    frServer->setGeometry(twipsRect(120, 2880, 4215, 1335));
    lblIPAddr =
        addFittedLabel(frServer, QStringLiteral("IP Address"), twipsRect(240, 360, 855, 255));
    txtIPAddr = addTextBox(frServer, twipsRect(1320, 360, 1935, 315));
    lblIpPort = addFittedLabel(frServer, QStringLiteral("IP Port"), twipsRect(240, 840, 855, 255));
    txtIpPort = addTextBox(frServer, twipsRect(1320, 840, 1935, 315));
    for (QLineEdit *box : {txtIPAddr, txtIpPort}) {
        box->setToolTip(ServerTip);
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        // Installed on each box, the filter sees its key presses before the box does and can
        // swallow them.
        box->installEventFilter(this);
    }
}

void frmSetup::buildButtons()
{
    cmdOk = addButton(this, QStringLiteral("&Ok"), twipsRect(1080, 4440, 975, 495));
    cmdCancel = addButton(this, QStringLiteral("&Cancel"), twipsRect(2520, 4440, 975, 495));
    connect(cmdOk, &QPushButton::clicked, this, &frmSetup::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetup::cmdCancel_Click);
}

// Ok first, then Cancel, the server boxes, the serial lists and the options; the dialog
// opens with the focus on Ok.
void frmSetup::setTabOrderByIndex()
{
    const QList<QWidget *> order = {
        cmdOk,        cmdCancel,        txtIpPort,        txtIPAddr,       cmboComPort,
        cmboBaudRate, chkAutoReconnect, chkSendonConnect, txtSendOnConnect};
    // Each pass links a widget to the next in the list: the first sends Tab from cmdOk to
    // cmdCancel, the last from chkSendonConnect to txtSendOnConnect, eight links for nine widgets.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    cmdOk->setFocus();
}

// A port beyond the list's sixteen leaves the list without a selection.
void frmSetup::Form_Load()
{
    const StoredSettings &settings = m_bridge.settings();
    txtIpPort->setText(QString::number(settings.IPPort));
    txtIPAddr->setText(settings.IPAddress);
    // Entries are appended, not replaced, so each call adds another sixteen; the constructor calls
    // it once.
    for (int port = 1; port <= ListedPorts; ++port)
        cmboComPort->addItem(portEntry(port));
    const bool listed = settings.CommPort >= 1 && settings.CommPort <= ListedPorts;
    // For example, CommPort 3 selects index 2, "Com  3"; CommPort 0 or 17 gives -1, no selection.
    cmboComPort->setCurrentIndex(listed ? settings.CommPort - 1 : -1);
    cmboBaudRate->addItems(Speeds);
    // indexOf gives -1 for an unlisted speed, which clears the selection; "9600" selects index 1.
    cmboBaudRate->setCurrentIndex(Speeds.indexOf(settings.BaudRate));
    chkAutoReconnect->setChecked(isTrue(settings.AutoConnect));
    chkSendonConnect->setChecked(isTrue(settings.SendOnConnect));
    txtSendOnConnect->setText(settings.SendString);
}
