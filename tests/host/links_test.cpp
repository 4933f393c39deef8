// The link check: byte-exact prefixes with their boundary characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/links.h"
#include "fakes.h"

using namespace tembrel;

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
    // the support mail link, alone or followed by "?"
    {"mailto:support@quorvel.example", true},
    {"mailto:support@quorvel.example?subject=Tembrel%20support", true},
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
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"", false},
    {std::string(100000, 'a'), false},
};

}  // namespace

TEST(OpenLinkChecked, OnlyQuorvelLinksReachTheOpener) {
  for (const auto& c : k_links) {
    fakes::RecordingOpener opener;
    const auto result = app::open_link_checked(c.url, opener);
    const auto shown = c.url.substr(0, 80);
    if (c.allowed) {
      EXPECT_TRUE(result) << shown;
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.url}) << shown;
    } else {
      ASSERT_FALSE(result) << shown;
      EXPECT_EQ(result.error(), "Only Quorvel links can be opened.") << shown;
      EXPECT_TRUE(opener.opened.empty()) << shown;
    }
  }
}

TEST(OpenLinkChecked, AnOpenerThatCannotStartFailsWithItsText) {
  fakes::RecordingOpener opener;
  opener.failure = "No such file or directory (os error 2)";
  const auto result = app::open_link_checked("https://quorvel.example", opener);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(OpenLinkChecked, TheMenuLinksPassTheirOwnCheck) {
  EXPECT_EQ(app::site_link(), "https://quorvel.example");
  EXPECT_EQ(app::support_link(), "mailto:support@quorvel.example?subject=Tembrel%20support");
  EXPECT_TRUE(app::is_allowed_link(app::site_link()));
  EXPECT_TRUE(app::is_allowed_link(app::support_link()));
}
