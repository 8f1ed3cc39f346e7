/*
 * One table per library, built from its shared-object name and display name; each load function
 * forwards to its table, and each accessor dereferences it, so only after a successful load.
 */
#include "sat/lazy_apis.h"

namespace {

LazyTable<ProjApi> proj_lib(SAT_PROJ_SONAME, "PROJ");
LazyTable<NetcdfApi> netcdf_lib(SAT_NETCDF_SONAME, "netCDF");
LazyTable<TiffApi> tiff_lib(SAT_TIFF_SONAME, "libtiff");

}  // namespace

bool PROJ_load(std::string* why) { return proj_lib.load(why); }
bool NETCDF_load(std::string* why) { return netcdf_lib.load(why); }
bool TIFF_load(std::string* why) { return tiff_lib.load(why); }
const ProjApi& libproj() { return *proj_lib; }
const NetcdfApi& netcdf() { return *netcdf_lib; }
const TiffApi& libtiff() { return *tiff_lib; }
