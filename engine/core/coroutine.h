#pragma once
// The coroutine types the engine's sequences use. Some standard libraries we build with
// (the one of the WebAssembly toolchain) still keep them under std::experimental.
#if __has_include(<coroutine>)
#include <coroutine>
namespace vantage::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace vantage::coro
#else
#include <experimental/coroutine>
namespace vantage::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace vantage::coro
#endif
