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

# The pages of the test build (velix_test): the same pages with their measuring
# hook. Built after the others, so the two Vite runs never share the work tree
# at once. As objects linked straight into velix_test they stand in for
# velix_assets, whose archive member the linker then never pulls in.
set(VELIX_WEB_TEST_OUT ${CMAKE_BINARY_DIR}/web-dist-test)
set(VELIX_ASSETS_TEST_DIR ${CMAKE_BINARY_DIR}/assets-test)
add_custom_command(
  OUTPUT ${VELIX_WEB_TEST_OUT}/.stamp
  COMMAND ${CMAKE_COMMAND} -E env VELIX_WEB_OUT=${VELIX_WEB_TEST_OUT} VELIX_TEST_HOOKS=1
          npm run --silent build -- --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${VELIX_WEB_TEST_OUT}/.stamp
  WORKING_DIRECTORY ${VELIX_WEB_DIR}
  DEPENDS ${VELIX_WEB_OUT}/.stamp
  COMMENT "Building web pages with their test hooks"
  VERBATIM)
add_custom_command(
  OUTPUT ${VELIX_ASSETS_TEST_DIR}/assets_data.cpp
  COMMAND velix_embed_assets ${VELIX_WEB_TEST_OUT} ${VELIX_ASSETS_TEST_DIR}
  DEPENDS velix_embed_assets ${VELIX_WEB_TEST_OUT}/.stamp
  COMMENT "Compressing the test build's web assets"
  VERBATIM)
add_library(velix_assets_test OBJECT ${VELIX_ASSETS_TEST_DIR}/assets_data.cpp)
target_include_directories(velix_assets_test PUBLIC ${CMAKE_SOURCE_DIR}/host)
