/*
 * Builds clipboard content from lists of paths or text lines and hands it over in one call,
 * replacing what was there. Paths become file: addresses, while text is first rid of unpaired
 * surrogates. Both entry points return before touching the clipboard when their list is empty.
 */
#include "platform/clipboard.h"

#include "platform/fileurl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

QString WithoutLoneSurrogates(QString Text)
{
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = Text.at(i).unicode();
    // A proper pair is skipped whole, so that its low half is not taken for a lone one: D83D DE00
    // stays, DCFF alone becomes U+FFFD.
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Text.at(i + 1).unicode())) {
      ++i;
    } else if (QChar::isSurrogate(c)) {
      Text[i] = QChar(QChar::ReplacementCharacter);
    }
  }
  return Text;
}

}  // namespace

void PutFileDropList(const QStringList& Paths)
{
  if (Paths.isEmpty()) return;
  QByteArray gnome = QByteArrayLiteral("copy");
  for (const QString& path : Paths) gnome += '\n' + FileUri(path);
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), FileUriList(Paths));
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  data->setData(QStringLiteral("application/x-kde-cutselection"), QByteArrayLiteral("0"));
  // The clipboard takes ownership of data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void PutTextLines(const QStringList& Lines)
{
  if (Lines.isEmpty()) return;
  QString text;
  for (const QString& line : Lines) text += WithoutLoneSurrogates(line) + u'\n';
  QGuiApplication::clipboard()->setText(text);
}

}  // namespace platform
