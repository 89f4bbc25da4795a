#pragma once

// The page-facing half of the shell, shared by every backend: a request from a
// page is read, checked against the capability, and answered. Commands go to
// the command runner, events to every page or to one window, window operations
// to the sending window through the Window and App interfaces. What only a
// backend can answer (native window queries, the pointer, maximizing, opening an
// address) it supplies as one function.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/command_runner.h"
#include "shell/page_request.h"
#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

// The answer to a page: the result as JSON text, or the error text.
using PageReply = std::function<void(Result<std::string>)>;

// innerPosition, outerSize, isMaximized, isFocused, isDecorated, isResizable,
// title, cursorPosition, toggleMaximize and openUrl, answered by the backend.
using BackendWindowOp = std::function<Result<Json>(Window&, const WindowOpRequest&)>;

// JSON text as it goes to a page; text that is not UTF-8 is replaced, not thrown at.
std::string dump_json(const Json& value);

Json monitor_to_json(const Monitor& monitor);

class PageRouter {
 public:
  PageRouter(App& app, const AppSetup& setup, BackendWindowOp backend);

  // One request from the page of the window labelled `sender`. Main thread.
  // `reply` runs exactly once on the main thread: before this returns, or for a
  // command once its body has run on its own thread.
  void handle(const std::string& sender, std::string_view request_text, PageReply reply);

  // Lets no new command start and waits for the running ones.
  void stop();
  [[nodiscard]] std::size_t commands_running() const { return runner_.running(); }

 private:
  Result<Json> window_op(const std::string& sender, const WindowOpRequest& request);

  App& app_;
  std::vector<std::string> commands_;
  std::function<bool(std::string_view)> capability_;
  std::function<bool(std::string_view, std::string_view)> command_allowed_;
  std::function<Status(std::string_view, std::string_view)> window_op_allowed_;
  BackendWindowOp backend_;
  CommandRunner runner_;
};

}  // namespace velix::shell
