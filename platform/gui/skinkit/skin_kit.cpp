// The skin kit: turns ".SHE" skin data into the application's palette and style sheet.
#include "platform/gui/skinkit/skin_kit.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "platform/gui/skinkit/skin_format.h"

namespace tavrimo::skinkit {
namespace {

std::atomic<int> g_attachCount{0};

struct RoleName {
  std::string_view name;
  QPalette::ColorRole role;
};

// Colours of the table that carry these names also become the palette's roles, so widgets the style sheet does not
// reach still match it.
constexpr RoleName kRoles[] = {
    {"Window", QPalette::Window},         {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},             {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},             {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText}, {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText}, {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText}, {"PlaceholderText", QPalette::PlaceholderText},
    {"Light", QPalette::Light},           {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},               {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},         {"Link", QPalette::Link},
    {"BrightText", QPalette::BrightText},
};

// Moves amount percent (-100..100) of the way towards 0 or 255.
int Adjust(int value, int amount) {
  amount = std::clamp(amount, -100, 100);
  int target = amount < 0 ? 0 : 255;
  return value + (target - value) * std::abs(amount) / 100;
}

SkinColour Shift(const SkinColour& colour, int hue, int saturation, int brightness) {
  if (hue == 0 && saturation == 0 && brightness == 0) return colour;
  QColor rgb(colour.red, colour.green, colour.blue);
  int h = 0, s = 0, v = 0;
  rgb.getHsv(&h, &s, &v);
  if (h >= 0) h = ((h + hue) % 360 + 360) % 360;  // a grey has no hue to turn
  QColor shifted = QColor::fromHsv(h, Adjust(s, saturation), Adjust(v, brightness));
  return SkinColour{colour.name, static_cast<std::uint8_t>(shifted.red()), static_cast<std::uint8_t>(shifted.green()),
                    static_cast<std::uint8_t>(shifted.blue())};
}

QPalette PaletteOf(const std::vector<SkinColour>& colours, QPalette palette) {
  for (const SkinColour& colour : colours) {
    for (const RoleName& role : kRoles) {
      if (role.name == colour.name) palette.setColor(role.role, QColor(colour.red, colour.green, colour.blue));
    }
  }
  return palette;
}

}  // namespace
}  // namespace tavrimo::skinkit

int SkinH_AttachRes(const unsigned char* data, int size, const char* password, int hue, int saturation,
                    int brightness) {
  using namespace tavrimo::skinkit;
  g_attachCount.fetch_add(1);
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application == nullptr || QThread::currentThread() != application->thread()) return 0;
  if (data == nullptr || size <= 0) return 0;
  std::optional<SkinData> skin = ParseSkin(data, static_cast<std::size_t>(size));
  if (!skin) return 0;
  for (SkinColour& colour : skin->colours) colour = Shift(colour, hue, saturation, brightness);
  // Fusion draws every control from the palette, so the look is the same whatever the desktop's own style is.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(PaletteOf(skin->colours, QApplication::style()->standardPalette()));
  application->setStyleSheet(QString::fromStdString(ExpandStyleSheet(skin->styleSheet, skin->colours)));
  return 1;
}

int SkinH_AttachCount() { return tavrimo::skinkit::g_attachCount.load(); }
