# Installing the game, included by the top-level CMakeLists.txt.
#
# Linux: install rules (make install / make uninstall; PREFIX, DESTDIR) and
# the Debian package (CPack's DEB generator, make deb). The game reads its
# map, sprite files and projectile tables from its executable's directory
# and starts in that directory, so the executable lives with a res link
# beside it in a directory of its own; the data set lies in the engine's
# read-only data directory (PREFIX/share/games/quokka26, which is where the
# engine looks when PREFIX is /usr), and the command on the path is a link
# to the executable:
#
#   PREFIX/games/rootbrawl                   -> ../lib/games/rootbrawl/rootbrawl-linux
#   PREFIX/lib/games/rootbrawl/rootbrawl-linux
#   PREFIX/lib/games/rootbrawl/res           -> ../../../share/games/quokka26/res
#   PREFIX/share/games/quokka26/res/...      the data set
#   PREFIX/share/applications, icons/hicolor, metainfo, man/man6, doc/rootbrawl
#
# Windows: the executable's resource (icon, manifest and version
# information, windres), the shipped files in build-win/ship (the stripped
# executable, README.txt and LICENSE.txt) and the installer
# build-win/rootbrawl-setup.exe (NSIS).
#
# The version is the project's (project() in CMakeLists.txt), used by all of
# them.

set(ROOTBRAWL_RELEASE_DATE 2026-12-15)
# Where the game is published; the metainfo's screenshots are the README's,
# under docs/screenshots/ there. A placeholder until the project has a home.
set(ROOTBRAWL_HOMEPAGE https://ostbitkrew.example/rootbrawl)
# The AppStream id (reverse domain name of the home) also names the desktop
# entry and the metainfo.
set(ROOTBRAWL_APP_ID example.ostbitkrew.rootbrawl)
set(ROOTBRAWL_MAINTAINER "Rootbrawl maintainers <maintainers@users.noreply.c-seed-9e8ce9ec.example>")
# The zlib licence (LICENSE at the top of the tree); the font keeps its own.
set(ROOTBRAWL_LICENSE_SPDX Zlib)

set(DIST_SRC ${CMAKE_SOURCE_DIR}/dist)
set(DIST_OUT ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${DIST_OUT})

# The data set's files as shipped (dist/data-files.txt: paths under res/).
# Both installers take exactly these; a missing one fails the packaging
# (install(FILES) and makensis's File both stop on it).
file(STRINGS ${DIST_SRC}/data-files.txt RES_FILES REGEX "^[^#]")
list(TRANSFORM RES_FILES STRIP)
list(REMOVE_ITEM RES_FILES "")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DIST_SRC}/data-files.txt)

# Installing never builds the tests and benchmarks: make install and
# make deb build the game first, and only the game.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

