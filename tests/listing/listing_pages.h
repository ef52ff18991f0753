// The homepage and its first list page that the listing tests drive, and the signed requests the page makes of it.
#pragma once

#include <cstdint>
#include <string>

#include "listing/list_request.h"

namespace tavrimo::listing_pages {

inline constexpr char kHomepage[] = "https://127.0.0.1:1/user/MS4wLjABAAAAu";
inline constexpr char kToday[] =
    "https://127.0.0.1:1/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383&sec_user_id=MS4wLjABAAAAu"
    "&max_cursor=0&count=18&msToken=tok&a_bogus=";

// A signed request of today's page from cursor; each signing makes a new a_bogus.
inline Text Signed(std::int64_t cursor, int signing) {
  return NextPageAddress(kToday, cursor) + "&msToken=tok&a_bogus=b" + std::to_string(signing);
}

}  // namespace tavrimo::listing_pages
