// When a media address stops being served: the CDN refuses an address with 403 once the end written into it has
// passed, about one to three hours after the answer that gave it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "util/types.h"

namespace tavrimo {

// How long before its end an address counts as ended already, so that a body does not start seconds before the CDN
// begins refusing it.
inline constexpr std::chrono::seconds kAddressEndMargin{10};

// The end of address in Unix seconds: its x-expires query value (whole decimal seconds), else postEnd when above 0
// (the post's cdn_url_expired, which names the end of a video's addresses); nothing when neither tells.
std::optional<std::int64_t> AddressEnd(const Text& address, std::int64_t postEnd = 0);

// True when an address ending at end has ended at now (both Unix seconds), margin before its end included; an
// address without an end never ends.
bool AddressEnded(std::optional<std::int64_t> end, std::int64_t now,
                  std::chrono::seconds margin = kAddressEndMargin);

// The clock the ends are read against: Unix seconds now.
std::int64_t UnixSecondsNow();

}  // namespace tavrimo
