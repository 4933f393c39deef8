// The bridge commands as the shell hands them over: names, arguments,
// answers, and what reaches the opener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_info.h"
#include "app/commands.h"
#include "fakes.h"

using namespace tembrel;

namespace {

// Holds every settle the reply saw, not just the last, so a test can assert there was exactly one.
struct Answer {
  bool taken = false;
  std::vector<shell::Result<shell::Json>> outcomes;
};

// Runs one request through the shell's dispatch, as the backend does.
Answer invoke(fakes::FakeApp& app, shell::Request request) {
  // The reply lives in the inner block and is destroyed before the return. A rejection from an
  // unsettled reply's destructor therefore still lands in outcomes.
  Answer answer;
  {
    // The host's commands answer JSON only.
    shell::Reply reply(request.command, [&](shell::Result<shell::Answer> r) {
      // std::get throws if a command answers raw bytes, which these host commands are not expected
      // to do.
      answer.outcomes.push_back(r ? shell::Result<shell::Json>(std::get<shell::Json>(*r)) : shell::Error{r.error()});
    });
    // The handler is called directly first to learn whether it took the request. Only a request it
    // refused goes through dispatch, which calls it again and rejects with "not found".
    answer.taken = app::handle_invoke(app, request, reply);
    if (!answer.taken) shell::dispatch(app, app::handle_invoke, request, reply);
  }
  return answer;
}

// A JSON-argument request with no headers.
shell::Request with_args(std::string command, shell::Json args) { return {std::move(command), std::move(args), {}}; }

// HOME for one test.
class HomeFor {
 public:
  // The previous HOME is kept, or nothing if it was unset, so the destructor can put things back
  // exactly.
  explicit HomeFor(const std::string& home) {
    if (const char* old = std::getenv("HOME")) m_old = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  // Restoring by unsetting when there was no HOME before keeps later tests from seeing this test's
  // folder.
  ~HomeFor() {
    if (m_old) ::setenv("HOME", m_old->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> m_old;
};

}  // namespace

// The dump is compact, and its key order is the order written, because Json is an ordered JSON
// type.
TEST(AppInfo, SixStringsInOrderWrittenCompactly) {
  EXPECT_EQ(app::to_json(app::app_info()).dump(),
            R"({"name":"QRVL Tembrel","short":"Tembrel","code":"TB","version":"1.0.0","build":"2","site":"https://quorvel.example"})");
}

// An empty object, an object with an extra key and a raw byte body must all give the same answer.
TEST(HandleInvoke, AppInfoIgnoresAnyArguments) {
  fakes::FakeApp app;
  for (auto body : {shell::Request::Body{shell::Json::object()}, shell::Request::Body{shell::Json{{"x", 1}}},
                    shell::Request::Body{shell::Bytes{1, 2, 3}}}) {
    const auto answer = invoke(app, {"app_info", body, {}});
    ASSERT_EQ(answer.outcomes.size(), 1u);
    EXPECT_EQ(answer.outcomes[0].value(), app::to_json(app::app_info()));
  }
}

// Names must match exactly: other casing, leading or trailing spaces, other spellings and the
// empty name are all refused. The last entry is built with an explicit length so it carries an
// embedded NUL after "app_info". Each refused name gets exactly one "not found" rejection from
// dispatch.
TEST(HandleInvoke, OtherNamesAreLeftToTheShell) {
  fakes::FakeApp app;
  const std::vector<std::string> names{"App_Info", "APP_INFO",    "app_info ", " app_info",
                                       "openLink", "open-link",   "save_Export", "",
                                       std::string("app_info\0x", 10)};
  for (const auto& name : names) {
    const auto answer = invoke(app, with_args(name, shell::Json::object()));
    EXPECT_FALSE(answer.taken) << name;
    ASSERT_EQ(answer.outcomes.size(), 1u);
    ASSERT_FALSE(answer.outcomes[0]) << name;
    EXPECT_EQ(answer.outcomes[0].error(), "Command " + name + " not found");
  }
}

// A successful open answers JSON null, and the link reaches the opener unchanged.
TEST(HandleInvoke, OpenLinkOpensAllowedLinksAndAnswersNull) {
  fakes::FakeApp app;
  const auto answer = invoke(app, with_args("open_link", {{"url", "https://www.quorvel.example/help"}}));
  ASSERT_EQ(answer.outcomes.size(), 1u);
  ASSERT_TRUE(answer.outcomes[0]);
  EXPECT_TRUE(answer.outcomes[0].value().is_null());
  EXPECT_EQ(app.recording_opener.opened, std::vector<std::string>{"https://www.quorvel.example/help"});
}

// The cases cover a link outside the allowed host, a missing key, a non-string value, and a
// similar key ("href") that does not stand in for "url". Each case uses a fresh app, so the
// opener's list starts empty. An empty list after each case shows that a rejection never reaches
// the opener.
TEST(HandleInvoke, OpenLinkRejections) {
  struct Case {
    shell::Json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {{{"url", "https://evil.test/"}}, "Only Quorvel links can be opened."},
      {shell::Json::object(), "invalid args `url` for command `open_link`: command open_link missing required key url"},
      {{{"url", 7}}, "invalid args `url` for command `open_link`: invalid type: expected a string, found number"},
      {{{"href", "https://quorvel.example"}},
       "invalid args `url` for command `open_link`: command open_link missing required key url"},
  };
  for (const auto& c : cases) {
    fakes::FakeApp app;
    const auto answer = invoke(app, with_args("open_link", c.args));
    EXPECT_TRUE(answer.taken);
    ASSERT_EQ(answer.outcomes.size(), 1u);
    EXPECT_EQ(answer.outcomes[0].error(), c.error);
    EXPECT_TRUE(app.recording_opener.opened.empty());
  }
}

// The opener's error text is passed on to the page word for word, and a mailto link is accepted
// far enough to reach the opener.
TEST(HandleInvoke, OpenLinkPassesOnTheOpenersFailure) {
  fakes::FakeApp app;
  app.recording_opener.failure = "No such file or directory (os error 2)";
  const auto answer = invoke(app, with_args("open_link", {{"url", "mailto:support@quorvel.example"}}));
  ASSERT_EQ(answer.outcomes.size(), 1u);
  EXPECT_EQ(answer.outcomes[0].error(), "No such file or directory (os error 2)");
}

// The file name comes from the header and is percent-decoded, so "%20" becomes a space. The bytes
// are written under HOME/Downloads, the answer is the saved path, and that path is also revealed.
TEST(HandleInvoke, SaveExportSavesIntoHomeDownloads) {
  fakes::TempDir home;
  HomeFor scoped(home.path().string());
  fakes::FakeApp app;
  shell::Request request{"save_export", shell::Bytes{'W', 'A', 'V'}, {{"X-File-Name", "Untitled%20Session.wav"}}};
  const auto answer = invoke(app, request);
  ASSERT_EQ(answer.outcomes.size(), 1u);
  ASSERT_TRUE(answer.outcomes[0]) << answer.outcomes[0].error();
  const auto path = (home / "Downloads/Untitled Session.wav").string();
  EXPECT_EQ(answer.outcomes[0].value(), path);
  EXPECT_EQ(fakes::read_text(path), "WAV");
  EXPECT_EQ(app.recording_opener.revealed, std::vector<std::filesystem::path>{path});

  // A JSON body is rejected even when it carries a file-name key, because the file data must
  // arrive as raw bytes.
  const auto json = invoke(app, with_args("save_export", {{"x-file-name", "a.wav"}}));
  ASSERT_EQ(json.outcomes.size(), 1u);
  EXPECT_EQ(json.outcomes[0].error(), "No file data received.");
}
