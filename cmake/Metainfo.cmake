# Writes the AppStream metainfo from its template. Included by
# data/CMakeLists.txt, or run alone with the same variables:
#   cmake -DTWINSIFT_METAINFO_IN=... -DTWINSIFT_METAINFO_OUT=... -DPROJECT_VERSION=...
#         -DTWINSIFT_RELEASE_DATE=YYYY-MM-DD [-DTWINSIFT_HOME_URL=...] [-DTWINSIFT_SCREENSHOTS_URL=...]
#         -P cmake/Metainfo.cmake
# AppStream takes screenshots from web addresses only, so they are listed
# only when TWINSIFT_SCREENSHOTS_URL says where the render command's PNG
# files are published; the addresses of the build settings become <url>s.

function(twinsift_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(TWINSIFT_METAINFO_URLS "")
foreach(pair homepage=TWINSIFT_HOME_URL help=TWINSIFT_GUIDE_URL contact=TWINSIFT_SUPPORT_URL)
  string(REGEX REPLACE "=.*" "" type "${pair}")
  string(REGEX REPLACE ".*=" "" variable "${pair}")
  if(NOT "${${variable}}" STREQUAL "")
    twinsift_xml_text(url "${${variable}}")
    string(APPEND TWINSIFT_METAINFO_URLS "  <url type=\"${type}\">${url}</url>\n")
  endif()
endforeach()

# The pages of twinsift-render-screens shown (file|caption), the first one the
# default.
set(screens
  "3-duplicates-results.png|Duplicate files grouped by contents, filed into categories"
  "7-large-files-list.png|The Large File Finder: every file and folder with its size, largest first"
  "1-duplicates-start.png|Choose or drop a folder to search for duplicates")
set(TWINSIFT_METAINFO_SCREENSHOTS "")
if(NOT "${TWINSIFT_SCREENSHOTS_URL}" STREQUAL "")
  set(base "${TWINSIFT_SCREENSHOTS_URL}")
  if(NOT base MATCHES "/$")
    string(APPEND base "/")
  endif()
  set(kind " type=\"default\"")
  string(APPEND TWINSIFT_METAINFO_SCREENSHOTS "  <screenshots>\n")
  foreach(screen ${screens})
    string(REGEX REPLACE "\\|.*" "" file "${screen}")
    string(REGEX REPLACE "^[^|]*\\|" "" caption "${screen}")
    twinsift_xml_text(url "${base}${file}")
    string(APPEND TWINSIFT_METAINFO_SCREENSHOTS
      "    <screenshot${kind}>\n      <caption>${caption}</caption>\n      <image>${url}</image>\n    </screenshot>\n")
    set(kind "")
  endforeach()
  string(APPEND TWINSIFT_METAINFO_SCREENSHOTS "  </screenshots>\n")
endif()

configure_file(${TWINSIFT_METAINFO_IN} ${TWINSIFT_METAINFO_OUT} @ONLY)
