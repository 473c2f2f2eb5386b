#include "engine/render/gl_api.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/html5.h>

#include <cstdio>
#endif

namespace vantage::render {

int CurrentGlVersion() {
#if defined(__EMSCRIPTEN__)
  // Asking WebGL anything with no context bound throws in JavaScript rather than failing.
  if (emscripten_webgl_get_current_context() == 0) return 0;
  // "OpenGL ES 3.0 (WebGL 2.0 ...)"
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (!text || std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
  return major * 10 + minor;
#else
  return epoxy_gl_version();
#endif
}

std::string GlslSource(const char* body, const char* defines) {
  return std::string(kGlslPreamble) + defines + body;
}

}  // namespace vantage::render
