#pragma once

// Reading a command's named arguments from the page's argument object. Errors
// name the key and the command, as the pages' console lines show them.

#include <string>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

// "invalid args `{key}` for command `{command}`: {problem}"
std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& problem);

// Describes a JSON value for a type error: `string "yes"`, `integer 5`, `null` …
std::string describe_json(const Json& value);

Result<bool> arg_bool(const CommandCall& call, const std::string& key);
Result<std::string> arg_string(const CommandCall& call, const std::string& key);
// Any JSON value, present under `key`.
Result<Json> arg_value(const CommandCall& call, const std::string& key);

}  // namespace velix::shell
