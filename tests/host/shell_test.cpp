// The shell's platform-free parts: settling bridge requests, reading
// arguments and headers, the bridge protocol, accelerators, starting
// processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/os_error.h"
#include "shell/process.h"
#include "shell/shell.h"

using namespace tembrel::shell;

namespace {

// Records how a request was settled.
struct Settled {
  // Each settle call appends here, so tests check the size to prove a Reply settled once and only
  // once.
  std::vector<Result<Answer>> outcomes;
  // The returned callback captures this, so a Settled must outlive every Reply given its sink,
  // because a Reply's destructor can still call it.
  Reply::Settle sink() {
    return [this](Result<Answer> r) { outcomes.push_back(std::move(r)); };
  }
  // outcomes.at(0) throws when nothing was recorded, which is why tests assert on the size first.
  const Json& json() const { return std::get<Json>(outcomes.at(0).value()); }
  std::string rejection() const { return outcomes.at(0).error(); }
};

// An App stub: emit succeeds doing nothing, evaluate never calls back, and opener aborts the test
// run if dispatch ever reaches it.
class NoApp final : public App {
 public:
  Status emit(std::string_view, const Json&) override { return {}; }
  void evaluate(std::string, std::function<void(Result<Json>)>) override {}
  Opener& opener() override { std::abort(); }
};

// Builds a Request from a command and JSON body, leaving its third member value-initialised.
Request json_request(std::string command, Json args) { return Request{std::move(command), std::move(args), {}}; }

}  // namespace

// Resolving and then rejecting must leave one outcome, the first; the inner scope also ends the
// Reply, so its destructor is shown to add nothing once the Reply is settled.
TEST(Reply, SettlesExactlyOnce) {
  Settled settled;
  {
    Reply reply("x", settled.sink());
    reply.resolve(42);
    reply.reject("too late");
    EXPECT_TRUE(reply.settled());
  }
  ASSERT_EQ(settled.outcomes.size(), 1u);
  EXPECT_EQ(settled.json(), 42);
}

// A Reply destroyed without being settled rejects by itself, naming its command in the message.
TEST(Reply, DroppedUnsettledItRejects) {
  Settled settled;
  { Reply reply("forgotten", settled.sink()); }
  ASSERT_EQ(settled.outcomes.size(), 1u);
  EXPECT_EQ(settled.rejection(), "Command forgotten was not answered");
}

// A handler that returns false and an empty InvokeHandler both end in the same "not found"
// rejection, so the loop runs each through dispatch.
TEST(Dispatch, UntakenCommandsAreNotFound) {
  NoApp app;
  const InvokeHandler takes_nothing = [](App&, const Request&, Reply&) { return false; };
  for (const InvokeHandler& handler : {takes_nothing, InvokeHandler{}}) {
    Settled settled;
    Reply reply("App_Info", settled.sink());
    dispatch(app, handler, json_request("App_Info", Json::object()), reply);
    ASSERT_EQ(settled.outcomes.size(), 1u);
    EXPECT_EQ(settled.rejection(), "Command App_Info not found");
  }
}

// The handler claims the command but never settles it; dispatch rejects at once, while the Reply
// is still in scope rather than at its destructor.
TEST(Dispatch, TakenButUnansweredIsRejectedAtOnce) {
  NoApp app;
  Settled settled;
  Reply reply("mute", settled.sink());
  dispatch(app, [](App&, const Request&, Reply&) { return true; }, json_request("mute", Json::object()), reply);
  ASSERT_EQ(settled.outcomes.size(), 1u);
  EXPECT_EQ(settled.rejection(), "Command mute was not answered");
}

