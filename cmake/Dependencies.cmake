# Third-party libraries, all from Debian's packages (scripts/setup.sh installs them).

# Debian's libopencv-core-dev and libopencv-imgproc-dev ship neither a CMake config
# nor a pkg-config file, so they are found by hand.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(pelorin_opencv INTERFACE)
target_include_directories(pelorin_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(pelorin_opencv INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})

# Debian's libisal-dev ships only a pkg-config file: found by hand as well.
find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h REQUIRED)
find_library(ISAL_LIBRARY isal REQUIRED)
add_library(pelorin_isal INTERFACE)
target_include_directories(pelorin_isal SYSTEM INTERFACE ${ISAL_INCLUDE_DIR})
target_link_libraries(pelorin_isal INTERFACE ${ISAL_LIBRARY})

find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

find_path(TCL_TK_INCLUDE_DIR tk.h PATH_SUFFIXES tcl8.6 REQUIRED)
find_library(TCL_LIB NAMES tcl8.6 REQUIRED)
find_library(TK_LIB NAMES tk8.6 REQUIRED)
add_library(pelorin_tcltk INTERFACE)
target_include_directories(pelorin_tcltk SYSTEM INTERFACE ${TCL_TK_INCLUDE_DIR})
target_link_libraries(pelorin_tcltk INTERFACE ${TK_LIB} ${TCL_LIB})

if(PELORIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
