# Libraries beyond the core set, attached to the subsystem libraries that use
# them. Included by the top-level CMakeLists after the libraries exist.

# The LRIT reader decodes JPEG data with 12-bit samples through the libjpeg
# build that GDCM ships (Debian libgdcm-dev).
find_path(GDCM_JPEG12_INCLUDE_DIR gdcmjpeg/12/jpeglib.h
  PATHS /usr/include/gdcm-3.0 PATH_SUFFIXES gdcm-3.0)
find_library(GDCM_JPEG12_LIBRARY gdcmjpeg12)
if(NOT GDCM_JPEG12_INCLUDE_DIR OR NOT GDCM_JPEG12_LIBRARY)
  message(FATAL_ERROR "12-bit libjpeg of GDCM not found: install libgdcm-dev (scripts/install-deps)")
endif()
target_include_directories(zor_sat PUBLIC ${GDCM_JPEG12_INCLUDE_DIR})
target_link_libraries(zor_sat PUBLIC ${GDCM_JPEG12_LIBRARY})
