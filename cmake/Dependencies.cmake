# Every third-party library comes from the system's packages and is found through pkg-config or its own
# CMake package. Only engine/ links the C libraries; glm and fmt are visible everywhere.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# WebSocket, with GLib under it.
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
# World archives. Its own CMake file is broken on Debian 12.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
# Inflates the common PNG textures at once, faster than the picture decoder's own streaming.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(MYSOFA REQUIRED IMPORTED_TARGET libmysofa)
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)

# Bullet's collision library alone: casts and overlaps, never its dynamics.
pkg_check_modules(BULLET REQUIRED bullet)
add_library(quamel_bullet_collision INTERFACE)
target_include_directories(quamel_bullet_collision SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_directories(quamel_bullet_collision INTERFACE ${BULLET_LIBRARY_DIRS})
target_link_libraries(quamel_bullet_collision INTERFACE BulletCollision LinearMath)

pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The headset.
pkg_check_modules(OPENXR REQUIRED IMPORTED_TARGET openxr)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# WebRTC: the media engine and its peer connection element.
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-sdp-1.0
    gstreamer-webrtc-1.0)

if(QUAMEL_TESTS)
    # The test servers speak TLS themselves.
    pkg_check_modules(LIBSSL REQUIRED IMPORTED_TARGET libssl)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
endif()
