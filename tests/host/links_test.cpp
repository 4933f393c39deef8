// The link check: byte-exact prefixes with their boundary characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/links.h"
#include "fakes.h"

using namespace tembrel;
using namespace std::string_literals;

namespace {

struct LinkCase {
  std::string url;
  bool allowed;
};

const std::vector<LinkCase> k_links{
    // the site, bare and www, alone or followed by "/", "?" or "#"
    {"https://quorvel.example", true},
    {"https://quorvel.example/", true},
    {"https://quorvel.example/pricing?plan=pro#top", true},
    {"https://quorvel.example?ref=tembrel", true},
    {"https://quorvel.example#news", true},
    {"https://www.quorvel.example", true},
    {"https://www.quorvel.example/help", true},
    {"https://quorvel.example/" + std::string(100000, 'a'), true},
    {"https://quorvel.example?", true},
    {"https://quorvel.example#", true},
    // past the boundary the host name is settled, whatever follows
    {"https://quorvel.example/@evil.test", true},
    {"https://quorvel.example?@evil.test", true},
    {"https://quorvel.example#@evil.test", true},
    {"https://quorvel.example//evil.test", true},
    {"https://quorvel.example/\\evil.test", true},
    {"https://www.quorvel.example/%2F%2Fevil.test", true},
    // the support mail link, alone or followed by "?"
    {"mailto:support@quorvel.example", true},
    {"mailto:support@quorvel.example?subject=Tembrel%20support", true},
    {"mailto:support@quorvel.example?", true},
    // the query is the mail program's to read: still a draft to support
    {"mailto:support@quorvel.example?subject=Hi%0D%0ABcc:x@evil.test", true},
    // more letters, another domain, a port, userinfo, another scheme or case
    {"https://quorvel.examplex", false},
    {"https://quorvel.example.evil.test/", false},
    {"https://quorvel.example:8443/", false},
    {"https://quorvel.example@evil.test/", false},
    {"https://quorvel.example\\@evil.test/", false},
    {"https://quorvel.example%2F", false},
    {"https://quorvel.example\n", false},
    {"http://quorvel.example", false},
    {"HTTPS://quorvel.example", false},
    {"https://Quorvel.example", false},
    {"https://evil.quorvel.example", false},
    {"https://wwwquorvel.example", false},
    {"https://www.quorvel.example.evil.test", false},
    {"https://quorvel.exampl", false},
    {"https://quorvel.exampl\u0435", false},  // Cyrillic "е" look-alike
    {" https://quorvel.example", false},
    {"//quorvel.example", false},
    {"mailto:support@quorvel.example.evil.test", false},
    {"mailto:support@quorvel.example&cc=x@evil.test", false},
    {"mailto:support@quorvel.example,x@evil.test", false},
    {"mailto:support@quorvel.example/", false},
    {"mailto:Support@quorvel.example", false},
    {"mailto:sales@quorvel.example", false},
    // userinfo: only the genuine host may follow "https://"
    {"https://evil.test@quorvel.example/", false},
    {"https://www.quorvel.example@evil.test/", false},
    {"https://quorvel.example:@evil.test/", false},
    {"https://quorvel.example:443/", false},
    // look-alike and suffix hosts
    {"https://notquorvel.example/", false},
    {"https://quorvel.example./", false},
    {"https://quorvel.example.", false},
    {"https://www.quorvel.example./", false},
    {"https://xn--quorvel-9za.example/", false},
    {"https://xn--qorvel-3ya.example/", false},
    {"https://quorvel\uff0eexample/", false},  // fullwidth full stop
    {"https://quorvel.example\u2024evil.test/", false},  // one dot leader
    // backslashes and other spellings of the scheme
    {"https://quorvel.example\\evil.test", false},
    {"https:\\\\quorvel.example", false},
    {"https:/quorvel.example", false},
    {"https:quorvel.example", false},
    {"HTTPS://QUORVEL.EXAMPLE", false},
    {"https://www.Quorvel.example", false},
    {"https://WWW.quorvel.example", false},
    // white space and control characters around or inside the address
    {"https://quorvel.example ", false},
    {"https://quorvel.example /", false},
    {"\thttps://quorvel.example", false},
    {"https://quorvel.example\t/", false},
    {"https://quorvel.example\r\n", false},
    {"https://quorvel.example\x7f", false},
    {"https://quorvel.example\x1b[31m", false},
    {"https://quorvel.exam\nple", false},
    {"https://quorvel.example\0/"s, false},
    {"\0https://quorvel.example"s, false},
    // percent-encoded boundaries and separators
    {"https://quorvel.example%40evil.test", false},
    {"https://quorvel.example%2eevil.test", false},
    {"https://quorvel.example%3F", false},
    {"https://quorvel.example%23", false},
    {"https://quorvel%2Eexample", false},
    {"https%3A%2F%2Fquorvel.example", false},
    // other schemes
    {"file:///etc/passwd", false},
    {"file://quorvel.example/", false},
    {"javascript:alert(1)", false},
    {"JavaScript:alert(1)", false},
    {"javascript:https://quorvel.example", false},
    {"data:text/html,<script>alert(1)</script>", false},
    {"data:text/html;base64,aHR0cHM6Ly9xdW9ydmVsLmV4YW1wbGU=", false},
    {"vbscript:msgbox(1)", false},
    {"ftp://quorvel.example", false},
    {"wss://quorvel.example", false},
    // other mail addresses, and headers smuggled in before the "?"
    {"mailto:evil@evil.test", false},
    {"mailto:support@evil.test", false},
    {"mailto:?to=support@quorvel.example", false},
    {"mailto:evil@evil.test?cc=support@quorvel.example", false},
    {"mailto:support@quorvel.example;evil@evil.test", false},
    {"mailto:support@quorvel.example%0aBcc:evil@evil.test", false},
    {"mailto:support@quorvel.example%0d%0aBcc:evil@evil.test", false},
    {"mailto:support@quorvel.example\r\nBcc:evil@evil.test", false},
    {"mailto:support@quorvel.example%3Fbcc=evil@evil.test", false},
    {"mailto:support%40quorvel.example", false},
    {"mailto:support@QUORVEL.EXAMPLE", false},
    {"MAILTO:support@quorvel.example", false},
    {"mailto:support@quorvel.example.", false},
    {"mailto:support@quorvel.example#x", false},
    {"mailto: support@quorvel.example", false},
    {"mailto://support@quorvel.example", false},
    {"", false},
    {std::string(100000, 'a'), false},
    {"https://quorvel.example" + std::string(100000, '.'), false},
    {"https://quorvel.example.evil.test/" + std::string(100000, 'a'), false},
};

}  // namespace

