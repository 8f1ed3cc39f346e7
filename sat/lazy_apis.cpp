#include "sat/lazy_apis.h"

namespace {

LazyTable<ProjApi> proj_lib(SAT_PROJ_SONAME, "PROJ");
LazyTable<NetcdfApi> netcdf_lib(SAT_NETCDF_SONAME, "netCDF");

}  // namespace

bool PROJ_load(std::string* why) { return proj_lib.load(why); }
bool NETCDF_load(std::string* why) { return netcdf_lib.load(why); }
const ProjApi& libproj() { return *proj_lib; }
const NetcdfApi& netcdf() { return *netcdf_lib; }