if(WIN32)
  # ---- the executable's icon and version information
  enable_language(RC)
  set(ROOTBRAWL_ICO ${DIST_SRC}/icons/rootbrawl.ico)
  set(ROOTBRAWL_MANIFEST ${DIST_OUT}/rootbrawl.manifest)
  configure_file(${DIST_SRC}/windows/rootbrawl.manifest.in ${ROOTBRAWL_MANIFEST} @ONLY)
  configure_file(${DIST_SRC}/windows/rootbrawl.rc.in ${DIST_OUT}/rootbrawl.rc @ONLY)
  target_sources(rootbrawl PRIVATE ${DIST_OUT}/rootbrawl.rc)
  set_property(SOURCE ${DIST_OUT}/rootbrawl.rc APPEND PROPERTY OBJECT_DEPENDS ${ROOTBRAWL_ICO} ${ROOTBRAWL_MANIFEST})

  # ---- what is shipped (the zip and the installer): the executable
  # stripped of its symbols (build-win/rootbrawl.exe keeps them, for
  # debugging), a readme with the licence and the licence for the
  # installer's page, both with Windows line ends
  set(SHIP ${CMAKE_BINARY_DIR}/ship)
  file(MAKE_DIRECTORY ${SHIP})
  add_custom_command(OUTPUT ${SHIP}/rootbrawl.exe
    COMMAND ${CMAKE_STRIP} --strip-all -o ${SHIP}/rootbrawl.exe $<TARGET_FILE:rootbrawl>
    DEPENDS rootbrawl COMMENT "Stripping rootbrawl.exe for shipping" VERBATIM)
  add_custom_target(ship_exe ALL DEPENDS ${SHIP}/rootbrawl.exe)
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE ROOTBRAWL_LICENSE_TEXT)
  configure_file(${DIST_SRC}/windows/README.txt.in ${DIST_OUT}/README.txt.lf @ONLY)
  foreach(pair "${DIST_OUT}/README.txt.lf|README.txt" "${CMAKE_SOURCE_DIR}/LICENSE|LICENSE.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${from} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${DIST_OUT}/${to}.crlf "${text}")
    configure_file(${DIST_OUT}/${to}.crlf ${SHIP}/${to} COPYONLY)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

  # ---- the installer: one File and one Delete per data file, so that the
  # uninstaller removes exactly what was installed
  find_program(MAKENSIS makensis)
  if(MAKENSIS)
    list(SORT RES_FILES)
    set(install_lines "")
    set(delete_lines "")
    set(dirs "")
    set(last_dir "-")
    foreach(f ${RES_FILES})
      get_filename_component(dir ${f} DIRECTORY)
      string(REPLACE "/" "\\" wdir "${dir}")
      string(REPLACE "/" "\\" wf "${f}")
      if(NOT "${dir}" STREQUAL "${last_dir}")
        if(dir STREQUAL "")
          string(APPEND install_lines "  SetOutPath \"$INSTDIR\\res\"\n")
        else()
          string(APPEND install_lines "  SetOutPath \"$INSTDIR\\res\\${wdir}\"\n")
          list(APPEND dirs ${wdir})
        endif()
        set(last_dir "${dir}")
      endif()
      string(APPEND install_lines "  File \"${CMAKE_SOURCE_DIR}/res/${f}\"\n")
      string(APPEND delete_lines "  Delete \"$INSTDIR\\res\\${wf}\"\n")
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    list(REVERSE dirs)
    foreach(d ${dirs})
      string(APPEND delete_lines "  RMDir \"$INSTDIR\\res\\${d}\"\n")
    endforeach()
    string(APPEND delete_lines "  RMDir \"$INSTDIR\\res\"\n")
    file(WRITE ${DIST_OUT}/res-files.nsh.new
         "!macro RES_INSTALL\n${install_lines}!macroend\n!macro RES_UNINSTALL\n${delete_lines}!macroend\n")
    configure_file(${DIST_OUT}/res-files.nsh.new ${DIST_OUT}/res-files.nsh COPYONLY)
    list(TRANSFORM RES_FILES PREPEND ${CMAKE_SOURCE_DIR}/res/ OUTPUT_VARIABLE RES_PATHS)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/rootbrawl-setup.exe
      COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=${SHIP}/rootbrawl.exe
              -DICON=${ROOTBRAWL_ICO} -DRESFILES=${DIST_OUT}/res-files.nsh
              -DLICENCE=${SHIP}/LICENSE.txt -DSIDEBAR=${DIST_SRC}/windows/sidebar.bmp
              -DOUTFILE=${CMAKE_BINARY_DIR}/rootbrawl-setup.exe ${DIST_SRC}/windows/rootbrawl.nsi
      DEPENDS ${SHIP}/rootbrawl.exe ${DIST_SRC}/windows/rootbrawl.nsi ${DIST_OUT}/res-files.nsh ${ROOTBRAWL_ICO}
              ${RES_PATHS} ${SHIP}/LICENSE.txt ${DIST_SRC}/windows/sidebar.bmp
      COMMENT "Making the installer rootbrawl-setup.exe" VERBATIM)
    add_custom_target(setup ALL DEPENDS ${CMAKE_BINARY_DIR}/rootbrawl-setup.exe)
  else()
    message(STATUS "makensis not found: no installer (tools/win/install installs nsis)")
  endif()
  return()
endif()

# ---- Linux: files made from the templates in dist/linux
execute_process(COMMAND date -u -R -d ${ROOTBRAWL_RELEASE_DATE}
                OUTPUT_VARIABLE ROOTBRAWL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${DIST_SRC}/linux/rootbrawl.metainfo.xml.in ${DIST_OUT}/${ROOTBRAWL_APP_ID}.metainfo.xml @ONLY)
