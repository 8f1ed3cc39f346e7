// The functions of PROJ, netCDF and libtiff that the readers use, reached
// through libproj(), netcdf() and libtiff() once the library is loaded (see
// base/lazy_lib.h).
#pragma once

#include <netcdf.h>
#include <proj.h>
#include <tiffio.h>

#include <string>

#include "base/lazy_lib.h"

#define SAT_PROJ_FUNCTIONS(X) \
   X(proj_as_proj_string) X(proj_context_create) X(proj_context_destroy) X(proj_context_errno) \
   X(proj_context_errno_string) X(proj_coord) X(proj_create) X(proj_create_crs_to_crs_from_pj) \
   X(proj_crs_get_geodetic_crs) X(proj_destroy) X(proj_log_level) X(proj_normalize_for_visualization) \
   X(proj_trans) X(proj_trans_generic)
SAT_LAZY_TABLE(ProjApi, SAT_PROJ_FUNCTIONS)

#define SAT_NETCDF_FUNCTIONS(X) \
   X(nc_close) X(nc_free_string) X(nc_get_att_double) X(nc_get_att_string) X(nc_get_att_text) \
   X(nc_get_var1_int) X(nc_get_var_double) X(nc_get_vara) X(nc_get_vara_int) X(nc_inq_att) X(nc_inq_dimlen) \
   X(nc_inq_var_chunking) X(nc_inq_vardimid) X(nc_inq_varid) X(nc_inq_varndims) X(nc_inq_vartype) X(nc_open) \
   X(nc_strerror)
SAT_LAZY_TABLE(NetcdfApi, SAT_NETCDF_FUNCTIONS)

#define SAT_TIFF_FUNCTIONS(X) X(TIFFClose) X(TIFFGetField) X(TIFFOpen)
SAT_LAZY_TABLE(TiffApi, SAT_TIFF_FUNCTIONS)

// Load the library once; false, with the reason in `why` when given, when it
// cannot be loaded.
bool PROJ_load(std::string* why = nullptr);
bool NETCDF_load(std::string* why = nullptr);
bool TIFF_load(std::string* why = nullptr);
// The functions; only after the load returned true.
const ProjApi& libproj();
const NetcdfApi& netcdf();
const TiffApi& libtiff();
