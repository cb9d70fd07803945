# Every outside library the program links, found once. Targets below link the
# imported names (Qt6::Core, PkgConfig::ALSA, ...), never raw flags.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus Concurrent Svg Test WebEngineWidgets)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)

pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
# FLAC deeper than 24 bits, which FFmpeg does not decode
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(FFTW REQUIRED IMPORTED_TARGET fftw3 fftw3f)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The X server's visibility reports (the toolkit's own connection, which Qt links anyway).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_library(NATPMP_LIBRARY natpmp REQUIRED)

# stb_vorbis comes compiled in Debian's libstb (header <stb_vorbis.h>).
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

if(QUAVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUAVEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
