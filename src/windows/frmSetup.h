#pragma once

#include "PlainDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The operator's editor for the settings: serial port and speed, the server's address and
// port, reconnection, send-on-connect and the periodic text. Its fields are loaded from the
// settings when it is made; Ok applies them, Cancel and the close box store nothing.
class frmSetup : public PlainDialog
{
    Q_OBJECT

public:
    explicit frmSetup(QWidget *parent = nullptr);

    void cmdOk_Click();
    void cmdCancel_Click();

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
    void storeImmediateFields();
    bool applyServerFields();
    bool applySerialFields();
    bool reopenSerialPort();
};

// Reads four dot-separated numbers from `text`, each clamped to 0..255, and stores them as
// the server address without leading zeros. Returns false, leaving the address as it was,
// when the text has fewer than three dots or nothing after the third. Throws Failure when a
// part's number does not fit in 32 bits.
bool NormalizeIPAddress(const QString &text);
