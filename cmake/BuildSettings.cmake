# The maker's addresses. They are placeholders of this project; a packager
# sets real ones with -D at configure time.
set(TWINSIFT_HOME_URL "https://www.twinsift.example/" CACHE STRING "Home page, also probed for network access")
set(TWINSIFT_SUPPORT_URL "https://www.twinsift.example/support/" CACHE STRING "Support page")
set(TWINSIFT_GUIDE_URL "https://www.twinsift.example/guide/" CACHE STRING "User guide")
set(TWINSIFT_SUPPORT_MAIL "support@twinsift.example" CACHE STRING "Support mail address")
set(TWINSIFT_UPDATE_URL "https://update.twinsift.example/twinsift/version.plist" CACHE STRING "Update descriptor")
set(TWINSIFT_DOWNLOAD_URL "https://www.twinsift.example/download/" CACHE STRING "Download page")
set(TWINSIFT_HELPER_DIR "${CMAKE_INSTALL_PREFIX}/libexec/twinsift" CACHE PATH "Where the privileged helper is installed")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