configure_file(${DIST_SRC}/linux/rootbrawl.desktop ${DIST_OUT}/${ROOTBRAWL_APP_ID}.desktop COPYONLY)
configure_file(${DIST_SRC}/linux/rootbrawl.6.in ${DIST_OUT}/rootbrawl.6 @ONLY)
configure_file(${DIST_SRC}/linux/changelog.in ${DIST_OUT}/changelog @ONLY)
file(READ ${DIST_SRC}/linux/copyright copyright_head)
file(READ ${CMAKE_SOURCE_DIR}/res/font.LICENSE font_licence)
file(WRITE ${DIST_OUT}/copyright.new "${copyright_head}${font_licence}")
configure_file(${DIST_OUT}/copyright.new ${DIST_OUT}/copyright COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DIST_SRC}/linux/copyright
             ${CMAKE_SOURCE_DIR}/res/font.LICENSE)
# The links, made here and installed as links.
file(CREATE_LINK ../../../share/games/quokka26/res ${DIST_OUT}/res SYMBOLIC)
file(CREATE_LINK ../lib/games/rootbrawl/rootbrawl-linux ${DIST_OUT}/rootbrawl SYMBOLIC)

# Compressed as Debian wants them, without a time stamp so that every build
# gives the same bytes.
add_custom_command(OUTPUT ${DIST_OUT}/rootbrawl.6.gz ${DIST_OUT}/changelog.gz
  COMMAND gzip -9nkf ${DIST_OUT}/rootbrawl.6 ${DIST_OUT}/changelog
  DEPENDS ${DIST_OUT}/rootbrawl.6 ${DIST_OUT}/changelog VERBATIM)
add_custom_target(dist_linux ALL DEPENDS ${DIST_OUT}/rootbrawl.6.gz ${DIST_OUT}/changelog.gz)

# ---- install rules
# Directories made by the install (the data set's subdirectories among
# them) are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(GAME_LIBDIR lib/games/rootbrawl)
set(GAME_DATADIR share/games/quokka26)
set(DATA_PERMS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS rootbrawl-linux RUNTIME DESTINATION ${GAME_LIBDIR})
install(FILES ${DIST_OUT}/res DESTINATION ${GAME_LIBDIR})
install(FILES ${DIST_OUT}/rootbrawl DESTINATION games)
foreach(f ${RES_FILES})
  get_filename_component(dir ${f} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/res/${f} DESTINATION ${GAME_DATADIR}/res/${dir} PERMISSIONS ${DATA_PERMS})
endforeach()
install(FILES ${DIST_OUT}/${ROOTBRAWL_APP_ID}.desktop DESTINATION share/applications PERMISSIONS ${DATA_PERMS})
install(FILES ${DIST_OUT}/${ROOTBRAWL_APP_ID}.metainfo.xml DESTINATION share/metainfo PERMISSIONS ${DATA_PERMS})
install(DIRECTORY ${DIST_SRC}/icons/hicolor DESTINATION share/icons FILE_PERMISSIONS ${DATA_PERMS})
install(FILES ${DIST_OUT}/rootbrawl.6.gz DESTINATION share/man/man6 PERMISSIONS ${DATA_PERMS})
install(FILES ${DIST_OUT}/copyright ${DIST_OUT}/changelog.gz DESTINATION share/doc/rootbrawl
        PERMISSIONS ${DATA_PERMS})

# ---- the Debian package (make deb): build/rootbrawl_<version>_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rootbrawl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CONTACT "${ROOTBRAWL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "party game for up to four players on a local network")
set(CPACK_PACKAGE_DESCRIPTION "Each player is one of four dictators - Vorp, Zindle, Grottle and
Drubnik - each with a favourite root vegetable: carrot, potato, onion or
rutabaga. Run around Drubnik's back yard, pull vegetables out of the ground
and throw them at the others. A thrown vegetable hurts whoever it hits;
carrying your own favourite vegetable eats it and restores your health.
The last dictator standing wins.
.
One player hosts the game; the others pick it from the list of games found
on the local network, or type the host's address. Linux and Windows players
can play together.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ROOTBRAWL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL.so.1 itself when it makes the OpenGL window, which the
# computed dependencies cannot see: that one library is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
