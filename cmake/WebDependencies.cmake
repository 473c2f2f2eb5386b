# The browser build's libraries: Debian's own source packages built with emcc into one
# prefix by tools/setup_web.sh. The prefix is found the way that script chooses it.
if(DEFINED ENV{VANTAGE_WEB_DEPS})
  set(web_deps "$ENV{VANTAGE_WEB_DEPS}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(web_deps "$ENV{XDG_CACHE_HOME}/vantage/web")
else()
  set(web_deps "$ENV{HOME}/.cache/vantage/web")
endif()
set(VANTAGE_WEB_PREFIX "${web_deps}/prefix" CACHE PATH "Where tools/setup_web.sh installed the web libraries")
if(NOT EXISTS "${VANTAGE_WEB_PREFIX}/.done-headers")
  message(FATAL_ERROR "No web libraries in ${VANTAGE_WEB_PREFIX}: run tools/setup_web.sh first "
                      "(or set VANTAGE_WEB_DEPS to the folder it used).")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${VANTAGE_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${VANTAGE_WEB_PREFIX}")

# C++ exceptions are how our readers report bad content; emcc leaves catching off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

function(vantage_web_headers target dir)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VANTAGE_WEB_PREFIX}/include")
endfunction()
vantage_web_headers(nlohmann_json::nlohmann_json nlohmann)
vantage_web_headers(glm::glm glm)
set(STB_INCLUDE_DIR "${VANTAGE_WEB_PREFIX}/include/stb")

# Emscripten's sysroot carries an SDL2 config of its own that asks for its download-only
# port (-sUSE_SDL=2): only the prefix's builds are ours.
foreach(package SDL2 SDL2_ttf)
  if(DEFINED ${package}_DIR AND NOT ${package}_DIR MATCHES "^${VANTAGE_WEB_PREFIX}/")
    unset(${package}_DIR CACHE)
  endif()
  find_package(${package} CONFIG REQUIRED PATHS "${VANTAGE_WEB_PREFIX}/lib/cmake" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
endforeach()
# The prefix holds the static builds only; the game names the plain targets.
if(NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()
if(NOT TARGET SDL2_ttf::SDL2_ttf AND TARGET SDL2_ttf::SDL2_ttf-static)
  add_library(SDL2_ttf::SDL2_ttf ALIAS SDL2_ttf::SDL2_ttf-static)
endif()

# Emscripten's own OpenAL.
add_library(OpenAL::OpenAL INTERFACE IMPORTED)
set_target_properties(OpenAL::OpenAL PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
set_target_properties(PkgConfig::BULLET PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VANTAGE_WEB_PREFIX}/include/bullet"
  INTERFACE_LINK_LIBRARIES "${VANTAGE_WEB_PREFIX}/lib/libBulletDynamics.a;${VANTAGE_WEB_PREFIX}/lib/libBulletCollision.a;${VANTAGE_WEB_PREFIX}/lib/libLinearMath.a")

set(RECAST_INCLUDE_DIR "${VANTAGE_WEB_PREFIX}/include/recastnavigation")
foreach(lib Recast Detour DetourCrowd DetourTileCache)
  add_library(Recast::${lib} STATIC IMPORTED)
  set_target_properties(Recast::${lib} PROPERTIES
    IMPORTED_LOCATION "${VANTAGE_WEB_PREFIX}/lib/lib${lib}.a"
    INTERFACE_INCLUDE_DIRECTORIES "${RECAST_INCLUDE_DIR}")
endforeach()

if(VANTAGE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# Test programs run under node. Node 20's built-in fetch trips this emscripten's loader, and
# the tests read the real asset and fixture folders, so they see the host's file system.
find_program(VANTAGE_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VANTAGE_NODE};--no-experimental-fetch;--stack-size=8192")
set(VANTAGE_WEB_TEST_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
