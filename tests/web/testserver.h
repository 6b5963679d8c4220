#pragma once
// Starts tests/web/testserver.py on 127.0.0.1 for the duration of a test
// program and reads what it received.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TTestServer {
public:
  // Starts the server; false (with a test failure message) when it does not come up.
  bool Start()
  {
    // Requests of the tests go straight to 127.0.0.1, never through a proxy.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      qunsetenv(v);
    FProcess.setProgram(QStringLiteral(DRAVINEL_PYTHON3));
    FProcess.setArguments({QStringLiteral(DRAVINEL_TESTSERVER), FDir.path()});
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) return false;
    QByteArray line;
    while (!line.endsWith('\n')) {
      if (!FProcess.waitForReadyRead(60000)) return false;
      line += FProcess.readAll();
    }
    if (!line.startsWith("READY ")) return false;
    for (const QByteArray& pair : line.trimmed().mid(6).split(' ')) {
      const QList<QByteArray> kv = pair.split('=');
      if (kv.size() == 2) FPorts[QString::fromLatin1(kv[0])] = kv[1].toInt();
    }
    return FPorts.size() == 5;
  }

  ~TTestServer()
  {
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(3000)) {
      FProcess.kill();
      FProcess.waitForFinished(3000);
    }
  }

  // "127.0.0.1:<port>/<status>" of one listener: a host with a path prefix.
  QString Host(const QString& Listener, int Status = 200) const
  {
    return QStringLiteral("127.0.0.1:%1/%2").arg(FPorts.value(Listener)).arg(Status);
  }
  QString CaFile() const { return FDir.filePath(QStringLiteral("ca.pem")); }

  void SetReply(const QByteArray& Reply)
  {
    QFile f(FDir.filePath(QStringLiteral("reply")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Reply);
  }

  // The requests received since the last call, oldest first.
  QList<QJsonObject> TakeRequests()
  {
    QList<QJsonObject> out;
    QFile f(FDir.filePath(QStringLiteral("requests.log")));
    if (f.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
      f.close();
      f.remove();
    }
    return out;
  }

private:
  QTemporaryDir FDir;
  QProcess FProcess;
  QMap<QString, int> FPorts;
};
