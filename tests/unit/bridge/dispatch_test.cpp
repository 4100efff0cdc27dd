// Calls through the transport scheme of a fake shell: the permission check, the
// rejection texts, the own command, events, channels, raw answers and the invoke key.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/bridge.h"
#include "config/app_config.h"
#include "fake_shell.h"
#include "services/opener/opener.h"

namespace corvane::bridge {
namespace {

using namespace std::chrono_literals;

// The local page and the remote one have different origins, and the permission check treats them
// differently even in the same window.
constexpr const char* kLocalPage = "corvane://localhost/index.html";
constexpr const char* kHostedApp = "https://app.corvane.com/";

// What a page's promise would get: ok tells resolve from reject, and value is the result or the
// error.
struct Answer {
  bool ok = false;
  Json value;
};

// response is empty if nothing arrived in time. answer is also empty when a response came that is
// not a JSON answer, such as raw bytes or status 204.
struct Outcome {
  std::optional<shell::SchemeResponse> response;
  std::optional<Answer> answer;
};

// Wires a real bridge into a fake shell. Tests open windows with open and send calls with call,
// which goes through the registered scheme handler as a page's request would; ok and rejected add
// the check for the expected kind of answer.
class BridgeDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const AppConfig config = build_app_config();
    auto created = Bridge::create(config);
    ASSERT_TRUE(created) << created.error().message;
    bridge = *created;
    shell::Builder builder;
    // Answers with an empty response; the tests set a page's address themselves and don't read its
    // content.
    builder.schemes["corvane"] = [](const shell::SchemeRequest&, shell::SchemeResponder r) { r({}); };
    builder.schemes["corvane-asset"] = [](const shell::SchemeRequest&, shell::SchemeResponder r) { r({}); };
    opener::install(builder, *bridge, opener::Options{"true"});
    // Must come before the builder is moved into the runtime. Tests later find the bridge's scheme
    // handler and page script through app->builder().
    bridge->install(builder);
    auto rt = fake::build_fake_runtime(std::move(builder), config);
    ASSERT_TRUE(rt) << rt.error().message;
    runtime = std::move(*rt);
    // Points into runtime, which keeps ownership.
    app = &runtime->fake_app();
  }

  // `opener_url`: the page whose window-open request builds this one, if any.
  fake::FakeWebview& open(const std::string& label, const std::string& url,
                          std::optional<std::string> opener_url = std::nullopt) {
    shell::WindowSpec window_spec;
    window_spec.settings.label = label;
    window_spec.settings.url = url;
    if (opener_url) {
      window_spec.engine_request = std::make_shared<fake::FakeEngineRequest>("main");
      window_spec.engine_request->opener_url = opener_url;
    }
    auto created = app->create_window(window_spec);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns one.
    EXPECT_TRUE(created) << created.error().message;
    auto& view = app->fake_window(label)->fake_webview();
    view.commit(url);
    return view;
  }

  // The answer a page would take from the response: 200 resolves, 400 rejects, both with
  // JSON; 204 is no answer at all.
  static std::optional<Answer> answer_in(const shell::SchemeResponse& response) {
    // Raw bytes end here too: their content type is not JSON, so the caller must look at the
    // response itself.
    if (response.status == 204 || response.content_type != "application/json") return std::nullopt;
    return Answer{response.status == 200, Json::parse(response.body)};
  }

