# The WebAssembly build (emcmake): the program only, as a page that runs in the browser.
# zlib, libpng, giflib and libwebp (the WebP worker's), and the npm packages the page bundles
# (src/web/package.json), come from scripts/web-deps.sh; GLFW, OpenGL ES (WebGL 2) and OpenAL
# from Emscripten itself. No save dialog: the page hands the file to the browser instead.
set(WEB_DEPS_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Where scripts/web-deps.sh installed zlib, libpng, giflib and libwebp")
set(WEB_NODE_MODULES "${CMAKE_SOURCE_DIR}/build/web-deps/node/node_modules" CACHE PATH
    "Where scripts/web-deps.sh installed the page's npm packages")
set(_web_libs ${WEB_DEPS_PREFIX}/lib/libpng16.a ${WEB_DEPS_PREFIX}/lib/libz.a
    ${WEB_DEPS_PREFIX}/lib/libgif.a)
set(_webp_libs ${WEB_DEPS_PREFIX}/lib/libwebpmux.a ${WEB_DEPS_PREFIX}/lib/libwebp.a)
foreach(lib ${_web_libs} ${_webp_libs})
    if(NOT EXISTS ${lib})
        message(FATAL_ERROR "${lib} is missing: run scripts/web-deps.sh first")
    endif()
endforeach()

# No extension is enabled unasked: the program uses none, and enabling them all costs the
# start a round trip to the GPU each. Only the page runs it: no code for node or workers.
set(_web_flags -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0 -sENVIRONMENT=web)
# Built for size: the download is most of a phone's wait for the first frame, and the program
# draws its 60 frames a second with time to spare either way.
# Whole-program optimization lets the linker drop and merge across the modules as well.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_compile_options(-Oz -flto)
    add_link_options(-Oz -flto)
endif()

# The browser's platform: the GLFW one with platform_web.cpp in place of the desktop's files,
# the browser's own reading of the page's pictures, and no PNG writer (the worker's is below).
add_library(tarngl STATIC ${TARNGL_SOURCES}
    src/tarngl/sys/platform_web.cpp
    src/tarngl/sys/png_load_web.cpp
    src/tarngl/sys/png_save_web.cpp)
target_include_directories(tarngl PUBLIC src)
# The browser decodes the program's pictures (sys/png_web.js).
target_link_options(tarngl INTERFACE --use-preload-plugins
                    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/tarngl/sys/png_web.js")
set_property(TARGET tarngl APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/src/tarngl/sys/png_web.js)
target_include_directories(tarngl SYSTEM PUBLIC ${WEB_DEPS_PREFIX}/include)

# The page has no source tree or install directory to search: its data is preloaded at /data.
include(GNUInstallDirs)
set(VASTREY_SOURCE_DATA_DIR "")
configure_file(src/config.h.in generated/holm_config.h @ONLY)

# The page's own files; its WebP, sheet, still and .glb are the worker's (below), and it makes
# video through WebCodecs.
add_executable(vastrey src/main.cpp ${HOLM_SOURCES}
    src/web/export_model_web.cpp
    src/web/export_web.cpp
    src/web/history_store_web.cpp
    src/web/save_dialog_web.cpp
    src/web/share_web.cpp)
target_include_directories(vastrey PRIVATE ${CMAKE_BINARY_DIR}/generated)
# nlohmann-json (the sheet's atlas) is header-only: Debian's headers, alone, without the rest of
# /usr/include.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/web-include/nlohmann SYMBOLIC)
# tinygltf (the worker's .glb) is header-only too.
file(CREATE_LINK /usr/include/tiny_gltf.h ${CMAKE_BINARY_DIR}/web-include/tiny_gltf.h SYMBOLIC)
target_include_directories(vastrey SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/web-include)
target_link_libraries(vastrey PRIVATE tarngl ${_web_libs})
# The page gets a folder of its own, so that serving it shows nothing else of the build.
set(VASTREY_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
set_target_properties(vastrey PROPERTIES SUFFIX ".html" RUNTIME_OUTPUT_DIRECTORY ${VASTREY_PAGE_DIR})
# emmalloc: a smaller allocator than the default, and the page allocates little per frame.
# The page plays no sounds: its OpenAL device is a silent stand-in (src/web/silent_openal.js).
target_link_options(vastrey PRIVATE ${_web_flags} -sALLOW_MEMORY_GROWTH=1 -sMALLOC=emmalloc
    "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/web/silent_openal.js"
    -sMINIFY_HTML=0 "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data@data"
    # The page has its own icons, and the browser's window none to set.
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/data/icon"
    "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/src/web/shell.html"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/web/save.js" -sEXPORTED_RUNTIME_METHODS=ccall)
file(GLOB_RECURSE _web_data CONFIGURE_DEPENDS data/*)
file(GLOB _web_page_files CONFIGURE_DEPENDS src/web/icon/*.png src/web/sw.js.in
     src/web/manifest.webmanifest LICENSE)
set_property(TARGET vastrey APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/shell.html
             ${CMAKE_SOURCE_DIR}/src/web/silent_openal.js
             ${CMAKE_SOURCE_DIR}/src/web/save.js ${_web_data} ${_web_page_files})
# The MP4 and WebM muxer, bundled from npm into one script that the page loads for its first
# video (a plain script: no eval, no module loader).
if(NOT EXISTS ${WEB_NODE_MODULES}/.bin/esbuild OR NOT EXISTS ${WEB_NODE_MODULES}/.bin/terser)
    message(FATAL_ERROR "${WEB_NODE_MODULES} is missing: run scripts/web-deps.sh first")
endif()
add_custom_command(OUTPUT ${VASTREY_PAGE_DIR}/vastrey-mux.js
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${WEB_NODE_MODULES} ${WEB_NODE_MODULES}/.bin/esbuild
            ${CMAKE_SOURCE_DIR}/src/web/mux.mjs --bundle --minify --format=iife
            --global-name=VastreyMux --target=es2020 --legal-comments=eof --log-level=warning
            --outfile=${VASTREY_PAGE_DIR}/vastrey-mux.js
    DEPENDS ${CMAKE_SOURCE_DIR}/src/web/mux.mjs ${CMAKE_SOURCE_DIR}/src/web/package-lock.json
    COMMENT "Bundling the page's video muxer")
add_custom_target(vastrey_mux DEPENDS ${VASTREY_PAGE_DIR}/vastrey-mux.js)
add_dependencies(vastrey vastrey_mux)
# The encoders the page's start does without (WebP, sheet, still, .glb), a program of their own
# for a worker (src/web/export_worker.cpp): libwebp, libpng's writer, tinygltf and the JSON writer would
# otherwise be a large part of the download before the first frame.
add_executable(vastrey_export src/web/export_worker.cpp src/export_webp.cpp src/export_sheet.cpp
               src/export_pool.cpp src/export_png.cpp src/export_format.cpp
               src/export_model_gltf.cpp src/export_model_parts.cpp src/formats.cpp src/tarngl/file.cpp
               src/tarngl/log.cpp src/tarngl/sys/png.cpp)
target_include_directories(vastrey_export PRIVATE src ${CMAKE_BINARY_DIR}/generated)
# zlib was built with HAVE_UNISTD_H (scripts/web-deps.sh), which its installed zconf.h reads:
# without it z_off_t here would be 32 bits against the library's 64 (adler32_combine).
target_compile_definitions(vastrey_export PRIVATE HAVE_UNISTD_H)
target_include_directories(vastrey_export SYSTEM PRIVATE ${WEB_DEPS_PREFIX}/include
                           ${CMAKE_BINARY_DIR}/web-include)
target_link_libraries(vastrey_export PRIVATE ${_webp_libs} ${WEB_DEPS_PREFIX}/lib/libpng16.a
                      ${WEB_DEPS_PREFIX}/lib/libz.a)
set_target_properties(vastrey_export PROPERTIES OUTPUT_NAME vastrey-export SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${VASTREY_PAGE_DIR})
target_link_options(vastrey_export PRIVATE -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=FS
    "SHELL:--post-js ${CMAKE_SOURCE_DIR}/src/web/export_worker.js")
set_property(TARGET vastrey_export APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/src/web/export_worker.js)
add_dependencies(vastrey vastrey_export)
# The same page as the folder's index (so that the server's root URL opens it), its icons,
# manifest and service worker, the licence next to it, and compressed copies.
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(BASE64_PROGRAM base64 REQUIRED)
# A smaller gzip of the WebAssembly inside the page; gzip -9 where it is missing.
find_program(ZOPFLI_PROGRAM zopfli)
if(NOT ZOPFLI_PROGRAM)
    message(STATUS "zopfli not found: the page's WebAssembly is gzip -9'd")
    set(ZOPFLI_PROGRAM "")
endif()
find_program(BROTLI_PROGRAM brotli)
if(NOT BROTLI_PROGRAM)
    message(STATUS "brotli not found: the page gets gzip copies only")
    set(BROTLI_PROGRAM "")
endif()
# Emscripten leaves its script's names whole; shortened, the first visit waits a little less.
# Module is the page's own handle on the program, FS the tests'.
add_custom_command(TARGET vastrey POST_BUILD
    COMMAND ${WEB_NODE_MODULES}/.bin/terser ${VASTREY_PAGE_DIR}/vastrey.js --compress --toplevel
            --mangle reserved=[Module,FS] --ecma 2020 -o ${VASTREY_PAGE_DIR}/vastrey.js
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPAGE_DIR=${VASTREY_PAGE_DIR}
            -DGZIP=${GZIP_PROGRAM} -DBASE64=${BASE64_PROGRAM}
            -DZOPFLI=${ZOPFLI_PROGRAM} -DBROTLI=${BROTLI_PROGRAM}
            -P ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake)
