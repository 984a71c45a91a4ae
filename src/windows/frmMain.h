#pragma once

#include "Indicator.h"

#include <QMainWindow>
#include <QTimer>

class Bridge;
class QAction;
class QLabel;
class QMenu;

// The bridge's only permanent window: its state, its traffic lamps and the menu through
// which the operator sets it up, connects and exits. It shows what the bridge reports and
// passes on what the operator asks.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(Bridge &bridge, QWidget *parent = nullptr);

    // Lights an activity indicator; its own one-shot timer turns it off again.
    void lightSerialIndicator();
    void lightNetworkIndicator();
    void showConnectStatus(bool connected);

    void tmrSerial_Timer();
    void tmrServerLED_Timer();
    void mnuSetup_Click();
    void mnuConnect_Click();
    void mnuExit_Click();
    void mnuAbout_Click();

    // The connection menu item names what a click on it would do.
    static inline const QString ConnectCaption = QStringLiteral("&Connect");
    static inline const QString DisconnectCaption = QStringLiteral("&Disconnect");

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
    // Shut-down: the bridge's, then every other window, dialogs included. Runs once.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void addIndicatorRow(Indicator *&indicator, QLabel *&label, int top, const QString &text);
    void buildMenu();
    void setUpTimers();
    void wireEvents();
    void closeOtherWindows();

    Bridge &m_bridge;
};

// Starts a timer unless it is already running: enabling must not restart the interval.
void enableTimer(QTimer &timer);
