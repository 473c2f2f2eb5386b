#pragma once
// The argument of a call by method name: nothing, or one bool, int, float, string or
// entity. Numbers convert between int and float; everything else must match.
#include <string>
#include <variant>

#include "engine/core/handle.h"

namespace vantage {

enum class ArgKind { None, Bool, Int, Float, String, Entity };

using Value = std::variant<std::monostate, bool, int, float, std::string, EntityHandle>;

const char* ArgKindName(ArgKind kind);
ArgKind KindOf(const Value& v);
// Converts `v` to `kind`; false when it cannot (a string to an int, say).
bool ConvertValue(const Value& v, ArgKind kind, Value& out);

}  // namespace vantage
