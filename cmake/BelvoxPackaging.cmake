# The Debian package: `cpack -G DEB` from a build configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/package does both). Runtime dependencies
# are computed from the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belvox)
set(CPACK_PACKAGE_VENDOR "Belvox")
set(CPACK_PACKAGE_CONTACT "Belvox developers <developers@belvox.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find ringtones and save them as MP3 or iPhone ringtones")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Icons are drawn as SVG; the plugins render them and the cell buttons' glyphs.
# Previews play through Qt Multimedia's GStreamer back end: playbin and appsrc
# (base), MP3, MP4 and the audio sinks (good), AAC (libav).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.belvox.net")
# CPack puts the summary on the Description line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Belvox searches a public ringtone site by artist or title, lists the tracks\n sorted, and downloads several at once, each with its own progress bar.\n belvox-cli does the same from a terminal.")
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
