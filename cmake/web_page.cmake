# Run after each link of the page (cmake -P): completes the folder the page is served from with
# its index, icons, manifest, service worker and licence, and a gzip and a brotli copy
# of each file that compresses, for servers that send those (scripts/web-serve.py, or a static
# host's precompressed files). The worker names its cache after a hash of the files it keeps,
# so each new build replaces the copy a browser holds.
# Variables: SOURCE_DIR (the source tree), PAGE_DIR (the folder, holding vastrey.html and the
# files Emscripten wrote next to it), GZIP, BASE64, ZOPFLI and BROTLI (the programs; ZOPFLI and
# BROTLI may be empty).

# The page's script knows the sizes of what it downloads, for its progress bar. Emscripten
# writes vastrey.html afresh at each link, with the names still in it.
foreach(kind js wasm data)
    file(SIZE ${PAGE_DIR}/vastrey.${kind} _size)
    string(TOUPPER ${kind} _kind)
    set(VASTREY_SIZE_${_kind} ${_size})
endforeach()
file(READ ${PAGE_DIR}/vastrey.html _html)
if(_html MATCHES "@VASTREY_SIZE_")
    # The WebAssembly comes inside the page, gzipped and in base64 parts that the page's script
    # decompresses and compiles as they arrive: a phone's network then carries the page and the
    # program in one go instead of waiting a round trip for the file after the page. Each part
    # is followed by the one small script that hands it over (its hash is the same for all).
    if(ZOPFLI)
        set(_squeeze ${ZOPFLI} --gzip -c)
    else()
        set(_squeeze ${GZIP} -9 -n -c)
    endif()
    execute_process(COMMAND ${_squeeze} ${PAGE_DIR}/vastrey.wasm
                    COMMAND ${BASE64} -w 0
                    OUTPUT_VARIABLE _wasm64 COMMAND_ERROR_IS_FATAL ANY)
    string(LENGTH "${_wasm64}" _left)
    set(VASTREY_WASM_PARTS "")
    set(_at 0)
    set(_part 16384) # characters, a multiple of 4: each part decodes on its own
    while(_left GREATER 0)
        if(_left LESS _part)
            set(_part ${_left})
        endif()
        string(SUBSTRING "${_wasm64}" ${_at} ${_part} _text)
        math(EXPR _at "${_at} + ${_part}")
        math(EXPR _left "${_left} - ${_part}")
        set(_last "")
        if(_left EQUAL 0)
            set(_last " data-last")
        endif()
        string(APPEND VASTREY_WASM_PARTS "<script type=\"application/octet-stream\" class=\"wasm-part\"${_last}>"
               "${_text}</script><script>vastreyPart()</script>\n")
    endwhile()
    string(CONFIGURE "${_html}" _html @ONLY)
    file(WRITE ${PAGE_DIR}/vastrey.html "${_html}")
endif()
file(COPY_FILE ${PAGE_DIR}/vastrey.html ${PAGE_DIR}/index.html ONLY_IF_DIFFERENT)
file(MAKE_DIRECTORY ${PAGE_DIR}/icon)
file(GLOB _page_icons ${SOURCE_DIR}/src/web/icon/*.png)
foreach(icon ${SOURCE_DIR}/data/icon/vastrey_16.png ${SOURCE_DIR}/data/icon/vastrey_32.png
        ${_page_icons})
    get_filename_component(name ${icon} NAME)
    file(COPY_FILE ${icon} ${PAGE_DIR}/icon/${name} ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${SOURCE_DIR}/src/web/manifest.webmanifest ${PAGE_DIR}/manifest.webmanifest
     ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE_DIR}/LICENSE ${PAGE_DIR}/LICENSE ONLY_IF_DIFFERENT)

# The page is kept once (the index is the same file); the files only a save needs are listed
# apart, for the worker to keep later.
set(_files vastrey.html vastrey.js vastrey.data manifest.webmanifest)
set(_later vastrey-mux.js vastrey-export.js vastrey-export.wasm)
# The page holds its WebAssembly; the file is for a browser that cannot decompress it there,
# kept only when such a browser fetches it.
set(_fetched vastrey.wasm)
# The tab's icon is kept with the page; the others (home screen, the manifest's) with the rest:
# the browser fetches those itself when the page is added to a home screen.
file(GLOB _icons RELATIVE ${PAGE_DIR} ${PAGE_DIR}/icon/*.png)
list(SORT _icons)
list(REMOVE_ITEM _icons icon/vastrey_32.png)
list(APPEND _files icon/vastrey_32.png)
list(APPEND _later ${_icons})
# Appends each file's hash to _hashes and sets out to the names as the worker's script lists
# them: 'a', 'b'.
function(_vastrey_page_list out)
    set(names "")
    foreach(f ${ARGN})
        file(SHA256 ${PAGE_DIR}/${f} hash)
        string(APPEND _hashes "${f} ${hash}\n")
        list(APPEND names "'${f}'")
    endforeach()
    list(JOIN names ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
    set(_hashes "${_hashes}" PARENT_SCOPE)
endfunction()
set(_hashes "")
_vastrey_page_list(VASTREY_PAGE_FILES ${_files})
_vastrey_page_list(VASTREY_PAGE_LATER ${_later})
_vastrey_page_list(VASTREY_PAGE_FETCHED ${_fetched})
string(SHA256 _build "${_hashes}")
string(SUBSTRING ${_build} 0 16 VASTREY_PAGE_BUILD)
configure_file(${SOURCE_DIR}/src/web/sw.js.in ${PAGE_DIR}/sw.js @ONLY)

# Compressed copies, made again only when their file changed. -n: no name or time inside, so
# that the same build gives the same bytes.
foreach(f index.html vastrey.html vastrey.js vastrey.wasm vastrey.data vastrey-export.js
        vastrey-export.wasm vastrey-mux.js sw.js manifest.webmanifest LICENSE)
    set(_file ${PAGE_DIR}/${f})
    if(NOT EXISTS ${_file}.gz OR ${_file} IS_NEWER_THAN ${_file}.gz)
        execute_process(COMMAND ${GZIP} -9 -n -k -f ${_file} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(BROTLI AND (NOT EXISTS ${_file}.br OR ${_file} IS_NEWER_THAN ${_file}.br))
        execute_process(COMMAND ${BROTLI} -q 11 -k -f ${_file} COMMAND_ERROR_IS_FATAL ANY)
    elseif(NOT BROTLI)
        file(REMOVE ${_file}.br)
    endif()
endforeach()