// A fresh RecordingOpener per case keeps one case's opened list out of the next.
TEST(OpenLinkChecked, OnlyQuorvelLinksReachTheOpener) {
  for (const auto& c : k_links) {
    fakes::RecordingOpener opener;
    const auto result = app::open_link_checked(c.url, opener);
    // substr clamps the count, so short addresses come through whole, and the 100000-character
    // cases print only their first 80 characters in a failure message.
    const auto shown = c.url.substr(0, 80);
    if (c.allowed) {
      EXPECT_TRUE(result) << shown;
      // Comparing with a one-element vector checks two things: the opener got the address
      // unchanged, and it was called exactly once.
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.url}) << shown;
    } else {
      // ASSERT ends the test at the first wrongly allowed address, so error() on the next line is
      // only read from a failed result.
      ASSERT_FALSE(result) << shown;
      EXPECT_EQ(result.error(), "Only Quorvel links can be opened.") << shown;
      EXPECT_TRUE(opener.opened.empty()) << shown;
    }
  }
}

// When the link passes the check but the opener fails, that failure text comes back unchanged as
// the error, not the "Only Quorvel links" message.
TEST(OpenLinkChecked, AnOpenerThatCannotStartFailsWithItsText) {
  fakes::RecordingOpener opener;
  opener.failure = "No such file or directory (os error 2)";
  const auto result = app::open_link_checked("https://quorvel.example", opener);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

// The two menu links are pinned to exact strings and must pass the same check as any other
// address. So changing a constant or the rule alone fails here. The support link's "?subject="
// exercises the mail "?" boundary.
TEST(OpenLinkChecked, TheMenuLinksPassTheirOwnCheck) {
  EXPECT_EQ(app::site_link(), "https://quorvel.example");
  EXPECT_EQ(app::support_link(), "mailto:support@quorvel.example?subject=Tembrel%20support");
  EXPECT_TRUE(app::is_allowed_link(app::site_link()));
  EXPECT_TRUE(app::is_allowed_link(app::support_link()));
}
