#pragma once
// Running a program under test to its end: its exit code and what it wrote.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TRun {
  int ExitCode = -1;  // -1: it crashed or did not end in time
  QByteArray Out;
  QByteArray Err;
};

// Starts Program with Args on P, set up by the caller (environment, working
// folder, ...), and waits for its end, TimeoutMs at most (-1: no limit).
inline TRun RunProcess(QProcess& P, const QString& Program, const QStringList& Args, int TimeoutMs = 120000)
{
  P.start(Program, Args);
  TRun r;
  if (!P.waitForFinished(TimeoutMs)) return r;
  r.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  r.Out = P.readAllStandardOutput();
  r.Err = P.readAllStandardError();
  return r;
}

// The lines of Out, without the empty text after its last line end.
inline QList<QByteArray> Lines(const QByteArray& Out)
{
  QList<QByteArray> l = Out.split('\n');
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}
