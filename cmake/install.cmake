# Install rules and the Debian package. Only the program and what it reads or a desktop shows
# are installed: no tests, tools or benchmarks.
include(GNUInstallDirs)

install(TARGETS vastrey RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds this directory next to its own bin/, so an installed tree can be moved.
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vastrey/data)
# The desktop entry and the AppStream metadata carry the same id, as software centres expect.
install(FILES dist/org.vastrey.vastrey.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/org.vastrey.vastrey.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The page's footer carries the project version.
configure_file(docs/vastrey.6.in ${CMAKE_BINARY_DIR}/vastrey.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vastrey.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The generator writes the icon at every size the desktop might ask for; each one goes to the
# hicolor theme under the program's name.
file(GLOB _vastrey_icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/icon/vastrey_*.png)
foreach(icon ${_vastrey_icons})
    string(REGEX MATCH "vastrey_([0-9]+)\\.png$" _ ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${CMAKE_MATCH_1}x${CMAKE_MATCH_1}/apps
            RENAME vastrey.png)
endforeach()

# Debian's machine-readable copyright file, with the licence text of LICENSE itself.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE _license)
string(REGEX MATCH "^Copyright \\(c\\) ([^\n]*)\n\n" _ "${_license}")
set(VASTREY_COPYRIGHT "${CMAKE_MATCH_1}")
string(LENGTH "${CMAKE_MATCH_0}" _head)
string(SUBSTRING "${_license}" ${_head} -1 _license)
# The zlib text ends at the rule; the note on the binary below it goes into its own paragraph.
string(FIND "${_license}" "\n-----" _rule)
if(_rule GREATER 0)
    string(SUBSTRING "${_license}" 0 ${_rule} _license)
endif()
string(STRIP "${_license}" _license)
string(REPLACE "\n" "\n " _license " ${_license}")
string(REPLACE "\n \n" "\n .\n" VASTREY_LICENSE_TEXT "${_license}")
configure_file(dist/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

# cpack -G DEB in the build directory makes the .deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vastrey)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vastrey developers <developers@vastrey.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "low-poly island under the moon, recorded as GIF or video")
# CPack indents each line for the control file; Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop toy: one window shows a low-poly island in a dark sea under
a sky and a moon, seen by a camera that slowly circles it. Reshape the island
from the on-screen menu, blend to a new random island, or record one full turn
of the camera as an animated GIF or WebP, an MP4 or WebM video, a sprite sheet
or a still PNG; the island itself goes out as a 3D model (glTF, OBJ) or a solid
to print (STL, 3MF). From the command line it does the same, without a visible
window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps works out the library packages from the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian's layout (/usr/games, copyright, changelog.gz, compressed pages) is made on the staged
# tree, so that a plain cmake --install to a prefix keeps bin/ and the files as written.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_tree.cmake)
set(CPACK_VASTREY_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
set(CPACK_VASTREY_CHANGELOG ${CMAKE_SOURCE_DIR}/dist/changelog)
set(CPACK_VASTREY_STRIP ${CMAKE_STRIP})
include(CPack)