TEST(StringArg, ReadsAStringMemberOrNamesWhatIsWrong) {
  struct Case {
    std::variant<Json, Bytes> body;
    std::optional<std::string> value;
    std::string error_part;
  };
  // An empty string is still a value; key lookup is case-sensitive ("URL" misses); arrays and
  // Bytes bodies are both "not a JSON object".
  const std::vector<Case> cases{
      {Json{{"url", "https://x"}}, "https://x", ""},
      {Json{{"url", ""}}, "", ""},
      {Json::object(), std::nullopt, "missing required key url"},
      {Json{{"URL", "https://x"}}, std::nullopt, "missing required key url"},
      {Json{{"url", 5}}, std::nullopt, "expected a string, found number"},
      {Json{{"url", nullptr}}, std::nullopt, "expected a string, found null"},
      {Json::array({"https://x"}), std::nullopt, "not a JSON object"},
      {Bytes{1, 2}, std::nullopt, "not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto got = string_arg(Request{"open_link", c.body, {}}, "url");
    if (c.value) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.value);
    } else {
      ASSERT_FALSE(got);
      // Every failure starts with a prefix naming the key and the command, and the rest must
      // contain the case's error_part.
      EXPECT_TRUE(got.error().starts_with("invalid args `url` for command `open_link`: ")) << got.error();
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
    }
  }
}

// Header lookup ignores case but matches whole names only, so a prefix ("x-file") and a longer
// name both miss.
TEST(Headers, NamesCompareWithoutCase) {
  const Headers headers{{"X-File-Name", "a.wav"}, {"content-type", "application/json"}};
  ASSERT_TRUE(headers.find("x-file-name"));
  EXPECT_EQ(*headers.find("x-file-name"), "a.wav");
  EXPECT_EQ(*headers.find("CONTENT-TYPE"), "application/json");
  EXPECT_FALSE(headers.find("x-file"));
  EXPECT_FALSE(headers.find("x-file-name-2"));
}

// Only paths that begin with "/__qrvl/invoke/" at the root give a command, and the rest is
// percent-decoded; a trailing slash alone gives an empty command rather than none.
TEST(Bridge, CommandNamesComeFromTheReservedPath) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"/__qrvl/invoke/app_info", "app_info"},
      {"/__qrvl/invoke/save%5Fexport", "save_export"},
      {"/__qrvl/invoke/a%20b", "a b"},
      {"/__qrvl/invoke/", ""},
      {"/__qrvl/invoke", std::nullopt},
      {"/index.html", std::nullopt},
      {"/assets/__qrvl/invoke/x", std::nullopt},
  };
  for (const auto& [path, command] : cases) EXPECT_EQ(bridge_command(path), command) << path;
}

// The scheme must be tembrel and the host exactly localhost, with no port and a path present; a
// lookalike host or another scheme is refused.
TEST(Bridge, OnlyTheEmbeddedOriginCounts) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"tembrel://localhost/index.html", true},
      {"tembrel://localhost/", true},
      {"tembrel://localhost", false},
      {"tembrel://localhost.evil/index.html", false},
      {"tembrel://localhost:8080/index.html", false},
      {"tembrel://other/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, embedded] : cases) EXPECT_EQ(is_embedded_uri(uri), embedded) << uri;
  EXPECT_EQ(embedded_uri("index.html"), "tembrel://localhost/index.html");
}

// The header must equal the token exactly (its name in any case) and the page must be embedded; an
// empty token with an empty header is still refused.
TEST(Bridge, RequestsAreTrustedOnlyWithTheTokenFromTheEmbeddedPage) {
  const std::string token = random_token();
  const Headers with_token{{"X-Qrvl-Bridge", token}};
  EXPECT_TRUE(is_trusted_request(with_token, token, "tembrel://localhost/index.html"));
  EXPECT_FALSE(is_trusted_request(with_token, token, "https://quorvel.example/"));
  EXPECT_FALSE(is_trusted_request({}, token, "tembrel://localhost/index.html"));
  EXPECT_FALSE(is_trusted_request({{"x-qrvl-bridge", token + "0"}}, token, "tembrel://localhost/index.html"));
  EXPECT_FALSE(is_trusted_request({{"x-qrvl-bridge", ""}}, "", "tembrel://localhost/index.html"));
}

