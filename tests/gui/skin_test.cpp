// The skin: its ".SHE" data format, the kit's colour handling, and installation from the program's directory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>

#include "platform/gui/skinkit/skin_format.h"
#include "resources/embedded_resources.h"
#include "ui/skin_installer.h"

namespace tavrimo {
namespace {

using skinkit::SkinColour;
using skinkit::SkinData;

SkinData SampleSkin() {
  return SkinData{{{"Window", 0xee, 0xf2, 0xf7}, {"Accent", 0x2f, 0x6f, 0xdb}},
                  "QWidget { background: @Window; color: @Accent; border: 1px solid @Unknown; }"};
}

TEST(SkinFormat, PacksAndReadsBackASkin) {
  std::vector<std::uint8_t> packed = skinkit::PackSkin(SampleSkin());
  ASSERT_GT(packed.size(), 4u);
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), ".SHE");
  std::optional<SkinData> read = skinkit::ParseSkin(packed.data(), packed.size());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, SampleSkin());
}

TEST(SkinFormat, RejectsDamagedData) {
  const std::vector<std::uint8_t> good = skinkit::PackSkin(SampleSkin());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"cut short", {good.begin(), good.end() - 1}}};
  auto with = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  cases.push_back({"wrong magic", with(0, 'x')});
  cases.push_back({"wrong version", with(4, 9)});
  cases.push_back({"more colours than stored", with(6, 200)});
  cases.push_back({"a flipped byte in the style sheet", with(good.size() - 10, 'Z')});
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  cases.push_back({"bytes left over", trailing});
  for (const Case& c : cases) {
    EXPECT_FALSE(skinkit::ParseSkin(c.bytes.data(), c.bytes.size()).has_value()) << c.what;
  }
  EXPECT_FALSE(skinkit::ParseSkin(nullptr, 10).has_value());
  EXPECT_TRUE(skinkit::PackSkin(SkinData{{{"bad name", 0, 0, 0}}, ""}).empty());
}

TEST(SkinFormat, ExpandsKnownColourNamesOnly) {
  SkinData skin = SampleSkin();
  EXPECT_EQ(skinkit::ExpandStyleSheet(skin.styleSheet, skin.colours),
            "QWidget { background: #eef2f7; color: #2f6fdb; border: 1px solid @Unknown; }");
}

TEST(SkinFormat, ReadsColourTablesAndRefusesMalformedLines) {
  auto table = skinkit::ParseColourTable("# comment\nWindow #EEF2F7\n\n  Accent   #2f6fdb\n");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(*table, (std::vector<SkinColour>{{"Window", 0xee, 0xf2, 0xf7}, {"Accent", 0x2f, 0x6f, 0xdb}}));
  for (const char* bad : {"Window eef2f7", "Window #eef2f", "Window #eef2fg", "Window #eef2f7 extra", "Bad-name #000000",
                          "Window"}) {
    EXPECT_FALSE(skinkit::ParseColourTable(bad).has_value()) << bad;
  }
}

TEST(SkinData, TheCarriedSkinIsValid) {
  std::span<const std::uint8_t> skin = SkinDataBytes();
  std::optional<SkinData> read = skinkit::ParseSkin(skin.data(), skin.size());
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->styleSheet.empty());
  std::string expanded = skinkit::ExpandStyleSheet(read->styleSheet, read->colours);
  EXPECT_EQ(expanded.find('@'), std::string::npos) << "a colour the table lacks";
}

// One process, one installation: the first start in a writable directory writes the carried library there, loads
// that file and attaches the skin once; a directory that cannot be written, with no earlier copy, leaves the
// program unskinned without any fault.
TEST(SkinInstaller, WritesTheLibraryLoadsItAndAttachesTheSkinOnce) {
  SkinInstallReport unwritable = InstallSkinIn(QStringLiteral("/proc/no-such-directory"));
  EXPECT_FALSE(unwritable.written);
  EXPECT_FALSE(unwritable.loaded);
  EXPECT_FALSE(unwritable.called);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());

  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const QString path = directory.filePath(QStringLiteral("SkinH_EL.dll"));
  {
    QFile old(path);  // an earlier, different copy is replaced as a whole
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old copy");
  }
  QPalette before = QApplication::palette();
  SkinInstallReport report = InstallSkinIn(directory.path());
  EXPECT_TRUE(report.written);
  EXPECT_FALSE(report.hidden);  // no hidden attribute here
  EXPECT_TRUE(report.loaded);
  EXPECT_TRUE(report.called);
  EXPECT_EQ(report.kitResult, 1);

  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QByteArray bytes = written.readAll();
  std::span<const std::uint8_t> carried = SkinKitLibraryBytes();
  ASSERT_EQ(static_cast<std::size_t>(bytes.size()), carried.size());
  EXPECT_TRUE(std::equal(carried.begin(), carried.end(), reinterpret_cast<const std::uint8_t*>(bytes.constData())));

  // The library in the directory is the one loaded, and it was called exactly once.
  void* loaded = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  auto attachCount = reinterpret_cast<int (*)()>(dlsym(loaded, "SkinH_AttachCount"));
  ASSERT_NE(attachCount, nullptr);
  EXPECT_EQ(attachCount(), 1);

  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  EXPECT_NE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xee, 0xf2, 0xf7));
  const QColor highlight = QApplication::palette().color(QPalette::Highlight);

  // The kit's own rules, beyond the program's single call: the hue, saturation and brightness arguments shift the
  // colours; data that is not a skin changes nothing.
  using AttachRes = int (*)(const unsigned char*, int, const char*, int, int, int);
  auto attach = reinterpret_cast<AttachRes>(dlsym(loaded, "SkinH_AttachRes"));
  ASSERT_NE(attach, nullptr);
  std::span<const std::uint8_t> skin = SkinDataBytes();
  const int size = static_cast<int>(skin.size());
  EXPECT_EQ(attach(skin.data(), size, "", 120, 0, 0), 1);
  EXPECT_NEAR(QApplication::palette().color(QPalette::Highlight).hsvHue(), (highlight.hsvHue() + 120) % 360, 1);
  EXPECT_EQ(attach(skin.data(), size, "", 0, 0, -100), 1);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window).value(), 0);
  EXPECT_EQ(attach(skin.data(), size, "", 0, -100, 0), 1);
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight).hsvSaturation(), 0);
  const QString sheet = qApp->styleSheet();
  const unsigned char garbage[] = "not a skin";
  EXPECT_EQ(attach(garbage, sizeof garbage, "", 0, 0, 0), 0);
  EXPECT_EQ(attach(nullptr, 0, "", 0, 0, 0), 0);
  EXPECT_EQ(qApp->styleSheet(), sheet);
  EXPECT_EQ(attachCount(), 6);
  dlclose(loaded);  // drops only the reference taken here
}

}  // namespace
}  // namespace tavrimo
