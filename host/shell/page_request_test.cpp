/*
 * Pins down how page requests are read, refused and checked against the capability, along with the
 * link and event name rules. Most requests are built as JSON and serialized by two small helpers,
 * so they take the same text path as a real page's; malformed, oversized and overly nested ones
 * are written as raw text. Error texts are compared whole, so rewording one in the parser means
 * changing it here too.
 */
#include "shell/page_request.h"

#include <gtest/gtest.h>

namespace velix::shell {
namespace {

// Serializes first, so the size and depth checks run on these requests as well.
Result<PageRequest> parse(const Json& message) { return parse_page_request(message.dump()); }

// The operation name is not checked here, which lets the tests build requests for names the table
// does not hold.
Json window(const std::string& op, Json args = Json::object()) {
  return {{"kind", "window"}, {"op", op}, {"args", std::move(args)}};
}

// Besides the fields that are sent, this covers the defaults: no arguments give an empty object,
// and no target leaves the optional empty.
TEST(PageRequest, ReadsTheThreeRequestKinds) {
  auto invoke = parse({{"kind", "invoke"}, {"cmd", "get_overlay_status"}, {"args", {{"a", 1}}}});
  ASSERT_TRUE(invoke.ok());
  EXPECT_EQ(invoke->kind, PageRequest::Kind::Invoke);
  EXPECT_EQ(invoke->name, "get_overlay_status");
  EXPECT_EQ(invoke->args, Json({{"a", 1}}));

  auto no_args = parse({{"kind", "invoke"}, {"cmd", "get_system_metrics"}});
  ASSERT_TRUE(no_args.ok());
  EXPECT_EQ(no_args->args, Json::object());

  auto emit = parse({{"kind", "emit"}, {"event", "overlay-stats"}, {"payload", {{"clicks", 2}}}});
  ASSERT_TRUE(emit.ok());
  EXPECT_EQ(emit->kind, PageRequest::Kind::Emit);
  EXPECT_EQ(emit->args, Json({{"clicks", 2}}));
  EXPECT_FALSE(emit->target.has_value());

  // The payload is an explicit null here, which is accepted. Comparing the optional with "main"
  // also fails if the target is empty.
  auto emit_to =
      parse({{"kind", "emit"}, {"event", "x"}, {"payload", nullptr}, {"target", "main"}});
  ASSERT_TRUE(emit_to.ok());
  EXPECT_EQ(emit_to->target, "main");

  // A fractional width must survive unrounded, and the integer height must arrive as a double.
  auto size = parse(window("setSize", {{"width", 800.5}, {"height", 600}}));
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->window->width, 800.5);
  EXPECT_EQ(size->window->height, 600);