// A token has 32 characters, and two calls give different tokens.
TEST(Bridge, TokensAreFreshAndLong) {
  const auto a = random_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, random_token());
}

// A body parses as JSON only when its media type is application/json, ignoring case and
// parameters; "application/jsonx", another type or no type (null) keeps the bytes as they are.
TEST(Bridge, BodiesAreJsonOnlyWhenSentAsJson) {
  const std::string json_type = "application/json";
  const std::string json_charset = "Application/JSON; charset=utf-8";
  const std::string raw_type = "application/octet-stream";
  const std::string lookalike = "application/jsonx";
  const Bytes text{'{', '"', 'a', '"', ':', '1', '}'};

  auto parsed = request_body(&json_type, text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<Json>(*parsed), (Json{{"a", 1}}));
  EXPECT_TRUE(std::holds_alternative<Json>(request_body(&json_charset, text).value()));
  // The cast gives the null entry a type, so the braced list deduces const std::string*.
  for (const std::string* type : {&raw_type, &lookalike, static_cast<const std::string*>(nullptr)}) {
    auto raw = request_body(type, text);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::get<Bytes>(*raw), text);
  }
  // With a JSON type, a body that does not parse is an error, not a fallback to bytes.
  const auto broken = request_body(&json_type, Bytes{'{'});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "The command's arguments are not valid JSON.");
}

TEST(Bridge, AnswersResolveAsJsonOrRawBytesAndRejectAsPlainText) {
  const auto text = [](const HttpAnswer& answer) { return std::string(answer.body.begin(), answer.body.end()); };
  const auto ok = http_answer(Answer{Json("/home/a/Downloads/Mix \u00e9.wav")});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(text(ok), "\"/home/a/Downloads/Mix \\u00e9.wav\"");
  // A value that is not valid UTF-8 still makes valid JSON.
  EXPECT_EQ(text(http_answer(Answer{Json("a\xff")})), "\"a\\ufffd\"");
  EXPECT_EQ(text(http_answer(Answer{Json(nullptr)})), "null");
  const auto raw = http_answer(Answer{RawAnswer{"audio/wav", Bytes{0, 'R', 0xff}}});
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.content_type, "audio/wav");
  EXPECT_EQ(raw.body, (Bytes{0, 'R', 0xff}));
  const auto refused = http_answer(Error{"Only Quorvel links can be opened."});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(text(refused), "Only Quorvel links can be opened.");
}

