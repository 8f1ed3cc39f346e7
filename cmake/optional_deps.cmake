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

# GDAL, PROJ and netCDF are opened only when a file needs them
# (base/lazy_lib.h): the programs see their headers and are given the
# run-time name (soname) of each library, read here from the library the
# build finds, instead of linking them.
find_package(PkgConfig REQUIRED)
function(sat_lazy_library target module define)
  pkg_check_modules(${module} REQUIRED IMPORTED_TARGET ${ARGN})
  target_include_directories(${target} PUBLIC ${${module}_INCLUDE_DIRS})
  find_library(${module}_SHARED NAMES ${${module}_LIBRARIES} HINTS ${${module}_LIBRARY_DIRS} NO_CACHE)
  execute_process(COMMAND objdump -p ${${module}_SHARED} OUTPUT_VARIABLE _dump ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" _match "${_dump}")
  set(_soname ${CMAKE_MATCH_1})
  if(NOT _soname)
    get_filename_component(_real ${${module}_SHARED} REALPATH)
    get_filename_component(_soname ${_real} NAME)
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${_soname}")
  message(STATUS "${module} loaded on first use: ${_soname}")
endfunction()

# ABI files of the GOES-R series are netCDF-4 (HDF5) files, read through the
# netCDF library (Debian libnetcdf-dev).
sat_lazy_library(zor_sat NETCDF SAT_NETCDF_SONAME netcdf)

# TIFF and GeoTIFF files are read and written through GDAL (Debian
# libgdal-dev; the make and model tags through libtiff, libtiff-dev); pixels
# in coordinate systems other than the map module's own are located through
# PROJ (libproj-dev).
sat_lazy_library(zor_base GDAL SAT_GDAL_SONAME gdal)
sat_lazy_library(zor_sat PROJ SAT_PROJ_SONAME proj)
sat_lazy_library(zor_sat TIFF SAT_TIFF_SONAME libtiff-4)
target_link_libraries(zor_base PUBLIC ${CMAKE_DL_LIBS})

# Tests, tools and benchmarks call these libraries themselves (to write
# fixtures and to compute expected values), linked as usual.
add_library(zor_peers INTERFACE)
target_link_libraries(zor_peers INTERFACE PkgConfig::GDAL PkgConfig::PROJ PkgConfig::NETCDF)
