#pragma once
// The superuser may write every file, so "a file the user may not write" can
// only be shown by an ordinary user. AsOrdinaryUser runs a step with the real
// and effective user id of "nobody" when the test runs as the superuser, and
// switches back afterwards (the saved id stays 0). The folders the step works
// in must be open to that user (MakeOpenToAll).

#include <QByteArray>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

inline constexpr uid_t OrdinaryUid = 65534;

template <typename Fn>
void AsOrdinaryUser(Fn Step)
{
  const bool root = ::geteuid() == 0;
  if (root) QVERIFY(::setresuid(OrdinaryUid, OrdinaryUid, 0) == 0);
  Step();
  if (root) QVERIFY(::setresuid(0, 0, 0) == 0);
}

// Lets every user enter and change the folder Path.
inline bool MakeOpenToAll(const QByteArray& Path)
{
  return ::chmod(Path.constData(), 0777) == 0;
}
