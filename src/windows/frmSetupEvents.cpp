#include "bridge/Bridge.h"
#include "frmSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace
{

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

} // namespace

void frmSetup::cmdOk_Click()
{
    if (m_bridge.applySetup(entry()))
        accept();
}

void frmSetup::cmdCancel_Click()
{
    reject();
}

SetupEntry frmSetup::entry() const
{
    SetupEntry entry;
    entry.autoReconnect = chkAutoReconnect->isChecked();
    entry.sendOnConnect = chkSendonConnect->isChecked();
    entry.sendString = txtSendOnConnect->text();
    entry.ipPort = txtIpPort->text();
    entry.ipAddress = txtIPAddr->text();
    entry.commPort = cmboComPort->currentIndex() + 1;
    if (cmboBaudRate->currentIndex() >= 0)
        entry.baudRate = cmboBaudRate->currentText();
    return entry;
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
