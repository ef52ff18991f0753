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

# What Debian asks of a package besides the program: the copyright, the changelog and the manual page (both
# compressed as dh_compress does: gzip -9n, no name or time inside, so that the same source packs the same bytes),
# and the user timer that runs a sync (shipped, not enabled).
set(TAVRIMO_MAINTAINER "Tavrimo developers <tavrimo@tavrimo.invalid>" CACHE STRING
    "The package's maintainer, \"Name <address>\", in its control data and changelog")
set(tavrimo_package_dir ${PROJECT_SOURCE_DIR}/resources/package)
set(tavrimo_package_out ${CMAKE_BINARY_DIR}/package)
configure_file(${tavrimo_package_dir}/changelog.in ${tavrimo_package_out}/changelog @ONLY)
configure_file(${tavrimo_package_dir}/tavrimo.1.in ${tavrimo_package_out}/tavrimo.1 @ONLY)
find_program(TAVRIMO_GZIP gzip REQUIRED)
foreach(page changelog tavrimo.1)
  add_custom_command(
    OUTPUT ${tavrimo_package_out}/${page}.gz
    COMMAND ${TAVRIMO_GZIP} -9n -c ${tavrimo_package_out}/${page} > ${tavrimo_package_out}/${page}.gz
    DEPENDS ${tavrimo_package_out}/${page}
    COMMENT "Compressing ${page}")
endforeach()
add_custom_target(tavrimo_package_docs ALL DEPENDS ${tavrimo_package_out}/changelog.gz ${tavrimo_package_out}/tavrimo.1.gz)
add_dependencies(tavrimo tavrimo_package_docs)
install(FILES ${tavrimo_package_dir}/copyright ${tavrimo_package_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrimo)
install(FILES ${tavrimo_package_out}/tavrimo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# systemd looks for user units of packages in <prefix>/lib/systemd/user, not in a multiarch lib folder. The service
# names the program where it is installed, which is known only when installing (the package's /usr, or a prefix
# given to cmake --install).
install(FILES ${tavrimo_package_dir}/tavrimo-sync.timer DESTINATION lib/systemd/user)
install(CODE "
  set(TAVRIMO_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrimo\")
  set(service \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/tavrimo-sync.service\")
  message(STATUS \"Installing: \${service}\")
  configure_file(\"${tavrimo_package_dir}/tavrimo-sync.service.in\" \"\${service}\" @ONLY)
  file(CHMOD \"\${service}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

# cpack packs what is already built: the package command builds the program first, and a test tree needs no rebuild.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrimo)
set(CPACK_PACKAGE_VENDOR "Tavrimo")
set(CPACK_PACKAGE_CONTACT "${TAVRIMO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIMO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lists and downloads the posts of Douyin homepages and mixes")
# The text below the summary line, in lines of under 80 characters as Debian's tools show them; an empty line is a
# paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop tool: paste a link of a homepage, a post or a mix, and the list fills
with every post, its date, kind and numbers; preview a video, filter the list,
and download all posts, the shown ones or the selected ones, videos, images and
live-photo clips, under a file-name template.

It drives the system's Chromium, hidden, so that the site's own page asks for
and signs its lists; a person signs in once, in that browser's profile, to see
their own likes and collections.

Homepages and mixes can be followed: a sync takes only what is new, from the
window, the tray, the command line (tavrimo --sync) or a user timer that the
package ships, not enabled.")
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
