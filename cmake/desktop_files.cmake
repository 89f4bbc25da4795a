# What a desktop needs beside the program: the logo as themed icons at the usual
# sizes (the logo is 256 px, so nothing is scaled up). packaging/install.sh puts
# them, the launcher and the documentation in place.

set(VELIX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VELIX_ICONS_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(VELIX_LOGO ${CMAKE_SOURCE_DIR}/web/public/logo.png)

add_executable(velix_make_icons host/tools/make_icons.cpp)
target_link_libraries(velix_make_icons PRIVATE PkgConfig::GTK)

set(icon_files)
foreach(size IN LISTS VELIX_ICON_SIZES)
  list(APPEND icon_files ${VELIX_ICONS_DIR}/${size}x${size}/apps/velix.png)
endforeach()

add_custom_command(
  OUTPUT ${icon_files}
  COMMAND velix_make_icons ${VELIX_LOGO} ${VELIX_ICONS_DIR} ${VELIX_ICON_SIZES}
  DEPENDS velix_make_icons ${VELIX_LOGO}
  COMMENT "Scaling the logo to icon sizes"
  VERBATIM)
add_custom_target(velix_icons ALL DEPENDS ${icon_files})
