#pragma once
// A private session bus for a test: a message bus with no service files (so
// nothing real is started on demand), listening in a temporary folder.

#include "support/childprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class TPrivateSessionBus {
public:
  // Starts the bus and points DBUS_SESSION_BUS_ADDRESS at it. Call before the
  // session bus is first used.
  bool Start()
  {
    if (!FDir.isValid()) return false;
    QFile config(FDir.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write("<busconfig>\n"
                 "  <type>session</type>\n"
                 "  <listen>unix:dir=" + QFile::encodeName(FDir.path()) + "</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n"
                 "  </policy>\n"
                 "</busconfig>\n");
    config.close();
    Address = FServer.Start("dbus-daemon", {"--config-file=" + QFile::encodeName(config.fileName()), "--nofork",
                                            "--print-address={fd}"});
    if (Address.isEmpty()) return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address);
    return true;
  }

  QByteArray Address;

private:
  QTemporaryDir FDir;
  TChildServer FServer;
};