  auto top = parse(window("setAlwaysOnTop", {{"value", true}}));
  ASSERT_TRUE(top.ok());
  EXPECT_TRUE(top->window->value);
}

// Each case breaks one rule, so its text shows which check answered. They run roughly in the
// parser's order: syntax, kind, then the fields of invoke, emit and window requests.
TEST(PageRequest, RejectsMalformedRequestsWithClearTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{", "request is not valid JSON"},
      {"[1]", "request must be an object"},
      {R"({"cmd":"x"})", "request is missing `kind`"},
      {R"({"kind":5})", "request `kind` must be a string, not integer `5`"},
      {R"({"kind":"shell"})", "unknown request kind \"shell\""},
      {R"({"kind":"invoke"})", "invoke request is missing `cmd`"},
      {R"({"kind":"invoke","cmd":"x","args":[1]})",
       "invalid args for command `x`: expected a map, got sequence"},
      {R"({"kind":"emit","event":7})", "emit request `event` must be a string, not integer `7`"},
      {R"({"kind":"emit","event":"a\"b"})",
       "invalid event name \"a\\\"b\": use letters, digits, '-', '/', ':' and '_'"},
      {R"({"kind":"emit","event":"x","target":1})",
       "emit request `target` must be a string, not integer `1`"},
      {R"({"kind":"window","op":"show","args":"x"})",
       "invalid args for command `window.show`: expected a map, got string \"x\""},
      {R"({"kind":"window","op":"setSize","args":{"width":10}})",
       "invalid args `height` for command `window.setSize`: command window.setSize missing "
       "required key height"},
      {R"({"kind":"window","op":"setSize","args":{"width":"10","height":10}})",
       "invalid args `width` for command `window.setSize`: invalid type: string \"10\", expected "
       "a finite number"},
      {R"({"kind":"window","op":"setSize","args":{"width":0,"height":10}})",
       "invalid args `width` for command `window.setSize`: size out of range 1 to 100000"},
      {R"({"kind":"window","op":"setPosition","args":{"x":1e300,"y":0}})",
       "invalid args `x` for command `window.setPosition`: position out of range"},
      {R"({"kind":"window","op":"setIgnoreCursorEvents","args":{"value":1}})",
       "invalid args `value` for command `window.setIgnoreCursorEvents`: invalid type: integer "
       "`1`, expected a boolean"},
      {R"({"kind":"window","op":"openUrl","args":{"url":"file:///etc/passwd"}})",
       "invalid args `url` for command `window.openUrl`: only http:, https:, mailto: and tel: "
       "addresses can be opened"},
  };
  // The input is printed with a failure because the cases share one loop. ASSERT_FALSE leaves the
  // test before error() is read from a result that succeeded.
  for (const auto& c : cases) {
    auto r = parse_page_request(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// The expected texts prove the order of the checks: a depth or size error, rather than a syntax
// error, means the parser was not reached.
TEST(PageRequest, RefusesTooLargeOrTooDeepRequestsUnread) {
  const std::string emit = R"({"kind":"emit","event":"x","payload":)";
  // About 200 KB nested 100 000 levels deep: copying or writing it out again
  // would recurse that deep.
  const std::string deep = emit + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(parse_page_request(deep).error(), "request is nested deeper than 32 levels");
  // These braces are never closed, so the text is not valid JSON either; the depth error has to
  // win.
  EXPECT_EQ(parse_page_request(emit + std::string(100000, '{')).error(),
            "request is nested deeper than 32 levels");
  // 32 levels in all pass; brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_page_request(emit + std::string(31, '[') + std::string(31, ']') + "}").ok());
  // One more bracket makes 33 levels with the request's own object, just past the limit of 32.
  EXPECT_FALSE(parse_page_request(emit + std::string(32, '[') + std::string(32, ']') + "}").ok());
  // The escaped quote sits between the two runs of brackets. If the scan took it for the end of
  // the string, the 100 braces after it would count as nesting and the request would be refused.
  const std::string quoted =
      emit + "\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}";
  EXPECT_TRUE(parse_page_request(quoted).ok());

  // The string alone fills the limit of 1048576 bytes, so the text around it pushes the request
  // over.
  const std::string big = emit + "\"" + std::string(std::size_t{1} << 20, 'a') + "\"}";
  EXPECT_EQ(parse_page_request(big).error(), "request is larger than 1048576 bytes");
}

// Covers operations that parse without arguments, then names missing from the table, then the
// effect of the sender not being covered.
TEST(Capability, AllowsTheListedOperationsAndRefusesOthers) {
  for (const char* op :
       {"outerPosition",  "innerPosition", "innerSize",      "outerSize",      "scaleFactor",
        "isVisible",      "isMinimized",   "isMaximized",    "isFocused",      "isDecorated",
        "isResizable",    "title",         "currentMonitor", "primaryMonitor", "availableMonitors",
        "cursorPosition", "show",          "hide",           "close",          "destroy",
        "minimize",       "unminimize",    "toggleMaximize", "startDragging"}) {
    auto r = parse(window(op));
    ASSERT_TRUE(r.ok()) << op;
    ASSERT_TRUE(r->window.has_value()) << op;
    // Checks the table in both directions: the name was looked up to get the operation and must
    // come back the same.
    EXPECT_STREQ(window_op_name(r->window->op), op);
    EXPECT_TRUE(check_capability(true, *r).ok()) << op;
  }
  // Parsing must succeed for these with no operation set; the refusal is the capability check's,
  // even for a covered window.
  for (const char* op : {"setTitle", "setFullscreen", "setDecorations", "setIcon", "__proto__"}) {
    // Refused before any argument is read, so no argument can be a problem.
    auto r = parse(window(op, {{"title", 5}}));
    ASSERT_TRUE(r.ok()) << op;
    EXPECT_FALSE(r->window.has_value()) << op;
    auto refused = check_capability(true, *r);
    ASSERT_FALSE(refused.ok()) << op;
    EXPECT_EQ(refused.error(),
              std::string("window.") + op + " not allowed by the window's permissions");
  }

  // Nothing here registers the command: the capability check looks at coverage alone and leaves it
  // to the router to find out whether a command exists.
  auto invoke = parse({{"kind", "invoke"}, {"cmd", "repair_overlay"}});
  EXPECT_TRUE(check_capability(true, *invoke).ok());
  auto foreign = check_capability(false, *invoke);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error(), "command repair_overlay not allowed by the window's permissions");
  // The request has a target, so the refusal must speak of emit_to rather than emit.
  auto emit = parse({{"kind", "emit"}, {"event", "x"}, {"target", "main"}});
  EXPECT_TRUE(check_capability(true, *emit).ok());
  EXPECT_EQ(check_capability(false, *emit).error(),
            "event.emit_to not allowed by the window's permissions");
  // A known operation is not enough when the window is not covered.
  EXPECT_FALSE(check_capability(false, *parse(window("show"))).ok());
}

// The upper-case address shows that case is ignored in the scheme.
TEST(ExternalLinks, OnlyWebMailAndPhoneAddresses) {
  for (const char* uri : {"http://example.org", "https://example.org/a?b", "HTTPS://EXAMPLE.ORG",
                          "mailto:a@example.org", "tel:+441234"}) {
    EXPECT_TRUE(is_external_link(uri)) << uri;
  }
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "velix://localhost/",
                          "ftp://example.org", "data:text/html,x", "http:", "", "httpx://a"}) {
    EXPECT_FALSE(is_external_link(uri)) << uri;
  }
}

TEST(Events, NamesAndTheDeliveryScript) {
  for (const char* name : {"cursor-move", "overlay-state-changed", "a/b:c_d", "X9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  // A quote, backslash or line break would break the string literal in the delivery script. "é"
  // fails because its bytes are not ASCII letters.
  for (const char* name : {"", "a b", "a\"b", "a\\b", "a)b", "é", "a\nb"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
  // One character over the longest name allowed, 256.
  EXPECT_FALSE(is_valid_event_name(std::string(257, 'a')));
  // The payload must appear unquoted, so the page receives an object and not a string.
  EXPECT_EQ(dispatch_script("cursor-move", R"({"x":1,"y":-2})"),
            R"(globalThis.__velixDispatch?.("cursor-move",{"x":1,"y":-2}))");
}

}  // namespace
}  // namespace velix::shell
