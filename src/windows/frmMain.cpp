/*
 * The main window: three lamp rows, a File and a Help menu, and two timers that switch the
 * activity lamps off. The bridge drives it through signals: connectionChanged sets the status row
 * and the menu caption, while serialActivity and networkActivity light a lamp that its timer later
 * puts out. Closing by any route passes through closeEvent, which unloads the bridge once and
 * closes the other open windows.
 */
#include "frmMain.h"
#include "MessageBox.h"
#include "Twips.h"
#include "bridge/Bridge.h"
#include "frmAbout.h"
#include "frmSetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>

void enableTimer(QTimer &timer)
{
    // Starting only an idle timer keeps a burst from stretching the blink: activity at 0 ms and
    // 900 ms lights the serial lamp once, and it goes off at 1000 ms.
    if (!timer.isActive())
        timer.start();
}

frmMain::frmMain(Bridge &bridge, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_bridge(bridge)
{
    setWindowTitle(QStringLiteral("VELK Serial to IP"));
    setWindowIcon(QIcon(QStringLiteral(":/velkbrix/icon.png")));
    buildLayout();
    buildMenu();
    setUpTimers();
    // Comes after layout and menu, because it connects to the lamps and actions they create.
    wireEvents();
}

void frmMain::buildLayout()
{
    auto *client = new QWidget(this);
    // 4185 by 1635 twips is a client area of 279 by 109 pixels; SetFixedSize holds the window at
    // that size plus the menu bar.
    client->setFixedSize(px(4185), px(1635));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    addIndicatorRow(shpStatus, lblConnect, 240, QStringLiteral("Not Connected"));
    addIndicatorRow(shpSerial, lblSerial, 600, QStringLiteral("Serial Message"));
    addIndicatorRow(shpIP, lblIPMessage, 960, QStringLiteral("TCP/IP Message"));
}

// Each row: a lamp at left 600 and a label at left 840; the lamp sits 45 twips lower.
void frmMain::addIndicatorRow(Indicator *&indicator, QLabel *&label, int top, const QString &text)
{
    indicator = new Indicator(centralWidget());
    // For top 240 the lamp is 9 pixels square at y 19, and the label sits at y 16.
    indicator->setGeometry(px(600), px(top + 45), px(135), px(135));
    label = new QLabel(text, centralWidget());
    label->setGeometry(px(840), px(top), px(2775), px(195));
}

void frmMain::buildMenu()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuSetup = mnuFile->addAction(QStringLiteral("&Setup"));
    mnuFile->addSeparator();
    mnuConnect = mnuFile->addAction(ConnectCaption);
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
}

void frmMain::setUpTimers()
{
    const std::pair<QTimer *, int> timers[] = {{&tmrSerial, 1000}, {&tmrServerLED, 250}};
    for (auto [timer, interval] : timers) {
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(interval);
        // Both timers start at once; their first timeout turns an unlit lamp off and stops them
        // until activity starts them again.
        timer->start();
    }
}

void frmMain::wireEvents()
{
    connect(&m_bridge, &Bridge::connectionChanged, this, &frmMain::showConnectStatus);
    connect(&m_bridge, &Bridge::serialActivity, this, &frmMain::lightSerialIndicator);
    connect(&m_bridge, &Bridge::networkActivity, this, &frmMain::lightNetworkIndicator);
    connect(&m_bridge, &Bridge::messageBox, this, &MessageBox::show);
    connect(&tmrSerial, &QTimer::timeout, this, &frmMain::tmrSerial_Timer);
    connect(&tmrServerLED, &QTimer::timeout, this, &frmMain::tmrServerLED_Timer);
    connect(mnuSetup, &QAction::triggered, this, &frmMain::mnuSetup_Click);
    connect(mnuConnect, &QAction::triggered, this, &frmMain::mnuConnect_Click);
    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
}

void frmMain::lightSerialIndicator()
{
    enableTimer(tmrSerial);
    shpSerial->setFillColor(Indicator::Lit);
}

void frmMain::lightNetworkIndicator()
{
    shpIP->setFillColor(Indicator::Lit);
    enableTimer(tmrServerLED);
}

void frmMain::tmrSerial_Timer()
{
    shpSerial->setFillColor(Indicator::Off);
    tmrSerial.stop();
}

void frmMain::tmrServerLED_Timer()
{
    shpIP->setFillColor(Indicator::Off);
    tmrServerLED.stop();
}

void frmMain::showConnectStatus(bool connected)
{
    // The caption follows the bridge's signal, not the click, so it changes only once the bridge
    // reports the new state.
    mnuConnect->setText(connected ? DisconnectCaption : ConnectCaption);
    lblConnect->setText(connected ? QStringLiteral("Connected to Server Module")
                                  : QStringLiteral("Not Connected"));
    shpStatus->setFillColor(connected ? Indicator::Lit : Indicator::Off);
}

void frmMain::mnuConnect_Click()
{
    m_bridge.connectOrDisconnect();
}

void frmMain::mnuExit_Click()
{
    close();
}

// Both dialogs are modal without an owner and made afresh for each showing; the bridge's
// events go on being handled while they are open.
void frmMain::mnuSetup_Click()
{
    frmSetup dialog(m_bridge);
    dialog.exec();
}

void frmMain::mnuAbout_Click()
{
    frmAbout dialog;
    dialog.exec();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The guard makes unloading happen only once: a second close finds the bridge unloaded and is
    // simply accepted.
    if (!m_bridge.isUnloaded()) {
        m_bridge.Form_Unload();
        closeOtherWindows();
    }
    event->accept();
}

void frmMain::closeOtherWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Visible windows other than this one, such as an open Setup or About dialog, are closed,
    // which ends their exec() and lets the click handler return.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (*it != this && (*it)->isVisible())
            (*it)->close();
    }
}
