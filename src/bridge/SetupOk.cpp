#include "Bridge.h"
#include "IPAddressEntry.h"
#include "controls/Failure.h"
#include "files/FileAccess.h"

namespace
{

const QString PortErrorTitle = QStringLiteral("Port Error");

// An Ok that changed a stored setting writes the file at once, however it ends, so that a
// power cut or a crash does not bring the old values back at the next start. When a stop
// came while one of its boxes was open, shut-down has written them already.
class WriteConfigWhenChanged
{
public:
    explicit WriteConfigWhenChanged(const Bridge &bridge)
        : m_bridge(bridge), m_before(bridge.settings())
    {
    }
    ~WriteConfigWhenChanged()
    {
        if (!m_bridge.isUnloaded() && !(m_bridge.settings() == m_before))
            FileAccess::WriteConfigFile(m_bridge.appPath(), m_bridge.settings());
    }

private:
    const Bridge &m_bridge;
    const StoredSettings m_before;
};

} // namespace

// Steps that fail here leave what they stored before them in effect, and the dialog open.
bool Bridge::applySetup(const SetupEntry &entry)
{
    const WriteConfigWhenChanged writeWhenChanged(*this);
    bool serialChanged = false;
    try {
        storeImmediateFields(entry);
        if (!applyServerFields(entry))
            return false;
        serialChanged = applySerialFields(entry);
    } catch (const Failure &) {
        showMessage(QStringLiteral("Invalid character in IP Port.  Please Re-enter"),
                    PortErrorTitle);
        return false;
    }
    return !serialChanged || reopenSerialPort();
}

// These take effect before anything is checked, whatever happens after.
void Bridge::storeImmediateFields(const SetupEntry &entry)
{
    m_settings.AutoConnect = toFlag(entry.autoReconnect);
    m_settings.SendOnConnect = toFlag(entry.sendOnConnect);
    m_settings.SendString = entry.sendString;
}

// A new port is stored before the address is read, so it stays even when the address text
// ends the handler. One reconnect covers a change of either or both.
bool Bridge::applyServerFields(const SetupEntry &entry)
{
    const std::int32_t port = FileAccess::ParseLeadingNumber(entry.ipPort);
    if (port < 1 || port > 65535) {
        showMessage(
            QStringLiteral("Invalid IP Port #. Please reenter a number between 1 and 65535"),
            PortErrorTitle);
        return false;
    }
    bool changed = port != m_settings.IPPort;
    m_settings.IPPort = port;
    const QString previousAddress = m_settings.IPAddress;
    if (!NormalizeIPAddress(entry.ipAddress, m_settings.IPAddress))
        return false;
    changed = changed || m_settings.IPAddress != previousAddress;
    if (changed) {
        DisconnectFromServer();
        ConnectToServer();
    }
    return true;
}

// Returns whether the serial port must be re-opened. Without a selected port or speed (a
// configured value beyond the lists) the current one is kept rather than replaced by port 0
// or an empty speed.
bool Bridge::applySerialFields(const SetupEntry &entry)
{
    bool changed = false;
    if (entry.commPort > 0 && entry.commPort != m_settings.CommPort) {
        m_settings.CommPort = std::int16_t(entry.commPort);
        changed = true;
    }
    if (!entry.baudRate.isEmpty() && entry.baudRate != m_settings.BaudRate) {
        m_settings.BaudRate = entry.baudRate;
        changed = true;
    }
    return changed;
}

// The new port and speed are already stored when this fails, and the port may stay closed.
bool Bridge::reopenSerialPort()
{
    try {
        if (MSComm1.portOpen())
            MSComm1.setPortOpen(false);
        openSerialPort();
        return true;
    } catch (const Failure &) {
        showMessage(QStringLiteral("Unable to open Comm Port."), PortErrorTitle);
        return false;
    }
}
