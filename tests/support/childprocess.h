#pragma once
// Starts a helper server for a test (an X server, a message bus) before the
// application object exists, and reads the one line it prints on a pipe when
// it is ready. The server is stopped when the object goes, or when the test
// process dies.

#include <QByteArray>
#include <QList>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class TChildServer {
public:
  TChildServer() = default;
  TChildServer(const TChildServer&) = delete;
  TChildServer& operator=(const TChildServer&) = delete;
  ~TChildServer()
  {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  // Runs Program with Args; "{fd}" in an argument is replaced by the number of
  // the pipe's write end. Returns the first line written there (without its
  // line end), or an empty text when the server did not start.
  QByteArray Start(const char* Program, const QList<QByteArray>& Args)
  {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{Program};
    for (QByteArray a : Args) args.push_back(a.replace("{fd}", QByteArray::number(fds[1])).toStdString());
    FPid = ::fork();
    if (FPid == 0) {
      // A test that crashes takes its servers along.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(Program, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray line;
    char c;
    while (FPid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line.append(c);
    ::close(fds[0]);
    return line;
  }

private:
  pid_t FPid = -1;
};
