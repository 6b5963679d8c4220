/*
 * Lowers the soft limit on open files to 64, then checks that RaiseOpenFileLimit lifts it to an
 * unchanged hard limit.
 */
#include "platform/process.h"

#include <QTest>

#include <sys/resource.h>

class TestProcess : public QObject {
  Q_OBJECT
private slots:
  void openFileLimitRaisedToTheHardLimit()
  {
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit could not be lowered to 64 and then raised.
    if (limit.rlim_max <= 64) QSKIP("the hard limit is already tiny");
    rlimit low = limit;
    low.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    platform::RaiseOpenFileLimit();
    rlimit now{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, limit.rlim_max);
    QCOMPARE(now.rlim_max, limit.rlim_max);
  }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
