// Homepage link resolution.
#include "listing/link_resolution.h"

#include "listing/listing_activity.h"
#include "listing/pasted_link.h"
#include "listing/listing_session.h"
#include "net/fetch.h"
#include "util/program_texts.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

constexpr char kNoHomepageLinkMessage[] = "未找到主页链接";
// Replaces whatever page was open, so that no earlier homepage can still add rows.
constexpr char kBlankPage[] = "about:blank";

}  // namespace

Text ResolveShortLink(const Text& link) {
  bool reached = false;
  return ResolveShortLink(link, reached);
}

Text ResolveShortLink(const Text& link, bool& reached) {
  FetchRequest request;
  request.address = link;
  request.followRedirects = false;
  const FetchedBody answer = Fetch(request);
  reached = answer.status != 0;
  if (!reached) return Text();
  const Text anchor = TextBetween(answer.body, "<a href=\"", "\"");
  return IsWebAddress(anchor) ? anchor : Text();
}

namespace {

void RefuseLink(Page& page, Prompts& prompts) {
  page.Open(kBlankPage);
  prompts.ShowTimedMessage(kNoHomepageLinkMessage, kProgramCaption);
}

}  // namespace

Text ListFromPastedText(ListingPorts ports, ListingSession& listing, const Text& pasted) {
  // Preview, download and About work without a browser; only listing needs one.
  if (!ports.page.Available()) {
    ports.prompts.ShowMessage(kNoBrowserMessage);
    return Text();
  }
  // Text without a link leaves the list and the listing as they were.
  const PastedSource source = ReadPastedSource(pasted);
  const Text& link = source.link;
  if (source.kind == PastedSource::Kind::kNone) {
    listing.Tell(kNoHomepageLinkMessage);
    ports.prompts.ShowTimedMessage(kNoHomepageLinkMessage, kProgramCaption);
    return Text();
  }
  listing.Begin();
  ports.list.DeleteAllRows();
  if (source.kind == PastedSource::Kind::kSource) {
    listing.Open(link, source.source);
    return link;
  }
  // The lookup runs on a worker, so that the window never waits on the network; a newer listing wins. The listing
  // and the ports live as long as the program, which outlives the worker's result.
  const std::uint64_t generation = listing.Generation();
  Executor& executor = ports.executor;
  executor.StartDetached([ports, &listing, link, generation] {
    bool reached = false;
    const Text address = ResolveShortLink(link, reached);
    ports.executor.Post([ports, &listing, address, reached, generation] {
      if (listing.Generation() != generation) return;
      if (address.empty()) {
        listing.Tell(reached ? kNoHomepageLinkMessage : kSiteUnreachableText);
        return RefuseLink(ports.page, ports.prompts);
      }
      listing.Open(address, SourceOfAddress(address));
    });
  });
  return link;
}

Text OwnListAddress(const Text& site, SourceKind kind) {
  const Text base = site.empty() || site.back() == '/' ? site : site + "/";
  return base + (kind == SourceKind::kLikes ? "user/self?showTab=like" : "user/self?showTab=favorite_collection");
}

void ListOwnList(ListingPorts ports, ListingSession& listing, SourceKind kind, const Text& site) {
  if (!ports.page.Available()) {
    ports.prompts.ShowMessage(kNoBrowserMessage);
    return;
  }
  listing.Begin();
  ports.list.DeleteAllRows();
  listing.Open(OwnListAddress(site, kind), ListSource{kind, Text()});
}

}  // namespace tavrimo
