/*
 * A lone placeholder slot gives this test program something to run.
 */
#include <QtTest>
class Tst : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_GUILESS_MAIN(Tst)
#include "tst_dither.moc"
