#pragma once

#include "BridgeFixture.h"
#include "windows/MessageBox.h"
#include "windows/frmMain.h"

// A bridge fixture with its window, as the desktop program has it. The boxes the window
// would show are recorded instead.
class WindowFixture : public BridgeFixture
{
public:
    WindowFixture()
    {
        MessageBox::setObserver([this](const MessageRequest &box) { shownBoxes.append(box); });
    }
    ~WindowFixture() { MessageBox::setObserver(nullptr); }

    QList<MessageRequest> shownBoxes;
    frmMain window{*bridge};
};
