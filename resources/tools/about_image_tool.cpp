// Draws the two About pictures (280 x 280 PNG): sample payment codes that name their service, WeChat and Alipay.
// They carry no account: the square pattern is decoration made from a fixed seed and decodes to nothing.
// Usage: tavrimo_about_image_tool OUTPUT_DIRECTORY
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Paints both pictures from a table in main: Draw builds one image in memory, main saves it and
// stops at the first failure. Draw works back to front: coloured card, white panel, pseudo-random
// modules, finder squares, then the badge over the middle. InFinder keeps random modules out of
// the corners where DrawFinder paints.
constexpr int kSize = 280;
constexpr int kModules = 25;
// The grid is 25 * 6 = 150 pixels wide, which with a 15-pixel margin on both sides fills Draw's
// 180-pixel panel.
constexpr int kModulePx = 6;

struct Service {
  const char* file;
  const char* title;
  const char* badge;
  QColor colour;
  unsigned seed;
};

bool InFinder(int x, int y) {
  // Eight modules, not seven: the finder takes 7 and the eighth stays white as a gap. On the
  // right, x = 17 is the gap and 18 to 24 the finder.
  auto inside = [](int v, int origin) { return v >= origin && v < origin + 8; };
  return (inside(x, 0) && inside(y, 0)) || (inside(x, kModules - 8) && inside(y, 0)) ||
         (inside(x, 0) && inside(y, kModules - 8));
}

void DrawFinder(QPainter& painter, QPointF origin, const QColor& ink) {
  // Squares of 42, 30 and 18 pixels painted over one another leave a dark ring around a dark core.
  painter.fillRect(QRectF(origin, QSizeF(7 * kModulePx, 7 * kModulePx)), ink);
  painter.fillRect(QRectF(origin + QPointF(kModulePx, kModulePx), QSizeF(5 * kModulePx, 5 * kModulePx)), Qt::white);
  painter.fillRect(QRectF(origin + QPointF(2 * kModulePx, 2 * kModulePx), QSizeF(3 * kModulePx, 3 * kModulePx)), ink);
}

QImage Draw(const Service& service) {
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels; this also keeps the area outside the card's rounded
  // corners transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  QPainterPath card;
  card.addRoundedRect(QRectF(0, 0, kSize, kSize), 24, 24);
  painter.fillPath(card, service.colour);

  QFont titleFont(QStringLiteral("WenQuanYi Micro Hei"));
  titleFont.setPixelSize(22);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 10, kSize, 36), Qt::AlignCenter, QString::fromUtf8(service.title));

  const QRectF panel(50, 54, 180, 180);
  QPainterPath panelPath;
  panelPath.addRoundedRect(panel, 10, 10);
  painter.fillPath(panelPath, Qt::white);

  const QPointF grid = panel.topLeft() + QPointF(15, 15);
  const QColor ink(0x1f, 0x29, 0x37);
  unsigned state = service.seed;
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < kModules; ++y) {
    for (int x = 0; x < kModules; ++x) {
      // Advances for skipped modules too, so the finder areas do not shift the rest of the
      // pattern. Unsigned overflow wraps; bit 16 is tested because this generator's lowest bit
      // merely alternates.
      state = state * 1103515245u + 12345u;
      if (InFinder(x, y) || ((state >> 16) & 1u) == 0) continue;
      painter.fillRect(QRectF(grid + QPointF(x * kModulePx, y * kModulePx), QSizeF(kModulePx, kModulePx)), ink);
    }
  }
  DrawFinder(painter, grid, ink);
  DrawFinder(painter, grid + QPointF((kModules - 7) * kModulePx, 0), ink);
  DrawFinder(painter, grid + QPointF(0, (kModules - 7) * kModulePx), ink);

  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF badge(panel.center() - QPointF(22, 22), QSizeF(44, 44));
  QPainterPath badgePath;
  badgePath.addRoundedRect(badge.adjusted(-3, -3, 3, 3), 9, 9);
  painter.fillPath(badgePath, Qt::white);
  QPainterPath badgeInner;
  badgeInner.addRoundedRect(badge, 7, 7);
  painter.fillPath(badgeInner, service.colour);
  QFont badgeFont = titleFont;
  badgeFont.setPixelSize(24);
  painter.setFont(badgeFont);
  // The pen is still the white set for the title, since the fills in between do not change it.
  painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8(service.badge));

  QFont noteFont(QStringLiteral("WenQuanYi Micro Hei"));
  noteFont.setPixelSize(14);
  painter.setFont(noteFont);
  painter.setPen(QColor(255, 255, 255, 230));
  painter.drawText(QRectF(0, 240, kSize, 30), Qt::AlignCenter, QString::fromUtf8("示例图片 · 非真实收款码"));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before Draw uses fonts. It also removes the options Qt recognises from argc, so the
  // check below counts what remains.
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const Service services[] = {
      {"wechat.png", "微信支付 WeChat Pay", "微", QColor(0x07, 0xc1, 0x60), 20180719u},
      {"alipay.png", "支付宝 Alipay", "支", QColor(0x16, 0x77, 0xff), 19072018u},
  };
  QDir directory(QString::fromLocal8Bit(argv[1]));
  for (const Service& service : services) {
    QString path = directory.filePath(QString::fromLatin1(service.file));
    // Also fails when the directory does not exist, as nothing here creates it; a picture already
    // written stays.
    if (!Draw(service).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