TEST(Bridge, EventNamesAndTheirDelivery) {
  // Event names allow letters, digits and _ / : -; spaces, quotes, dots, parentheses and non-ASCII
  // characters are refused.
  for (const char* name : {"qrvl://cmd", "qrvl://zoom-fit", "a_b/c:d-1"}) EXPECT_TRUE(is_valid_event_name(name)) << name;
  for (const char* name : {"", "qrvl://cmd ", "qrvl://cmd\"", "qrvl://c.md", "ev\u00e9nement", "a');alert(1);('"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
  EXPECT_EQ(emit_script("qrvl://cmd", "clip-duplicate"), "window.__qrvlHostEmit?.(\"qrvl://cmd\", \"clip-duplicate\");");
  EXPECT_EQ(emit_script("qrvl://about", nullptr), "window.__qrvlHostEmit?.(\"qrvl://about\", null);");
  // A payload cannot break out of its string.
  EXPECT_EQ(emit_script("qrvl://cmd", "\");x(\"\u2028"), "window.__qrvlHostEmit?.(\"qrvl://cmd\", \"\\\");x(\\\"\\u2028\");");
}

// bridge_script fills a template with the token, endpoints, event grant and part size; 8388608 is
// 8 × 1024 × 1024 bytes.
TEST(Bridge, InjectedScriptCarriesTokenEndpointAndEventGrant) {
  const auto script = bridge_script("abc123", true);
  EXPECT_NE(script.find("const token = \"abc123\";"), std::string::npos);
  EXPECT_NE(script.find("const endpoint = \"tembrel://localhost/__qrvl/invoke/\";"), std::string::npos);
  EXPECT_NE(script.find("headers.set(\"x-qrvl-bridge\", token);"), std::string::npos);
  EXPECT_NE(script.find("const eventsAllowed = true;"), std::string::npos);
  EXPECT_NE(script.find("const partEndpoint = \"tembrel://localhost/__qrvl/part\";"), std::string::npos);
  EXPECT_NE(script.find("const partBytes = 8388608;"), std::string::npos);
  EXPECT_NE(bridge_script("t", false).find("const eventsAllowed = false;"), std::string::npos);
  // No '@' may remain, as the failure message ties '@' to unfilled placeholders.
  EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left";
}

// Parts are kept per x-qrvl-upload id, whose header name may be any case; 3 + 3 + 3 bytes match
// the declared length 9, and complete adds the last part and removes the entry.
TEST(Bridge, UploadsJoinTheirPartsInOrderAndKeepUploadsApart) {
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  Uploads uploads;
  // Two uploads at once, their parts interleaved; the first part of each gives the whole length.
  ASSERT_TRUE(uploads.add_part({{"X-Qrvl-Upload", "1"}, {"x-qrvl-upload-length", "9"}}, bytes("abc")));
  ASSERT_TRUE(uploads.add_part({{"x-qrvl-upload", "2"}}, bytes("xy")));
  ASSERT_TRUE(uploads.add_part({{"x-qrvl-upload", "1"}}, bytes("def")));
  auto first = uploads.complete({{"x-qrvl-upload", "1"}}, bytes("ghi"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, bytes("abcdefghi"));
  auto second = uploads.complete({{"x-qrvl-upload", "2"}}, bytes("z"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, bytes("xyz"));
  EXPECT_TRUE(uploads.empty());

  // A request that names no upload is its own whole body.
  auto plain = uploads.complete({{"x-file-name", "a.wav"}}, bytes("whole"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, bytes("whole"));
}

TEST(Bridge, UploadsRefuseWhatDoesNotAddUp) {
  const Bytes some{1, 2, 3};
  Uploads uploads;
  // Both add_part calls run in order while the vector is built; one lacks an id, the other gives a
  // length that is not a number.
  const std::vector<std::pair<Status, std::string>> parts{
      {uploads.add_part({}, some), "A part of a request names no upload."},
      {uploads.add_part({{"x-qrvl-upload", "1"}, {"x-qrvl-upload-length", "lots"}}, some),
       "The host could not take the request: "},
  };
  for (const auto& [status, message] : parts) {
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().starts_with(message)) << status.error();
  }
  // The failed upload left nothing behind; an upload whose parts never came, or were forgotten, is refused.
  EXPECT_TRUE(uploads.empty());
  // clear drops pending parts, so id 3 is then as unknown as the never-seen id 4.
  ASSERT_TRUE(uploads.add_part({{"x-qrvl-upload", "3"}}, some));
  uploads.clear();
  for (const char* id : {"3", "4"}) {
    auto whole = uploads.complete({{"x-qrvl-upload", id}}, some);
    ASSERT_FALSE(whole) << id;
    EXPECT_EQ(whole.error(), "The request's earlier parts did not arrive.");
  }
}

// Only % followed by two hex digits of either case is decoded, in a single pass: "%2541" gives
// "%41", not "A", while "%%41" keeps the first % and decodes "%41" to "A"; "%00" yields a real NUL
// byte, hence the explicit length 2.
TEST(Bridge, PercentDecodingKeepsWhatIsNotAnEscape) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"My%20Mix.wav", "My Mix.wav"}, {"a%2Fb%3Ac.wav", "a/b:c.wav"}, {"100%", "100%"},   {"50%zz", "50%zz"},
      {"%e2%82%ac", "\xe2\x82\xac"},  {"%E2%82%AC", "\xe2\x82\xac"},  {"%2", "%2"},       {"%%41", "%A"},
      {"%2541", "%41"},               {"%0g", "%0g"},                 {"", ""},           {"%00x", std::string("\0x", 2)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

// CmdOrCtrl and Ctrl both become <Control>, modifiers keep their written order, letters are
// lowercased, = and - become named keys, and Up, Down and F11 stay as written.
TEST(Accelerator, ReadsTheShellNotation) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"CmdOrCtrl+Z", "<Control>z"},
      {"CmdOrCtrl+Shift+Z", "<Control><Shift>z"},
      {"CmdOrCtrl+Shift+F", "<Control><Shift>f"},
      {"CmdOrCtrl+=", "<Control>equal"},
      {"CmdOrCtrl+-", "<Control>minus"},
      {"CmdOrCtrl+D", "<Control>d"},
      {"Alt+CmdOrCtrl+Up", "<Alt><Control>Up"},
      {"Alt+CmdOrCtrl+Down", "<Alt><Control>Down"},
      {"F11", "F11"},
      {"Ctrl+1", "<Control>1"},
  };
  for (const auto& [text, gtk] : cases) {
    const auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(gtk_accelerator(*parsed), gtk) << text;
  }
}

TEST(Accelerator, RefusesWhatItCannotRead) {
  // Refused: nothing, a missing key, a leading +, an unknown modifier, a modifier alone, a
  // multi-letter key, F13, and a key before a modifier; the error quotes the input.
  for (const char* text : {"", "CmdOrCtrl+", "+Z", "Hyper+Z", "CmdOrCtrl+Shift", "CmdOrCtrl+ZZ", "CmdOrCtrl+F13", "Z+CmdOrCtrl"}) {
    const auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "invalid accelerator \"" + std::string(text) + "\"");
  }
}

