/*
 * Turns the loosely typed argument object of a command call into checked C++ values. Each typed
 * reader goes through `lookup` for the key, then tests the JSON type, and reports a mismatch
 * through `type_error`. Both kinds of failure are worded by `argument_error`, so they share one
 * prefix.
 */
#include "shell/args.h"

namespace velix::shell {

std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& problem) {
  return "invalid args `" + key + "` for command `" + command + "`: " + problem;
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: {
      // `dump()` adds the quotes and escapes, so yes becomes string "yes".
      return "string " + value.dump();
    }
    // The library keeps signed and unsigned integers apart, and a parsed 5 is unsigned while -5 is
    // signed. Both must read as an integer.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {

Result<const Json*> lookup(const CommandCall& call, const std::string& key) {
  // Checked first because `at()` below throws for a missing key or a value that is not an object.
  // The pointer returned refers into `call.args`, so it is valid only as long as the call is.
  if (!call.args.is_object() || !call.args.contains(key)) {
    return Result<const Json*>::fail(argument_error(
        call.command, key, "command " + call.command + " missing required key " + key));
  }
  return &call.args.at(key);
}

std::string type_error(const CommandCall& call, const std::string& key, const Json& value,
                       const char* expected) {
  return argument_error(call.command, key,
                        "invalid type: " + describe_json(value) + ", expected " + expected);
}

}  // namespace

Result<bool> arg_bool(const CommandCall& call, const std::string& key) {
  auto v = lookup(call, key);
  if (!v) return Result<bool>::fail(v.error());
  // Nothing is converted: 1 or "true" is an error here, not true.
  if (!(*v)->is_boolean()) return Result<bool>::fail(type_error(call, key, **v, "a boolean"));
  return (*v)->get<bool>();
}

Result<std::string> arg_string(const CommandCall& call, const std::string& key) {
  auto v = lookup(call, key);
  if (!v) return Result<std::string>::fail(v.error());
  if (!(*v)->is_string()) return Result<std::string>::fail(type_error(call, key, **v, "a string"));
  return (*v)->get<std::string>();
}

Result<Json> arg_value(const CommandCall& call, const std::string& key) {
  auto v = lookup(call, key);
  if (!v) return Result<Json>::fail(v.error());
  // A null stored under the key counts as present and is returned as a value.
  return **v;
}

}  // namespace velix::shell
