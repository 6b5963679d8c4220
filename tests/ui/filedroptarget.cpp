// file_drop_target <folder> <x> <y>
//
// Another program on the display that takes files dropped on it as a file
// manager's folder does: a window at (x, y) that accepts text/uri-list, and
// on a drop copies each local file into <folder> under its own name (its
// original bytes, percent-decoded from the address), or moves it there when
// the drag proposes a move. It prints "ready X Y" (the window's centre on the
// screen) once it is first drawn, "over" when a drag it accepts first moves
// over it, and after the drop one JSON line: the action taken
// and the names as hex bytes. It quits after the first drop.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const char* const UriList = "text/uri-list";

// The local path of a file:// address as bytes; empty for any other address.
QByteArray LocalPathBytes(QByteArray Uri)
{
  if (!Uri.startsWith("file://")) return {};
  Uri = Uri.mid(7);
  const qsizetype slash = Uri.indexOf('/');
  if (slash < 0) return {};
  const QByteArray host = Uri.left(slash);
  if (!host.isEmpty() && host != "localhost") return {};
  return QByteArray::fromPercentEncoding(Uri.mid(slash));
}

class TDropTarget : public QWidget {
public:
  explicit TDropTarget(std::filesystem::path Folder) : FFolder(std::move(Folder)) { setAcceptDrops(true); }

protected:
  void dragEnterEvent(QDragEnterEvent* Event) override
  {
    if (Event->mimeData()->hasFormat(UriList)) Event->acceptProposedAction();
  }

  void dragMoveEvent(QDragMoveEvent* Event) override
  {
    if (!Event->mimeData()->hasFormat(UriList)) return;
    Event->acceptProposedAction();
    if (FOver) return;
    FOver = true;
    std::printf("over\n");
    std::fflush(stdout);
  }

  void dropEvent(QDropEvent* Event) override
  {
    const bool move = Event->proposedAction() == Qt::MoveAction;
    QJsonArray names;
    QJsonArray errors;
    for (QByteArray line : Event->mimeData()->data(UriList).split('\n')) {
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      const QByteArray bytes = LocalPathBytes(line);
      if (bytes.isEmpty()) {
        errors << QString::fromLatin1(line);
        continue;
      }
      const std::filesystem::path from(std::string(bytes.constData(), size_t(bytes.size())));
      const std::filesystem::path to = FFolder / from.filename();
      std::error_code error;
      if (move)
        std::filesystem::rename(from, to, error);
      else
        std::filesystem::copy_file(from, to, error);
      if (error)
        errors << QString::fromStdString(error.message());
      else
        names << QString::fromLatin1(QByteArray::fromStdString(from.filename().string()).toHex());
    }
    Event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    Event->accept();
    const QJsonObject out{{"action", move ? "move" : "copy"}, {"names", names}, {"errors", errors}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

  void paintEvent(QPaintEvent*) override
  {
    if (FReady) return;
    FReady = true;
    const QPoint centre = mapToGlobal(rect().center());
    std::printf("ready %d %d\n", centre.x(), centre.y());
    std::fflush(stdout);
  }

private:
  std::filesystem::path FFolder;
  bool FReady = false;
  bool FOver = false;
};

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: file_drop_target <folder> <x> <y>\n");
    return 2;
  }
  TDropTarget target{std::filesystem::path(argv[1])};
  target.setWindowTitle(QStringLiteral("drop target"));
  target.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), 240, 160);
  target.show();
  return app.exec();
}
