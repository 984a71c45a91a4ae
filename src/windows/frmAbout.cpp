/*
 * Builds the about dialog at fixed twip positions and fills in the version before the labels are
 * shrunk, so each label is measured with the text it will show. cmdOk_Click accepts, which ends
 * the caller's exec().
 */
#include "frmAbout.h"
#include "Labels.h"
#include "Twips.h"
#include "system/ProgramVersion.h"

#include <QLabel>
#include <QPushButton>

namespace
{

const QColor Black(0, 0, 0);
const QColor DarkGrey(0x40, 0x40, 0x40);

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The maker's font where it is installed, else the closest sans-serif face.
QFont titleFont()
{
    QFont font;
    // The listed faces are tried in order, and the sans-serif hint picks a substitute when none of
    // them is installed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9.75);
    font.setBold(true);
    return font;
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : PlainDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("About VELK Serial to IP"));
    setWindowIcon(QIcon(QStringLiteral(":/velkbrix/icon.png")));
    // 5400 by 2235 twips is 360 by 149 pixels; the window flags leave only the title and the close
    // button.
    setFixedSize(px(5400), px(2235));

    Image1 = new QLabel(this);
    Image1->setPixmap(QPixmap(QStringLiteral(":/velkbrix/logo.gif")));
    Image1->setGeometry(twipsRect(120, 135, 750, 435));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    buildMakerLabels();
    // Example: twipsRect(1200, 960, 3495, 255) gives x 80, y 64, width 233 and height 17 pixels.
    lblVersion = addLabel(this, QStringLiteral("Version:"), twipsRect(1200, 960, 3495, 255));
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setGeometry(twipsRect(2280, 1560, 975, 495));
    // Under PlainDialog, Enter clicks this button only while it has the focus, which setFocus
    // gives it when the dialog opens.
    cmdOk->setAutoDefault(false);
    cmdOk->setFocus();
    connect(cmdOk, &QPushButton::clicked, this, &frmAbout::cmdOk_Click);
    Form_Load();
    // Image1 holds a picture and is left out.
    for (QLabel *label : {lblVELKtitle, lblVELKaddress, lblVELKaddress2, lblVersion})
        shrinkToFit(label);
}

void frmAbout::buildMakerLabels()
{
    lblVELKtitle = addLabel(this, QStringLiteral("VELK  SYSTEMS"), twipsRect(1200, 120, 3810, 240));
    lblVELKtitle->setFont(titleFont());
    setTextColour(lblVELKtitle, Black);
    lblVELKaddress =
        addLabel(this, QStringLiteral("1207 Quarry Mill Road, Velkhaven, Norland 40917"),
                 twipsRect(1200, 330, 3810, 180));
    setTextColour(lblVELKaddress, DarkGrey);
    lblVELKaddress2 = addLabel(this, QStringLiteral("555-0142          www.velk-systems.example"),
                               twipsRect(1200, 495, 3810, 180));
    setTextColour(lblVELKaddress2, DarkGrey);
}

void frmAbout::Form_Load()
{
    lblVersion->setText(QStringLiteral("Version: ") + ProgramVersion);
}

void frmAbout::cmdOk_Click()
{
    accept();
}
