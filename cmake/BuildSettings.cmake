# The maker's addresses. Empty unless a packager sets them with -D at
# configure time; what needs an address that is not set is hidden or disabled
# (Help then opens the installed guide).
set(TWINSIFT_HOME_URL "" CACHE STRING "Home page, also probed for network access")
set(TWINSIFT_SUPPORT_URL "" CACHE STRING "Support page (Help); empty: the installed guide")
set(TWINSIFT_GUIDE_URL "" CACHE STRING "User guide")
set(TWINSIFT_SUPPORT_MAIL "" CACHE STRING "Support mail address")
set(TWINSIFT_UPDATE_URL "" CACHE STRING "Update descriptor")
set(TWINSIFT_DOWNLOAD_URL "" CACHE STRING "Download page")
# The build number the update check compares with the descriptor's "VersionCheck".
set(TWINSIFT_BUILD_NUMBER "1" CACHE STRING "Build number of this release (a 32-bit integer)")
# Where the PNG files of twinsift-render-screens are published (a web
# address ending in the folder); the AppStream metainfo lists screenshots
# only when it is set, since software centres fetch them from the web.
set(TWINSIFT_SCREENSHOTS_URL "" CACHE STRING "Web folder of the published screenshots")
set(TWINSIFT_HELPER_DIR "${CMAKE_INSTALL_PREFIX}/libexec/twinsift" CACHE PATH "Where the privileged helper is installed")
include(GNUInstallDirs)
# The private modules: twinsift-cli opens the map painter (twinsift-treemap.so)
# from there, or from its own folder in a build tree.
set(TWINSIFT_MODULE_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/twinsift")
# The user guide: installed under the documentation folder, and copied into
# the build tree so that a build run from there finds it too.
include(GNUInstallDirs)
set(TWINSIFT_MANUAL_PATH "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/twinsift/manual.html")
configure_file(${CMAKE_SOURCE_DIR}/data/doc/manual.html ${CMAKE_BINARY_DIR}/share/doc/twinsift/manual.html COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/data/doc/manual.html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/twinsift)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
