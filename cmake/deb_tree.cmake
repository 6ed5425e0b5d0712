# Run by CPack on the staged package tree, before the .deb is made: turns the tree that
# cmake --install lays out for any prefix into Debian's layout for a game. A plain
# cmake --install keeps bin/, the page as written and the LICENSE file.
set(_usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(_doc ${_usr}/share/doc/vastrey)
set(_readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(NOT EXISTS ${_usr}/bin/vastrey)
    message(FATAL_ERROR "no ${_usr}/bin/vastrey in the staged tree")
endif()

# Section games: the program lives in /usr/games, and the menu entry starts it from there.
file(MAKE_DIRECTORY ${_usr}/games)
file(RENAME ${_usr}/bin/vastrey ${_usr}/games/vastrey)
file(GLOB _left ${_usr}/bin/*)
if(NOT _left)
    file(REMOVE_RECURSE ${_usr}/bin)
endif()
# What dh_strip takes away besides the symbols: the compiler's version notes.
execute_process(COMMAND ${CPACK_VASTREY_STRIP} --remove-section=.comment --remove-section=.note
                        --strip-unneeded ${_usr}/games/vastrey RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip failed on ${_usr}/games/vastrey")
endif()
file(GLOB _entries ${_usr}/share/applications/*.desktop)
foreach(entry ${_entries})
    file(READ ${entry} _text)
    string(REGEX REPLACE "\nExec=vastrey" "\nExec=/usr/games/vastrey" _text "${_text}")
    file(WRITE ${entry} "${_text}")
endforeach()

# The licence travels in the machine-readable copyright file instead.
file(REMOVE ${_doc}/LICENSE)
file(COPY_FILE ${CPACK_VASTREY_COPYRIGHT} ${_doc}/copyright)

# Compressed the way Debian ships them (gzip -9n keeps the package reproducible).
execute_process(COMMAND gzip -9nc ${CPACK_VASTREY_CHANGELOG} OUTPUT_FILE ${_doc}/changelog.gz
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${CPACK_VASTREY_CHANGELOG}")
endif()
file(GLOB_RECURSE _pages ${_usr}/share/man/man?/*.[1-9])
foreach(page ${_pages})
    execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${page}")
    endif()
endforeach()
file(GLOB_RECURSE _made ${_doc}/* ${_usr}/share/man/*.gz)
file(CHMOD ${_made} PERMISSIONS ${_readable})
