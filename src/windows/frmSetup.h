#pragma once

#include "PlainDialog.h"
#include "bridge/SetupEntry.h"

class Bridge;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The operator's editor for the settings: serial port and speed, the server's address and
// port, reconnection, send-on-connect and the periodic text. Its fields are loaded from the
// bridge's settings when it is made; Ok hands them to the bridge, which checks and applies
// them, and closes the dialog when they took; Cancel and the close box store nothing.
class frmSetup : public PlainDialog
{
    Q_OBJECT

public:
    explicit frmSetup(Bridge &bridge, QWidget *parent = nullptr);

    void cmdOk_Click();
    void cmdCancel_Click();
    // What the fields hold now.
    SetupEntry entry() const;

    QGroupBox *frCommPort = nullptr;
    QLabel *lblComPort = nullptr;
    QComboBox *cmboComPort = nullptr;
    QLabel *lblBaudRate = nullptr;
    QComboBox *cmboBaudRate = nullptr;
    QCheckBox *chkAutoReconnect = nullptr;
    QCheckBox *chkSendonConnect = nullptr;
    QLineEdit *txtSendOnConnect = nullptr;
    QGroupBox *frServer = nullptr;
    QLabel *lblIPAddr = nullptr;
    QLineEdit *txtIPAddr = nullptr;
    QLabel *lblIpPort = nullptr;
    QLineEdit *txtIpPort = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    // The key filters of the two server boxes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSerialFrame();
    void buildOptions();
    void buildServerFrame();
    void buildButtons();
    void setTabOrderByIndex();
    void Form_Load();

    Bridge &m_bridge;
};
