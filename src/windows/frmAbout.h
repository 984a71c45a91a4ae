#pragma once

#include "PlainDialog.h"

class QLabel;
class QPushButton;

// Names the maker, shows its logo and addresses, and states the program's version.
class frmAbout : public PlainDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);

    void cmdOk_Click();

    QLabel *Image1 = nullptr;
    QLabel *lblVELKtitle = nullptr;
    QLabel *lblVELKaddress = nullptr;
    QLabel *lblVELKaddress2 = nullptr;
    QLabel *lblVersion = nullptr;
    QPushButton *cmdOk = nullptr;

private:
    void buildMakerLabels();
    void Form_Load();
};
