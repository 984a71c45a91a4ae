#include "MessageBox.h"
#include "bridge/Variables.h"
#include "bridge/tcpComm.h"
#include "controls/Failure.h"
#include "files/FileAccess.h"
#include "frmMain.h"
#include "frmSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <tuple>

using Variables::Settings;

namespace
{

const QString PortErrorTitle = QStringLiteral("Port Error");

// Keys held with Control or Meta are editing shortcuts, paste among them, not typed text.
bool isShortcut(const QKeyEvent &event)
{
    return event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

// Control characters (backspace, Tab, Enter) pass; of the printing ones only the digits, and
// the dot where it is allowed.
bool keepsTypedCharacter(QChar c, bool dotAllowed)
{
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    return dotAllowed && c == QLatin1Char('.');
}

// The settings that the configuration file keeps.
auto storedFields(const Variables::SettingsRecord &s)
{
    return std::tie(s.IPPort, s.IPAddress, s.CommPort, s.BaudRate, s.AutoConnect, s.SendOnConnect,
                    s.SendString);
}

// An Ok that changed a stored setting writes the file at once, however the handler ends, so
// that a power cut or a crash does not bring the old values back at the next start.
class WriteConfigWhenChanged
{
public:
    WriteConfigWhenChanged() : m_before(Settings) {}
    ~WriteConfigWhenChanged()
    {
        if (storedFields(Settings) != storedFields(m_before))
            FileAccess::WriteConfigFile();
    }

private:
    const Variables::SettingsRecord m_before;
};

} // namespace

// Steps that fail here leave what they stored before them in effect, and the dialog open.
void frmSetup::cmdOk_Click()
{
    const WriteConfigWhenChanged writeWhenChanged;
    bool serialChanged = false;
    try {
        storeImmediateFields();
        if (!applyServerFields())
            return;
        serialChanged = applySerialFields();
    } catch (const Failure &) {
        MessageBox::show(QStringLiteral("Invalid character in IP Port.  Please Re-enter"),
                         PortErrorTitle);
        return;
    }
    if (serialChanged && !reopenSerialPort())
        return;
    accept();
}

void frmSetup::cmdCancel_Click()
{
    reject();
}

// These take effect before anything is checked, whatever happens after.
void frmSetup::storeImmediateFields()
{
    Settings.AutoConnect = toFlag(chkAutoReconnect->isChecked());
    Settings.SendOnConnect = toFlag(chkSendonConnect->isChecked());
    Settings.SendString = txtSendOnConnect->text();
}

// A new port is stored before the address is read, so it stays even when the address text
// ends the handler. One reconnect covers a change of either or both.
bool frmSetup::applyServerFields()
{
    const std::int32_t port = FileAccess::ParseLeadingNumber(txtIpPort->text());
    if (port < 1 || port > 65535) {
        MessageBox::show(
            QStringLiteral("Invalid IP Port #. Please reenter a number between 1 and 65535"),
            PortErrorTitle);
        return false;
    }
    bool changed = port != Settings.IPPort;
    Settings.IPPort = port;
    const QString previousAddress = Settings.IPAddress;
    if (!NormalizeIPAddress(txtIPAddr->text()))
        return false;
    changed = changed || Settings.IPAddress != previousAddress;
    if (changed) {
        tcpComm::DisconnectFromServer();
        tcpComm::ConnectToServer();
    }
    return true;
}

// Returns whether the serial port must be re-opened. Without a selected port or speed (a
// configured value beyond the lists) the current one is kept rather than replaced by port 0
// or an empty speed.
bool frmSetup::applySerialFields()
{
    bool changed = false;
    const int position = cmboComPort->currentIndex();
    if (position >= 0 && position + 1 != Settings.CommPort) {
        Settings.CommPort = std::int16_t(position + 1);
        changed = true;
    }
    if (cmboBaudRate->currentIndex() >= 0 && cmboBaudRate->currentText() != Settings.BaudRate) {
        Settings.BaudRate = cmboBaudRate->currentText();
        changed = true;
    }
    return changed;
}

// The new port and speed are already stored when this fails, and the port may stay closed.
bool frmSetup::reopenSerialPort()
{
    frmMain &window = *frmMain::instance();
    try {
        if (window.MSComm1.portOpen())
            window.MSComm1.setPortOpen(false);
        window.openSerialPort();
        return true;
    } catch (const Failure &) {
        MessageBox::show(QStringLiteral("Unable to open Comm Port."), PortErrorTitle);
        return false;
    }
}

bool frmSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != txtIPAddr && watched != txtIpPort))
        return PlainDialog::eventFilter(watched, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (isShortcut(key))
        return false;
    const bool dotAllowed = watched == txtIPAddr;
    const QString typed = key.text();
    return !std::all_of(typed.cbegin(), typed.cend(),
                        [dotAllowed](QChar c) { return keepsTypedCharacter(c, dotAllowed); });
}

// The fourth part runs to the end of the text, further dots included, and is read as a
// number like the others; all four are read before the address is replaced.
bool NormalizeIPAddress(const QString &text)
{
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    if (first < 0)
        return false;
    const qsizetype second = text.indexOf(QLatin1Char('.'), first + 1);
    if (second < 0)
        return false;
    const qsizetype third = text.indexOf(QLatin1Char('.'), second + 1);
    if (third < 0 || third == text.size() - 1)
        return false;
    const QString parts[] = {text.left(first), text.mid(first + 1, second - first - 1),
                             text.mid(second + 1, third - second - 1), text.mid(third + 1)};
    QStringList numbers;
    for (const QString &part : parts) {
        const std::int32_t value = FileAccess::ParseLeadingNumber(part);
        numbers.append(QString::number(std::clamp<std::int32_t>(value, 0, 255)));
    }
    Settings.IPAddress = numbers.join(QLatin1Char('.'));
    return true;
}
