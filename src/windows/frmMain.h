#pragma once

#include "Indicator.h"
#include "controls/SerialPortControl.h"
#include "controls/SocketControl.h"

#include <QMainWindow>
#include <QTimer>

class QAction;
class QLabel;
class QMenu;

// The bridge's only permanent window. It owns the serial port, the socket, the three
// timers and the indicators, and handles their events and the menu commands.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The single main window, through which the modules reach its controls.
    static frmMain *instance();

    // Start-up: settings, serial port, socket and the first connection attempt. The folder
    // holds the program's files and port links: the executable's own unless told otherwise.
    void Form_Load(const QString &programFolder);
    // True once shut-down has run; it runs once, however often the window is closed.
    bool isUnloaded() const { return m_unloaded; }

    // Opens the serial port with the stored port number and speed. Throws Failure.
    void openSerialPort();

    // Lights an activity indicator; its own one-shot timer turns it off again.
    void lightSerialIndicator();
    void lightNetworkIndicator();

    void MSComm1_OnComm();
    void scktServer_ConnectCompleted();
    void scktServer_DataAvailable(int &count);
    void scktServer_Disconnected();
    void tmrPoll_Timer();
    void tmrSerial_Timer();
    void tmrServerLED_Timer();
    void mnuSetup_Click();
    void mnuConnect_Click();
    void mnuExit_Click();
    void mnuAbout_Click();

    // The connection menu item names what a click on it would do.
    static inline const QString ConnectCaption = QStringLiteral("&Connect");
    static inline const QString DisconnectCaption = QStringLiteral("&Disconnect");

    SerialPortControl MSComm1;
    SocketControl scktServer;
    QTimer tmrPoll;
    QTimer tmrSerial;
    QTimer tmrServerLED;
    Indicator *shpStatus = nullptr;
    Indicator *shpSerial = nullptr;
    Indicator *shpIP = nullptr;
    QLabel *lblConnect = nullptr;
    QLabel *lblSerial = nullptr;
    QLabel *lblIPMessage = nullptr;
    QMenu *mnuFile = nullptr;
    QAction *mnuSetup = nullptr;
    QAction *mnuConnect = nullptr;
    QAction *mnuExit = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuAbout = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void addIndicatorRow(Indicator *&indicator, QLabel *&label, int top, const QString &text);
    void buildMenu();
    void setUpTimers();
    void wireEvents();
    bool prepareSerialPort();
    bool prepareSocket();
    void Form_Unload();

    bool m_unloaded = false;
};

// Starts a timer unless it is already running: enabling must not restart the interval.
void enableTimer(QTimer &timer);
