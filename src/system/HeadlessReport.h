#pragma once

class frmMain;
class SerialPortControl;

// Without a display nobody sees the window, so what the bridge does goes to standard error
// instead, one line each, for a terminal or the journal: the set-up at start-up, each
// connection made or lost, and the serial device going away or coming back. With a display
// nothing is written.
namespace HeadlessReport
{

// The folder, the serial port and its device, the server and Auto Reconnect, from the
// settings as read.
void starting(const SerialPortControl &port);
void follow(frmMain &window);

} // namespace HeadlessReport
