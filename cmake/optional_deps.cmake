# Libraries beyond the core set, attached to the subsystem libraries that use
# them. Included by the top-level CMakeLists after the libraries exist.

# The LRIT reader decodes JPEG data with 12-bit (and 8-bit) samples through
# the libjpeg builds that GDCM ships (Debian libgdcm-dev); their symbols are
# prefixed per build, so both link into one program.
find_path(GDCM_JPEG12_INCLUDE_DIR gdcmjpeg/12/jpeglib.h
  PATHS /usr/include/gdcm-3.0 PATH_SUFFIXES gdcm-3.0)
find_library(GDCM_JPEG12_LIBRARY gdcmjpeg12)
find_library(GDCM_JPEG8_LIBRARY gdcmjpeg8)
if(NOT GDCM_JPEG12_INCLUDE_DIR OR NOT GDCM_JPEG12_LIBRARY OR NOT GDCM_JPEG8_LIBRARY)
  message(FATAL_ERROR "libjpeg builds of GDCM not found: install libgdcm-dev (scripts/install-deps)")
endif()
target_include_directories(zor_sat PUBLIC ${GDCM_JPEG12_INCLUDE_DIR})
target_link_libraries(zor_sat PUBLIC ${GDCM_JPEG12_LIBRARY} ${GDCM_JPEG8_LIBRARY})

# ABI files of the GOES-R series are netCDF-4 (HDF5) files, read through the
# netCDF library (Debian libnetcdf-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETCDF REQUIRED IMPORTED_TARGET netcdf)
target_link_libraries(zor_sat PUBLIC PkgConfig::NETCDF)

# TIFF and GeoTIFF files are read and written through GDAL (Debian
# libgdal-dev; the make and model tags through libtiff, libtiff-dev);
# pixels in coordinate systems other than the map module's own are located
# through PROJ (libproj-dev).
pkg_check_modules(GDAL REQUIRED IMPORTED_TARGET gdal)
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
target_link_libraries(zor_sat PUBLIC PkgConfig::GDAL PkgConfig::PROJ PkgConfig::TIFF)
target_link_libraries(zor_base PUBLIC PkgConfig::GDAL)
