/*
 * Table-driven check of visible(), which quotes bytes for display. In these rows printable ASCII
 * stays as it is, CR, LF and tab become backslash letters, NUL, framing, delete and high bytes
 * become two-digit lowercase hex escapes, and quote and backslash get a backslash.
 */
#include "Visible.h"

#include <QTest>

class tst_Visible : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
};

void tst_Visible::shown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("PING 1") << QStringLiteral("\"PING 1\"");
    QTest::newRow("line end") << QByteArray("OK\r\n") << QStringLiteral("\"OK\\r\\n\"");
    QTest::newRow("tab") << QByteArray("a\tb") << QStringLiteral("\"a\\tb\"");
    QTest::newRow("nul") << QByteArray("\x00", 1) << QStringLiteral("\"\\x00\"");
    QTest::newRow("framing") << QByteArray("\x02X\x03") << QStringLiteral("\"\\x02X\\x03\"");
    QTest::newRow("high byte") << QByteArray("\xff") << QStringLiteral("\"\\xff\"");
    QTest::newRow("delete") << QByteArray("\x7f") << QStringLiteral("\"\\x7f\"");
    QTest::newRow("quote and backslash") << QByteArray("\"\\") << QStringLiteral("\"\\\"\\\\\"");
    // An empty input still gives the two quotes.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("\"\"");
}

void tst_Visible::shown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(visible(bytes), text);
}

QTEST_GUILESS_MAIN(tst_Visible)
#include "tst_Visible.moc"