  // Sends one call and waits up to five seconds for its response. Without a key argument it uses
  // the bridge's own key; an empty string is a value like any other and is sent as the key.
  Outcome call(fake::FakeWebview& view, const std::string& command, Json args = Json::object(),
               std::optional<std::string> key = std::nullopt) {
    shell::SchemeRequest request;
    // The growing number gives each call of a test a different address.
    request.uri = "corvane-ipc://localhost/invoke?" + std::to_string(++sent);
    request.method = "GET";
    request.headers = {{"Corvane-Invoke-Key", key.value_or(bridge->invoke_key())},
                       {"Corvane-Command", command},
                       {"Corvane-Args", args.dump(-1, ' ', true)},
                       {"X-Extra", "1"}};
    request.webview_label = view.label();
    request.window_label = view.window().label();
    // Shared with the responder, because an answer may come from another thread, or after the wait
    // has given up and this function has returned.
    auto done = std::make_shared<std::optional<shell::SchemeResponse>>();
    auto mutex = std::make_shared<std::mutex>();
    app->builder().schemes.at("corvane-ipc")(request, [done, mutex](shell::SchemeResponse r) {
      std::lock_guard lock(*mutex);
      *done = std::move(r);
    });
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline;) {
      // Runs the queued tasks on this thread, as the test has no event loop of its own. The lock
      // must not be held yet: a task may call the responder, which takes the same mutex, and a
      // std::mutex can't be locked twice by one thread.
      app->run_pending_tasks();
      std::lock_guard lock(*mutex);
      if (*done) break;
      std::this_thread::sleep_for(1ms);
    }
    Outcome outcome;
    {
      std::lock_guard lock(*mutex);
      outcome.response = *done;
    }
    if (outcome.response) outcome.answer = answer_in(*outcome.response);
    return outcome;
  }

  // Returns the resolved value. On any other outcome it records a failure and returns null or the
  // rejection's value, so the test goes on.
  Json ok(fake::FakeWebview& view, const std::string& command, Json args = Json::object()) {
    auto outcome = call(view, command, std::move(args));
    EXPECT_TRUE(outcome.answer && outcome.answer->ok)
        << command << ": " << (outcome.answer ? outcome.answer->value.dump() : "no answer");
    return outcome.answer ? outcome.answer->value : Json();
  }

  // Returns the text of a rejection. A resolved call, a missing answer or an error that isn't a
  // string counts as a failure and gives an empty text.
  std::string rejected(fake::FakeWebview& view, const std::string& command, Json args = Json::object()) {
    auto outcome = call(view, command, std::move(args));
    if (!outcome.answer || outcome.answer->ok || !outcome.answer->value.is_string()) {
      ADD_FAILURE() << command
                    << " was not rejected: " << (outcome.answer ? outcome.answer->value.dump() : "no answer");
      return {};
    }
    return outcome.answer->value.get<std::string>();
  }

  std::shared_ptr<Bridge> bridge;
  // Declared after bridge, so it is destroyed first and the fake shell goes while the fixture
  // still holds the bridge.
  std::unique_ptr<fake::FakeRuntime> runtime;
  fake::FakeApp* app = nullptr;
  uint32_t sent = 0;
};

TEST_F(BridgeDispatch, ServiceCommandsAreRefusedOutsideLocalPagesOfMain) {
  auto& hosted = open("main", kHostedApp);
  // The last command belongs to no service, yet gets the same refusal: permission is decided
  // before the command is looked up.
  const std::vector<std::string> commands = {"plugin:http|fetch",      "plugin:event|listen",
                                             "plugin:opener|open_url", "plugin:app|version",
                                             "plugin:webview|print",   "plugin:nosuch|thing"};
  for (const auto& command : commands) {
    EXPECT_EQ(rejected(hosted, command), "Command " + command + " not allowed by ACL");
  }
  auto& popup = open("signin-0", "about:blank");
  EXPECT_EQ(rejected(popup, "plugin:event|listen"), "Command plugin:event|listen not allowed by ACL");
  // Being local is not enough; the window's label counts as well. The hosted page above had the
  // right label and the wrong address, this one the reverse.
  auto& local_popup = open("signin-1", kLocalPage);
  EXPECT_EQ(rejected(local_popup, "plugin:app|version"), "Command plugin:app|version not allowed by ACL");
}

