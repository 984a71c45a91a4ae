/*
 * Tests the about dialog: its resource images, its fixed size and layout, that its labels fit
 * their text, the version it shows when opened from the main window's menu, which keys close it,
 * and that forwarding goes on while it is open. The modal cases use driveModal. It triggers the
 * menu item and passes the dialog that appears to a callback, which runs while the dialog is
 * modal.
 */
#include "ModalDriver.h"
#include "WindowFixture.h"
#include "windows/frmAbout.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class tst_frmAbout : public QObject
{
    Q_OBJECT

private slots:
    void images();
    void layout();
    void labelsShowTheirWholeText();
    void versionOnOpening();
    void enterClosesEscapeDoesNot_data();
    void enterClosesEscapeDoesNot();
    void forwardingGoesOnWhileOpen();
};

namespace
{

// The exact text the version label must show when the dialog opens.
const QString VersionText = QStringLiteral("Version: Version 2.10 - 04/07/22");

// Reads the colour a label's text is drawn in from the WindowText role of its palette.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

void tst_frmAbout::images()
{
    const QImage icon(QStringLiteral(":/velkbrix/icon.png"));
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.colorCount(), 16);
    // The plugin check comes first, so a missing GIF reader fails here with a clear reason instead
    // of as a wrong size below.
    QVERIFY(QImageReader::supportedImageFormats().contains("gif"));
    QImageReader logo(QStringLiteral(":/velkbrix/logo.gif"));
    QCOMPARE(logo.format(), QByteArray("gif"));
    QCOMPARE(logo.read().size(), QSize(50, 29));
}

void tst_frmAbout::layout()
{
    frmAbout dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About VELK Serial to IP"));
    // Equal minimum and maximum sizes fix the dialog at 360x149. The flags then drop the minimise
    // and maximise buttons but keep the close button.
    QCOMPARE(dialog.minimumSize(), QSize(360, 149));
    QCOMPARE(dialog.maximumSize(), QSize(360, 149));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(dialog.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});

    QCOMPARE(dialog.Image1->pixmap().size(), QSize(50, 29));
    QCOMPARE(dialog.Image1->geometry(), QRect(8, 9, 50, 29));
    QCOMPARE(dialog.lblVELKtitle->text(), QStringLiteral("VELK  SYSTEMS"));
    QCOMPARE(dialog.lblVELKtitle->geometry(), QRect(80, 8, 254, 16));
    QCOMPARE(dialog.lblVELKaddress->geometry(), QRect(80, 22, 254, 12));
    QCOMPARE(dialog.lblVELKaddress2->geometry(), QRect(80, 33, 254, 12));
    QVERIFY(dialog.lblVELKtitle->font().bold());
    QCOMPARE(dialog.lblVELKtitle->font().pointSizeF(), 9.75);
    QCOMPARE(textColour(dialog.lblVELKtitle), QColor(0, 0, 0));
    QCOMPARE(textColour(dialog.lblVELKaddress), QColor(0x40, 0x40, 0x40));
    QCOMPARE(textColour(dialog.lblVELKaddress2), QColor(0x40, 0x40, 0x40));
    QCOMPARE(dialog.lblVersion->geometry(), QRect(80, 64, 233, 17));
    QCOMPARE(dialog.cmdOk->geometry(), QRect(152, 104, 65, 33));
    QCOMPARE(dialog.cmdOk->text(), QStringLiteral("&Ok"));
    // Ok is neither default nor auto-default, so Return acts on it only while it has the focus
    // (see enterClosesEscapeDoesNot).
    QVERIFY(!dialog.cmdOk->isDefault());
    QVERIFY(!dialog.cmdOk->autoDefault());
}

// The maker's lines are only 12 pixels high; whatever the desktop's font, no word is cut.
void tst_frmAbout::labelsShowTheirWholeText()
{
    frmAbout dialog;
    for (const QLabel *label :
         {dialog.lblVELKtitle, dialog.lblVELKaddress, dialog.lblVELKaddress2, dialog.lblVersion}) {
        // Metrics come from the label's own font, which depends on the desktop. The check holds
        // for the fonts of the machine running it, and a failure names the label's text.
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
        QVERIFY2(metrics.height() <= label->height(), qPrintable(label->text()));
    }
}

void tst_frmAbout::versionOnOpening()
{
    WindowFixture fixture;
    fixture.load();
    frmMain &window = fixture.window;
    QString shownVersion;
    bool ownerless = false;
    // Triggering the menu item opens the dialog modally. The callback records the version text and
    // whether it has an owner while it is open, then clicks Ok to end it, so the comparisons below
    // run after it has closed.
    driveModal([&window] { window.mnuAbout->trigger(); },
               [&](QWidget *modal) {
                   auto *about = qobject_cast<frmAbout *>(modal);
                   QVERIFY(about);
                   shownVersion = about->lblVersion->text();
                   ownerless = about->parentWidget() == nullptr;
                   about->cmdOk->click();
               });
    QCOMPARE(shownVersion, VersionText);
    QVERIFY(ownerless);
}

void tst_frmAbout::enterClosesEscapeDoesNot_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("closes");

    // Escape must leave the dialog open. Return and keypad Enter, sent to the focused Ok button,
    // close it.
    QTest::newRow("Escape") << Qt::Key_Escape << false;
    QTest::newRow("Return") << Qt::Key_Return << true;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << true;
}

// Keys go where the operator's keyboard sends them: to the control with the focus.
void tst_frmAbout::enterClosesEscapeDoesNot()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, closes);

    frmAbout dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Ok takes the focus when the dialog is shown, so the key below reaches the button and not
    // another control.
    QCOMPARE(QApplication::focusWidget(), dialog.cmdOk);
    QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(dialog.isVisible(), !closes);
}

void tst_frmAbout::forwardingGoesOnWhileOpen()
{
    WindowFixture fixture;
    fixture.load();
    frmMain &window = fixture.window;
    QVERIFY(fixture.waitForConnected());
    bool exchanged = false;
    driveModal([&window] { window.mnuAbout->trigger(); },
               [&](QWidget *modal) {
                   QVERIFY(qobject_cast<frmAbout *>(modal));
                   // The exchange runs from inside the modal loop, so bytes must still cross the
                   // bridge both ways while the dialog blocks the main window.
                   exchanged = fixture.exchangeBothWays();
               });
    QVERIFY(exchanged);
}

QTEST_MAIN(tst_frmAbout)
#include "tst_frmabout.moc"
