# The browser page: the program as index.html/js/wasm beside its data package and the
# page's own style and script, in one folder a static web server can serve as it is.
set(VANTAGE_WEB_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE INTERNAL "")

# The interface fonts the desktop finds in the system go into the package at the same
# place, so the game's font lookup is the same on both.
set(VANTAGE_WEB_FONT_DIR "/usr/share/fonts/truetype/dejavu")
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
  if(NOT EXISTS "${VANTAGE_WEB_FONT_DIR}/${font}")
    message(FATAL_ERROR "${VANTAGE_WEB_FONT_DIR}/${font} is missing: apt-get install fonts-dejavu-core")
  endif()
endforeach()

function(vantage_web_page target)
  set(page_dir "${CMAKE_SOURCE_DIR}/web")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME index SUFFIX ".html" RUNTIME_OUTPUT_DIRECTORY "${VANTAGE_WEB_SITE_DIR}")
  target_link_options(${target} PRIVATE
    "--shell-file=${page_dir}/shell.html"
    "--preload-file=${CMAKE_SOURCE_DIR}/assets@/assets"
    "--preload-file=${VANTAGE_WEB_FONT_DIR}/DejaVuSans.ttf@${VANTAGE_WEB_FONT_DIR}/DejaVuSans.ttf"
    "--preload-file=${VANTAGE_WEB_FONT_DIR}/DejaVuSans-Bold.ttf@${VANTAGE_WEB_FONT_DIR}/DejaVuSans-Bold.ttf"
    # Debian packages no HTML minifier for this emcc to call.
    -sMINIFY_HTML=0 -sINITIAL_MEMORY=134217728)
  # A change to the page or to any asset must relink, since both are packed into the output.
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${page_dir}/shell.html" ${asset_files})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${page_dir}/page.css" "${page_dir}/page.js"
            "${VANTAGE_WEB_SITE_DIR}/"
    VERBATIM)
endfunction()
