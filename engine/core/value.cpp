/*
 * Tells which kind of argument a Value holds, names that kind, and converts a value to the kind a
 * caller asks for.
 */
#include "engine/core/value.h"

namespace vantage {

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "nothing";
    case ArgKind::Bool: return "bool";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::String: return "string";
    case ArgKind::Entity: return "entity";
  }
  return "?";
}

ArgKind KindOf(const Value& v) {
  // The numbers are the positions of the alternatives in Value, so reordering that variant means
  // reordering these cases.
  switch (v.index()) {
    case 0: return ArgKind::None;
    case 1: return ArgKind::Bool;
    case 2: return ArgKind::Int;
    case 3: return ArgKind::Float;
    case 4: return ArgKind::String;
    default: return ArgKind::Entity;
  }
}

bool ConvertValue(const Value& v, ArgKind kind, Value& out) {
  const ArgKind have = KindOf(v);
  if (have == kind) {
    out = v;
    return true;
  }
  if (kind == ArgKind::None) {  // a method without argument ignores what it is sent
    out = std::monostate{};
    return true;
  }
  if (kind == ArgKind::Float && have == ArgKind::Int) {
    out = static_cast<float>(std::get<int>(v));
    return true;
  }
  if (kind == ArgKind::Int && have == ArgKind::Float) {
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    out = static_cast<int>(std::get<float>(v));
    return true;
  }
  // `out` keeps its old content here.
  return false;
}

}  // namespace vantage
