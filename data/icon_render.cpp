// Build-time tool: renders an SVG image into a square PNG of the given size.
//
//   icon_render INPUT.svg SIZE OUTPUT.png

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_render INPUT.svg SIZE OUTPUT.png\n");
    return 2;
  }
  // Plain shapes need no application object, so no display is needed at build time.
  const int Size = std::atoi(argv[2]);
  QSvgRenderer Renderer(QString::fromLocal8Bit(argv[1]));
  if (!Renderer.isValid() || Size <= 0) {
    std::fprintf(stderr, "icon_render: cannot render %s at %s\n", argv[1], argv[2]);
    return 1;
  }
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  {
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Renderer.render(&Painter);
  }
  if (!Image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "icon_render: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
