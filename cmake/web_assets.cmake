# Builds the web pages with Vite, compresses every built file with Brotli and
# compiles the bytes into the program (see host/tools/embed_assets.cpp).

set(VELIX_WEB_DIR ${CMAKE_SOURCE_DIR}/web)

file(GLOB_RECURSE VELIX_WEB_SOURCES CONFIGURE_DEPENDS
  ${VELIX_WEB_DIR}/shared/*.ts ${VELIX_WEB_DIR}/overlay/*.ts
  ${VELIX_WEB_DIR}/settings/*.ts ${VELIX_WEB_DIR}/settings/*.svelte ${VELIX_WEB_DIR}/settings/*.css
  ${VELIX_WEB_DIR}/public/*)
list(FILTER VELIX_WEB_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_executable(velix_embed_assets host/tools/embed_assets.cpp)
target_link_libraries(velix_embed_assets PRIVATE PkgConfig::BROTLI)

# One build of the pages into build/<name>-dist (Vite, with `env` set) and
# their compressed bytes as the library `target` of kind `kind`.
function(velix_pages target kind name depends comment)
  set(out ${CMAKE_BINARY_DIR}/${name}-dist)
  set(assets ${CMAKE_BINARY_DIR}/${name}-assets)
  add_custom_command(
    OUTPUT ${out}/.stamp
    COMMAND ${CMAKE_COMMAND} -E env VELIX_WEB_OUT=${out} ${ARGN}
            npm run --silent build -- --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/.stamp
    WORKING_DIRECTORY ${VELIX_WEB_DIR}
    DEPENDS ${depends}
    COMMENT "Building ${comment}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${assets}/assets_data.cpp
    COMMAND velix_embed_assets ${out} ${assets}
    DEPENDS velix_embed_assets ${out}/.stamp
    COMMENT "Compressing ${comment}"
    VERBATIM)
  add_library(${target} ${kind} ${assets}/assets_data.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/host)
endfunction()

velix_pages(velix_assets STATIC web
  "${VELIX_WEB_SOURCES};${VELIX_WEB_DIR}/index.html;${VELIX_WEB_DIR}/overlay.html;${VELIX_WEB_DIR}/vite.config.ts;${VELIX_WEB_DIR}/package-lock.json"
  "the web pages")

# The pages of the test build (velix_test): the same pages with their measuring
# hook. Built after the others, so the two Vite runs never share the work tree
# at once. As objects linked straight into velix_test they stand in for
# velix_assets, whose archive member the linker then never pulls in.
velix_pages(velix_assets_test OBJECT web-test ${CMAKE_BINARY_DIR}/web-dist/.stamp
  "the web pages with their test hooks" VELIX_TEST_HOOKS=1)
