# Run by CPack on the staged package tree, before the package is made: compresses the manual
# pages the way Debian ships them.
file(GLOB_RECURSE _pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man?/*.[1-9])
foreach(page ${_pages})
    execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${page}")
    endif()
endforeach()
