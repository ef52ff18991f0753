# Installing the program as a desktop application (cmake --install) and its Debian package (cpack in the build tree).
include(GNUInstallDirs)

set(tavrimo_desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
install(TARGETS tavrimo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${tavrimo_desktop_dir}/tavrimo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tavrimo_desktop_dir}/tavrimo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The fixed-size icons are drawn from the one SVG while building; menus that take no SVG use them.
find_program(TAVRIMO_RSVG_CONVERT rsvg-convert)
if(TAVRIMO_RSVG_CONVERT)
  set(tavrimo_icon_files)
  foreach(size 16 24 32 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tavrimo.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TAVRIMO_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${tavrimo_desktop_dir}/tavrimo.svg
      DEPENDS ${tavrimo_desktop_dir}/tavrimo.svg
      COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND tavrimo_icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tavrimo_icons ALL DEPENDS ${tavrimo_icon_files})
  add_dependencies(tavrimo tavrimo_icons)
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# cpack packs what is already built: the package command builds the program first, and a test tree needs no rebuild.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrimo)
set(CPACK_PACKAGE_VENDOR "Tavrimo")
set(CPACK_PACKAGE_CONTACT "Tavrimo developers <tavrimo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lists the videos on a Douyin homepage and downloads them")
set(CPACK_PACKAGE_DESCRIPTION "A small Qt desktop tool: paste a homepage link, see the videos, preview one or download all.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the program links come from dpkg-shlibdeps. What the program only starts or loads at run time is named
# here: the system's browser, which it drives as a child process, the player's GStreamer plugins (H.264 in MP4 needs libav) and a font that has the Chinese of the windows. The colour emoji font makes emoji in titles show instead of empty boxes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "chromium, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
include(CPack)
