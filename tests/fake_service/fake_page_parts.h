// What the fake's pages share: their scripts, their style, the login overlay, and the answers of a redirect and of a
// refusal.
#pragma once

#include <string>

namespace httplib {
struct Response;
}

namespace tavrimo::fake {

// Script shared by both generations' pages: each post is a tall block, so the document scrolls even in a large
// view, and the page asks for its next page only when its document has been scrolled to the end.
inline constexpr char kPageHelpersJs[] =
    "function parse(t) { try { return JSON.parse(t); } catch (e) { return null; } }\n"
    "function render(list) { var ul = document.getElementById('posts');\n"
    "  for (var i = 0; i < list.length; i++) { var li = document.createElement('li'); li.className = 'post';\n"
    "    li.textContent = list[i].desc || list[i].aweme_id; ul.appendChild(li); } }\n"
    "function getXhr(u, done) { var x = new XMLHttpRequest(); x.open('GET', u);\n"
    "  x.onload = function () { if (done) done(x.responseText); }; x.send(); }\n"
    "function getFetch(u, done) { fetch(u, {credentials: 'same-origin'})\n"
    "  .then(function (r) { return r.text(); }).then(function (t) { if (done) done(t); }); }\n"
    "function onScrolledToEnd(more) { window.addEventListener('scroll', function () {\n"
    "  var doc = document.documentElement;\n"
    "  if (window.innerHeight + window.scrollY >= doc.scrollHeight - 4) more(); }); }\n";

inline constexpr char kPageStyle[] =
    "<style>body { font-family: sans-serif; } .post { height: 480px; border-bottom: 1px solid #ccc; }\n"
    "#captcha { position: fixed; left: 0; top: 0; width: 360px; height: 200px; padding: 20px; background: #fff; }\n"
    "#track { position: absolute; left: 20px; top: 100px; width: 300px; height: 40px; background: #eee; }\n"
    "#knob { position: absolute; left: 0; top: 0; width: 40px; height: 40px; background: #36c; }</style>\n";

// The login overlay of today's pages: a click on it stands for scanning the QR code with the phone app. It signs in
// (the answer sets the HttpOnly session cookies) and reloads the page.
inline constexpr char kLoginOverlayHtml[] =
    "<div id=\"login\" style=\"display:none; position:fixed; left:0; top:0; right:0; bottom:0; z-index:10;"
    " background:rgba(0,0,0,0.7); color:#fff; font-size:24px; text-align:center; padding-top:160px\">"
    "扫码登录<br>登录后查看全部作品</div>\n";
inline constexpr char kLoginOverlayJs[] =
    "function showLogin() { document.getElementById('login').style.display = 'block'; }\n"
    "document.getElementById('login').addEventListener('click', function () {\n"
    "  fetch('/passport/web/scan_login/', {method: 'POST', credentials: 'same-origin'})\n"
    "    .then(function () { location.reload(); }); });\n";

// The body of a redirect as today's service writes it: the anchor is the Location.
void SetFound(httplib::Response& res, const std::string& target);
// An answer the service gives a request it will not serve: 200 with nothing in it.
void SetEmpty(httplib::Response& res);
// bytes random bytes in hex.
std::string RandomHex(int bytes);
// A ttwid as compared: its "|" may arrive escaped or not, depending on who decoded the header.
std::string Unescaped(std::string value);
// Now, in seconds since 1970.
long long UnixNow();
// The value of one cookie in a Cookie header; "" when it is missing.
std::string CookieValue(const std::string& header, const std::string& name);

}  // namespace tavrimo::fake