TEST_F(BridgeDispatch, LocalPagesOfMainReachEveryGrantedCommand) {
  auto& local = open("main", kLocalPage);
  EXPECT_EQ(ok(local, "plugin:app|version"), "1.0.3");
  EXPECT_EQ(ok(local, "plugin:app|name"), "Corvane");
  EXPECT_EQ(ok(local, "plugin:app|identifier"), "com.corvane.desktop");
  // The parts are joined and then normalised: b/.. cancels out, so a, b/../c and d.txt give
  // a/c/d.txt.
  EXPECT_EQ(ok(local, "plugin:path|join", {{"paths", {"a", "b/../c", "d.txt"}}}), "a/c/d.txt");
  // The extension is given without its dot, and the dot goes with it: report.pdf becomes report.
  EXPECT_EQ(ok(local, "plugin:path|basename", {{"path", "/x/y/report.pdf"}, {"ext", "pdf"}}), "report");
  EXPECT_EQ(ok(local, "plugin:window|get_all_windows"), Json::array({"main"}));
  EXPECT_EQ(ok(local, "plugin:window|inner_size"), (Json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(ok(local, "plugin:window|is_maximized"), false);
  // Every granted command is registered: none answers "not found". The HTTP fetch
  // service registers itself elsewhere.
  for (const auto& [command, rows] : bridge->table().allowed) {
    if (command.rfind("plugin:http|", 0) == 0) continue;
    // Called without arguments, so a command may well reject for a missing one. That still proves
    // it is registered; just the two texts below would not.
    auto outcome = call(local, command);
    ASSERT_TRUE(outcome.answer) << command;
    const std::string text =
        outcome.answer->value.is_string() ? outcome.answer->value.get<std::string>() : "";
    EXPECT_EQ(text.find("not found"), std::string::npos) << command << ": " << text;
    EXPECT_EQ(text.find("not allowed by ACL"), std::string::npos) << command;
  }
}

TEST_F(BridgeDispatch, UnknownServicesAndCommands) {
  auto& local = open("main", kLocalPage);
  EXPECT_EQ(rejected(local, "plugin:http|fetch", {{"clientConfig", Json::object()}}),
            "plugin http not found");
  // An empty service of that name moves the failure one step on, from the missing plugin to the
  // missing command.
  bridge->register_plugin(std::make_shared<Plugin>("http"));
  EXPECT_EQ(rejected(local, "plugin:http|fetch"), "Command fetch not found");
  EXPECT_EQ(rejected(local, "fly_to_the_moon"), "Command fly_to_the_moon not found");
  // Granted and known, but answered with a text of its own, so that it can't be mistaken for an
  // unknown command.
  EXPECT_EQ(rejected(local, "plugin:window|start_dragging"),
            "plugin:window|start_dragging is not available in this shell");
}

TEST_F(BridgeDispatch, OwnStatusCommandAnswersAnyPage) {
  auto& hosted = open("main", kHostedApp);
  auto& popup = open("signin-0", "about:blank");
  // Comparing the dumped text fixes the order of the keys as well as their values. No status
  // source has been set yet, which gives the state none.
  EXPECT_EQ(ok(hosted, "wex_update_status").dump(), R"({"state":"none","version":null})");
  EXPECT_EQ(ok(popup, "wex_update_status").dump(), R"({"state":"none","version":null})");
  bridge->set_update_status([] { return Json{{"state", "ready"}, {"version", "1.2.0"}}; });
  EXPECT_EQ(ok(hosted, "wex_update_status").dump(), R"({"state":"ready","version":"1.2.0"})");
}

TEST_F(BridgeDispatch, ArgumentErrors) {
  auto& local = open("main", kLocalPage);
  // Three different failures: a required key is missing, a key has the wrong type, and a
  // well-formed id names no resource.
  EXPECT_EQ(rejected(local, "plugin:event|listen", {{"event", "x"}}),
            "command listen missing required key handler");
  EXPECT_EQ(rejected(local, "plugin:event|listen", {{"event", 5}, {"handler", 1}}),
            "invalid args `event` for command `listen`: type must be string, but is number");
  EXPECT_EQ(rejected(local, "plugin:resources|close", {{"rid", 77}}), "The resource id 77 is invalid.");
}

TEST_F(BridgeDispatch, WrongKeyIsDroppedWithoutAnswerAndWithoutNamingKeys) {
  auto& local = open("main", kLocalPage);
  // As long as a real key, so its length alone can't give it away.
  const std::string wrong(64, 'a');
  ::testing::internal::CaptureStderr();
  auto outcome = call(local, "wex_update_status", Json::object(), wrong);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(outcome.answer);
  // No script was run in the page either, so the page gets no sign of the refusal by that route.
  EXPECT_TRUE(local.evals().empty());
  EXPECT_NE(log.find("wrong invoke key"), std::string::npos) << log;
  // The log may tell that a key was wrong, but must hold neither the key that was sent nor the
  // right one.
  EXPECT_EQ(log.find(wrong), std::string::npos);
  EXPECT_EQ(log.find(bridge->invoke_key()), std::string::npos);
  // An empty key is dropped like a wrong one and is not replaced by the default.
  EXPECT_FALSE(call(local, "wex_update_status", Json::object(), "").answer);
}

// The transport's screen sees a call's head before anything else of it.
TEST_F(BridgeDispatch, CallsAreJudgedOnTheirHeads) {
  // One window for each kind of caller: a hosted page, a local page, a blank popup without an
  // opener, a blank popup opened by the hosted page, and a data: page.
  auto& hosted = open("main", kHostedApp);
  auto& local = open("local", kLocalPage);
  auto& blank = open("signin-0", "about:blank");
  auto& app_popup = open("signin-1", "about:blank", kHostedApp);
  auto& data_page = open("data", "data:text/html,<p>x</p>");
  // Builds a head that passes unless the extra headers spoil it. The key comes first and the
  // command second; the erase calls further down rely on that order.
  auto head = [&](fake::FakeWebview& view, std::vector<std::pair<std::string, std::string>> extra) {
    shell::SchemeRequest request;
    request.method = "GET";
    request.headers = {{"Corvane-Invoke-Key", bridge->invoke_key()},
                       {"Corvane-Command", "wex_update_status"}};
    for (auto& header : extra) request.headers.push_back(std::move(header));
    request.webview_label = view.label();
    request.window_label = view.window().label();
    return request;
  };
  // The percent sign marks where each case puts the refused origin.
  const std::string refusal =
      "Command wex_update_status not allowed from %: the calling frame is not the page of "
      "its webview";
  struct Case {
    fake::FakeWebview* view;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<int> status;   // nullopt: the call goes on
    std::string refused_origin;  // for a 400
  };
  const std::vector<Case> cases = {
      {&hosted, {}, std::nullopt, ""},
      {&hosted, {{"Origin", "https://app.corvane.com"}}, std::nullopt, ""},
      {&local, {{"origin", "corvane://localhost"}}, std::nullopt, ""},
      // A frame of another origin holding the key.
      {&hosted, {{"Origin", "https://evil.test"}}, 400, "https://evil.test"},
      {&hosted, {{"Origin", "null"}}, 400, "null"},
      {&hosted, {{"Origin", "https://app.corvane.com:8443"}}, 400, "https://app.corvane.com:8443"},
      {&local, {{"Origin", "https://app.corvane.com"}}, 400, "https://app.corvane.com"},
      // Pages with an opaque origin: their frames send "null", or an about:blank popup
      // the origin of the page that opened it; no frame of another site passes for them.
      {&blank, {{"Origin", "null"}}, std::nullopt, ""},
      {&blank, {{"Origin", "https://app.corvane.com"}}, 400, "https://app.corvane.com"},
      {&app_popup, {{"Origin", "https://app.corvane.com"}}, std::nullopt, ""},
      {&app_popup, {{"Origin", "null"}}, std::nullopt, ""},
      {&app_popup, {{"Origin", "https://evil.test"}}, 400, "https://evil.test"},
      {&app_popup, {{"Origin", "https://app.corvane.com:8443"}}, 400, "https://app.corvane.com:8443"},
      {&data_page, {{"Origin", "null"}}, std::nullopt, ""},
      {&data_page, {{"Origin", "https://app.corvane.com"}}, 400, "https://app.corvane.com"},
  };
  for (const auto& c : cases) {
    const shell::SchemeRequest request = head(*c.view, c.headers);
    SCOPED_TRACE(c.view->label() + (c.headers.empty() ? "" : " " + c.headers.front().second));
    const auto answer = bridge->screen(request);
    ASSERT_EQ(answer.has_value(), c.status.has_value());
    // No answer from the screen means that the call goes on, which leaves nothing more to compare.
    if (!answer) continue;
    EXPECT_EQ(answer->status, *c.status);
    std::string expected = refusal;
    expected.replace(expected.find('%'), 1, c.refused_origin);
    EXPECT_EQ(Json::parse(answer->body), expected);
  }
  // Calls without their headers, or naming a webview that is not there, are dropped.
  auto without_command = head(hosted, {});
  // Index 1 is the Corvane-Command header.
  without_command.headers.erase(without_command.headers.begin() + 1);
  auto elsewhere = head(hosted, {});
  // The webview label is still main, so the two labels no longer name a webview and its own
  // window.
  elsewhere.window_label = "local";
  for (const auto& request : {without_command, elsewhere}) {
    const auto answer = bridge->screen(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
  }
  // A call is a GET, which cannot carry a body. Any other method is refused from the method
  // alone, key or no key; a preflight is answered with what calls may be.
  for (const std::string method : {"POST", "PUT", "PATCH", "DELETE", "HEAD", "get"}) {
    for (const bool with_key : {true, false}) {
      SCOPED_TRACE(method + (with_key ? " with the key" : " without the key"));
      auto request = head(hosted, {{"Origin", "https://app.corvane.com"}});
      // The list includes get in small letters, because HTTP method names are case-sensitive.
      request.method = method;
      // The first header is the invoke key. The refusal must read the same without it, as the
      // method is judged first.
      if (!with_key) request.headers.erase(request.headers.begin());
      const auto answer = bridge->screen(request);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 400);
      EXPECT_EQ(
          Json::parse(answer->body),
          "invalid call: the bridge takes calls as GET requests without a body, not " + method + " requests");
    }
  }
  auto preflight = head(hosted, {});
  // Status 204 alone would look like a dropped call, so the header naming the permitted methods is
  // checked too.
  preflight.method = "OPTIONS";
  const auto preflight_answer = bridge->screen(preflight);
  ASSERT_TRUE(preflight_answer);
  EXPECT_EQ(preflight_answer->status, 204);
  EXPECT_NE(std::find(preflight_answer->headers.begin(), preflight_answer->headers.end(),
                      std::pair<std::string, std::string>{"Access-Control-Allow-Methods", "GET, OPTIONS"}),
            preflight_answer->headers.end());
}

// Arguments travel as JSON in a header; the largest a call may carry still pass, larger
// ones are refused unparsed.
TEST_F(BridgeDispatch, ArgumentsTravelInTheirHeaderUpToTheLimit) {
  auto& local = open("main", kLocalPage);
  const std::string too_long =
      "invalid args: the call's arguments are larger than the 64 MiB a call may carry";
  // The JSON text with an empty pad, 22 characters long, is the fixed overhead. For a total of 100
  // bytes, padded adds 78 p's, and the dump is exactly 100 bytes long.
  const std::string pad_key = "{\"event\":\"x\",\"pad\":\"\"}";
  auto padded = [&](size_t total) {
    return Json{{"event", "x"}, {"pad", std::string(total - pad_key.size(), 'p')}};
  };
  // Checks the helper first; if its sizes were off, the two calls below would not test the limit
  // itself.
  EXPECT_EQ(padded(kMaxCallArguments).dump().size(), kMaxCallArguments);
  EXPECT_EQ(ok(local, "plugin:event|emit", padded(kMaxCallArguments)), Json(nullptr));
  // One byte over the limit is enough to be refused.
  EXPECT_EQ(rejected(local, "plugin:event|emit", padded(kMaxCallArguments + 1)), too_long);
}

TEST_F(BridgeDispatch, InvokeKeyIsPerLaunchAndInThePageScript) {
  auto other = Bridge::create(build_app_config());
  ASSERT_TRUE(other);
  EXPECT_EQ(bridge->invoke_key().size(), 64u);
  // Two bridges made in the same process already differ, so the key can't be a constant.
  EXPECT_NE(bridge->invoke_key(), (*other)->invoke_key());
  // Searched for in its JSON form, quotes included, since that is how a script literal holds it.
  EXPECT_NE(bridge->init_script().find(Json(bridge->invoke_key()).dump()), std::string::npos);
  // First in the list, so the bridge is set up before the scripts that other parts add.
  EXPECT_EQ(app->builder().init_scripts.front().source, bridge->init_script());
  // Limited to the main frame, so frames embedded in a page are not handed the key by this script.
  EXPECT_TRUE(app->builder().init_scripts.front().main_frame_only);
}

TEST_F(BridgeDispatch, EventsReachOnlyRegisteredListeners) {
  auto& local = open("main", kLocalPage);
  auto& hosted = open("other", kHostedApp);
  // The handler is the page's own callback number, while the returned id names the registration.
  // Both come back when the event is delivered, and unlisten needs the id.
  const Json id = ok(local, "plugin:event|listen",
                     {{"event", "wex-update"}, {"target", {{"kind", "Any"}}}, {"handler", 42}});
  ASSERT_TRUE(id.is_number());
  // Listening may have run scripts of its own, so the checks count from here.
  const size_t before = local.evals().size();
  // From another thread, as the update controller does.
  std::thread([b = bridge] {
    ASSERT_TRUE(b->emit_to("main", "wex-update", Json{{"state", "ready"}, {"version", "2.0.0"}}));
  }).join();
  // The event was sent from another thread; running the pending tasks delivers whatever was queued
  // for the app's thread.
  app->run_pending_tasks();
  ASSERT_EQ(local.evals().size(), before + 1);
  // The list at the end pairs each registration with its handler: if the id were 3, it would read
  // [[3,42]].
  EXPECT_EQ(local.evals().back(),
            "window.__CORVANE_BRIDGE__?._event({\"event\":\"wex-update\",\"payload\":{\"state\":\"ready\","
            "\"version\":\"2.0.0\"}},[[" +
                id.dump() + ",42]])");
  EXPECT_TRUE(hosted.evals().empty());
  // Another window's label does not reach it; an unknown event reaches nobody.
  ASSERT_TRUE(bridge->emit_to("other", "wex-update", nullptr));
  ASSERT_TRUE(bridge->emit("something-else", nullptr));
  app->run_pending_tasks();
  EXPECT_EQ(local.evals().size(), before + 1);
  // A space and a semicolon are not accepted in an event name, so this fails at once and is not
  // merely sent to nobody.
  EXPECT_FALSE(bridge->emit("bad name;", nullptr));
  ok(local, "plugin:event|unlisten", {{"event", "wex-update"}, {"eventId", id}});
  // Sending to nobody is a success; the unchanged script count shows that the listener is gone.
  ASSERT_TRUE(bridge->emit("wex-update", nullptr));
  app->run_pending_tasks();
  EXPECT_EQ(local.evals().size(), before + 1);
  EXPECT_EQ(bridge->listener_count(), 0u);
}

TEST_F(BridgeDispatch, WindowEventsAndTeardown) {
  auto& local = open("main", kLocalPage);
  ok(local, "plugin:event|listen", {{"event", "corvane://resize"}, {"handler", 7}});
  auto* window = app->fake_window("main");
  const size_t before = local.evals().size();
  // The new size in the window event is what the payload must carry, as width and height.
  window->deliver({shell::WindowEventKind::Resized, {}, {1024, 700}});
  app->run_pending_tasks();
  ASSERT_EQ(local.evals().size(), before + 1);
  EXPECT_NE(
      local.evals().back().find(R"({"event":"corvane://resize","payload":{"width":1024,"height":700}})"),
      std::string::npos);
  EXPECT_EQ(bridge->listener_count(), 1u);
  // The page never calls unlisten here: closing the window must remove its listener, or the count
  // would stay at 1.
  ASSERT_TRUE(window->close());
  app->run_pending_tasks();
  EXPECT_EQ(bridge->listener_count(), 0u);
}

TEST_F(BridgeDispatch, ChannelsRawAnswersLateAnswersAndBadErrors) {
  // A stand-in service under a granted name: raw bytes, an error that is not UTF-8, a
  // late answer from another thread, a lost answer, a channel.
  auto& local = open("main", kLocalPage);
  // Registered as http because the local page holds grants for these command names, so the calls
  // pass the permission check.
  auto plugin = std::make_shared<Plugin>("http");
  // The length of 3 is given explicitly, since the text starts with a zero byte and would
  // otherwise come out empty.
  plugin->sync_command("fetch", [](const Invocation&) -> Result<Reply> {
    return Reply(RawBytes{std::string("\x00\xff\x10", 3)});
  });
  // These bytes are not valid UTF-8, so the error can't be written as JSON and a fixed text takes
  // its place.
  plugin->sync_command("fetch_cancel",
                       [](const Invocation&) -> Result<Reply> { return fail("\xff\xfe broken"); });
  plugin->command("fetch_send", [](Invocation inv) {
    // The thread holds its own copy of the responder, which must outlive the handler that started
    // it.
    std::thread([responder = inv.responder] {
      std::this_thread::sleep_for(20ms);
      responder->resolve("late");
    }).detach();
  });
  // Sends one short message, one just over the inline limit, the end, and one more after the end,
  // then resolves with the number of allow entries in its scope.
  plugin->command("fetch_read_body", [](Invocation inv) {
    auto channel = inv.channel_arg("onEvent");
    if (!channel) return inv.responder->reject(channel.error().message);
    channel->send(Json{{"n", 1}});
    channel->send(Json(std::string(kInlineChannelLimit + 10, 'x')));
    channel->close();
    channel->send(Json("after the end"));
    inv.responder->resolve(Json(inv.scope().allow.size()));
  });
  // Returns without answering or keeping the invocation; the bridge must then reject the call
  // itself, or the page would wait for ever.
  plugin->command("fetch_cancel_body", [](Invocation) {});
  bridge->register_plugin(plugin);

  auto raw = call(local, "plugin:http|fetch");
  ASSERT_TRUE(raw.response);
  // There is a response but no JSON answer, which is how raw bytes show up in an Outcome.
  EXPECT_FALSE(raw.answer);
  EXPECT_EQ(raw.response->content_type, "application/octet-stream");
  EXPECT_EQ(raw.response->body, std::string("\x00\xff\x10", 3));

  EXPECT_EQ(rejected(local, "plugin:http|fetch_cancel"), "unable to serialize response error string to json");
  EXPECT_EQ(ok(local, "plugin:http|fetch_send"), "late");
  EXPECT_EQ(rejected(local, "plugin:http|fetch_cancel_body"), "the command ended without an answer");

  EXPECT_EQ(rejected(local, "plugin:http|fetch_read_body", {{"onEvent", "chan-9"}}),
            "invalid channel value `chan-9`, expected a string in the `__CHANNEL__:ID` format");
  EXPECT_EQ(rejected(local, "plugin:http|fetch_read_body", {{"onEvent", 9}}),
            "invalid channel value `9`, expected a string in the `__CHANNEL__:ID` format");

  const size_t before = local.evals().size();
  // The two matched rows carry scope A (4 entries) and scope B (2 entries).
  EXPECT_EQ(ok(local, "plugin:http|fetch_read_body", {{"onEvent", "__CHANNEL__:55"}}), 6);
  std::vector<std::string> channel_scripts;
  for (size_t i = before; i < local.evals().size(); ++i) {
    // The comma after 55 keeps a channel such as 550 from matching.
    if (local.evals()[i].find("_run(55,") != std::string::npos) channel_scripts.push_back(local.evals()[i]);
  }
  // Three scripts and not four: the message sent after close is discarded. The end marker takes
  // the next index, 2, so the page can tell when it has everything before it.
  ASSERT_EQ(channel_scripts.size(), 3u);
  EXPECT_EQ(channel_scripts[0], R"(window.__CORVANE_BRIDGE__?._run(55,{"message":{"n":1},"index":0}))");
  // Too long to go inline, the second message is announced as parked, and the page fetches it by
  // channel and index.
  EXPECT_EQ(channel_scripts[1], R"(window.__CORVANE_BRIDGE__?._run(55,{"parked":true,"index":1}))");
  EXPECT_EQ(channel_scripts[2], R"(window.__CORVANE_BRIDGE__?._run(55,{"end":true,"index":2}))");

  // The parked message is fetched once, by its own webview only, without a grant.
  auto& hosted = open("other", kHostedApp);
  // A refused attempt from another webview must not use the message up: the next call still gets
  // it, and the one after that finds it gone.
  EXPECT_EQ(rejected(hosted, std::string(kChannelFetchCommand), {{"channel", 55}, {"index", 1}}),
            "no pending message 1 on channel 55");
  EXPECT_EQ(ok(local, std::string(kChannelFetchCommand), {{"channel", 55}, {"index", 1}}),
            std::string(kInlineChannelLimit + 10, 'x'));
  EXPECT_EQ(rejected(local, std::string(kChannelFetchCommand), {{"channel", 55}, {"index", 1}}),
            "no pending message 1 on channel 55");
}

TEST_F(BridgeDispatch, ResourcesBelongToTheirWebview) {
  auto& local = open("main", kLocalPage);
  // Notes its closing in a flag outside itself, which can still be read once the resource has been
  // destroyed.
  struct Thing : Resource {
    bool* closed;
    explicit Thing(bool* c) : closed(c) {}
    void close() override { *closed = true; }
  };
  bool closed = false;
  const ResourceId rid = bridge->resources("main")->add(std::make_shared<Thing>(&closed));
  // An id that was not handed out is refused, and the neighbouring resource stays open for the
  // next call.
  EXPECT_EQ(rejected(local, "plugin:resources|close", {{"rid", rid + 1}}),
            "The resource id " + std::to_string(rid + 1) + " is invalid.");
  EXPECT_EQ(ok(local, "plugin:resources|close", {{"rid", rid}}), nullptr);
  EXPECT_TRUE(closed);
  // Closing must also take the entry out of the webview's table, not just call close on it.
  EXPECT_EQ(bridge->resources("main")->size(), 0u);
}

}  // namespace
}  // namespace corvane::bridge
