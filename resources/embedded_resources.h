// Resources the program carries inside itself: the skin kit library, the skin, and the About pictures (as Qt
// resources ":/about/wechat.png" and ":/about/alipay.png").
#pragma once

#include <cstdint>
#include <span>

namespace tavrimo {

// The bytes of the skin kit library (a shared library built by the project), written out as "SkinH_EL.dll".
std::span<const std::uint8_t> SkinKitLibraryBytes();

// The skin in the kit's ".SHE" format.
std::span<const std::uint8_t> SkinDataBytes();

}  // namespace tavrimo
