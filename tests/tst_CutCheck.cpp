/*
 * Table-driven test of isOneCut: the received bytes fit when they are the sent bytes with at most
 * one contiguous run taken out, keeping whatever start and end of them remain in order. Any
 * change, addition or second gap fails.
 */
#include "CutCheck.h"

#include <QTest>

class tst_CutCheck : public QObject
{
    Q_OBJECT

private slots:
    void oneCut_data();
    void oneCut();
};

void tst_CutCheck::oneCut_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<bool>("fits");
    const QByteArray sent("abcdefghij");
    QTest::newRow("nothing taken") << sent << sent << true;
    QTest::newRow("everything taken") << sent << QByteArray() << true;
    QTest::newRow("nothing sent, nothing got") << QByteArray() << QByteArray() << true;
    // A cut that reaches the end of what was sent still counts as one cut.
    QTest::newRow("start only") << sent << QByteArray("abcd") << true;
    QTest::newRow("end only") << sent << QByteArray("hij") << true;
    // "ab" and "ij" remain around one removed run, "cdefgh".
    QTest::newRow("start and end") << sent << QByteArray("abij") << true;
    QTest::newRow("two cuts") << sent << QByteArray("abefij") << false;
    // Keeping only a middle part needs the start and the end both removed, which is two cuts.
    QTest::newRow("middle only") << sent << QByteArray("def") << false;
    QTest::newRow("changed byte") << sent << QByteArray("abcdXfghij") << false;
    QTest::newRow("added byte") << sent << QByteArray("abcdefghijk") << false;
    QTest::newRow("something from nothing") << QByteArray() << QByteArray("a") << false;
    // Both ends are present but in the wrong order, so no single cut gives this.
    QTest::newRow("swapped ends") << sent << QByteArray("ijab") << false;
}

void tst_CutCheck::oneCut()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, got);
    QFETCH(bool, fits);
    QCOMPARE(isOneCut(sent, got), fits);
}

QTEST_GUILESS_MAIN(tst_CutCheck)
#include "tst_CutCheck.moc"
