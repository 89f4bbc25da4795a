# Builds the web pages with Vite, compresses every built file with Brotli and
# compiles the bytes into the program (see host/tools/embed_assets.cpp).

set(VELIX_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(VELIX_WEB_OUT ${CMAKE_BINARY_DIR}/web-dist)
set(VELIX_ASSETS_DIR ${CMAKE_BINARY_DIR}/assets)

file(GLOB_RECURSE VELIX_WEB_SOURCES CONFIGURE_DEPENDS
  ${VELIX_WEB_DIR}/shared/*.ts ${VELIX_WEB_DIR}/overlay/*.ts
  ${VELIX_WEB_DIR}/settings/*.ts ${VELIX_WEB_DIR}/settings/*.svelte ${VELIX_WEB_DIR}/settings/*.css
  ${VELIX_WEB_DIR}/public/*)
list(FILTER VELIX_WEB_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${VELIX_WEB_OUT}/.stamp
  COMMAND ${CMAKE_COMMAND} -E env VELIX_WEB_OUT=${VELIX_WEB_OUT} npm run --silent build -- --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${VELIX_WEB_OUT}/.stamp
  WORKING_DIRECTORY ${VELIX_WEB_DIR}
  DEPENDS ${VELIX_WEB_SOURCES} ${VELIX_WEB_DIR}/index.html ${VELIX_WEB_DIR}/overlay.html
          ${VELIX_WEB_DIR}/vite.config.ts ${VELIX_WEB_DIR}/package-lock.json
  COMMENT "Building web pages"
  VERBATIM)

add_executable(velix_embed_assets host/tools/embed_assets.cpp)
target_link_libraries(velix_embed_assets PRIVATE PkgConfig::BROTLI)

add_custom_command(
  OUTPUT ${VELIX_ASSETS_DIR}/assets_data.cpp
  COMMAND velix_embed_assets ${VELIX_WEB_OUT} ${VELIX_ASSETS_DIR}
  DEPENDS velix_embed_assets ${VELIX_WEB_OUT}/.stamp
  COMMENT "Compressing web assets"
  VERBATIM)

add_library(velix_assets STATIC ${VELIX_ASSETS_DIR}/assets_data.cpp)
target_include_directories(velix_assets PUBLIC ${CMAKE_SOURCE_DIR}/host)
