/*
 * A lone placeholder slot runs under a full GUI application object.
 */
#include <QtTest>
class Tst : public QObject { Q_OBJECT private slots: void placeholder() {} };
QTEST_MAIN(Tst)
#include "tst_resampledialog.moc"