// A failed start reports the os_error_text form of the system error, and an empty argument list
// fails too.
TEST(Process, AMissingProgramFailsWithTheSystemText) {
  const auto started = spawn_process({"/nonexistent/tembrel-opener", "x"});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(spawn_process({}));
}

// The exit status of a shell that tests its environment, started as the opener starts programs.
int spawned_status(const std::string& test) {
  // Returns -1 if the start fails or the shell did not exit normally, so neither case can pass as
  // status 0.
  const auto started = spawn_process({"/bin/sh", "-c", test});
  if (!started) return -1;
  int status = 0;
  // Waiting reaps the child and fills status before it is read.
  waitpid(*started, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Web-process variables are set here too (getenv sees one), but spawned programs lose them; names
// match whole, so WEBBY is kept while WE and WEB are both removed.
TEST(Process, ProgramsInheritTheEnvironmentButNotTheWebProcessVariables) {
  setenv("TEMBREL_TEST_INHERITED", "kept", 1);
  set_web_process_variable("TEMBREL_TEST_WEB", "web only");
  set_web_process_variable("TEMBREL_TEST_WE", "web only, a prefix of another name");
  setenv("TEMBREL_TEST_WEBBY", "kept", 1);
  EXPECT_STREQ(getenv("TEMBREL_TEST_WEB"), "web only");
  EXPECT_EQ(spawned_status(R"(test "$TEMBREL_TEST_INHERITED" = kept)"), 0);
  EXPECT_EQ(spawned_status(R"(test "$TEMBREL_TEST_WEBBY" = kept)"), 0);
  // ${VAR+set} expands to "set" only when VAR is set, so -z succeeds only if both web-process
  // variables are absent in the child.
  EXPECT_EQ(spawned_status(R"(test -z "${TEMBREL_TEST_WEB+set}${TEMBREL_TEST_WE+set}")"), 0);
}

// The text is the system description followed by "(os error N)".
TEST(OsError, DescriptionAndNumber) {
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(36), "File name too long (os error 36)");
}
