/*
 * Loads GDAL through a lazy table and configures it once per process. While a GdalErrors object is
 * alive, GDAL's messages are routed into it instead of being printed.
 */
#include "base/gdal_session.h"

#include <mutex>

#include "base/mess.h"

namespace {

LazyTable<GdalApi> gdal_lib(SAT_GDAL_SONAME, "GDAL");

}  // namespace

const GdalApi& gdal() { return *gdal_lib; }

bool GDAL_start(std::string* why) {
  if (!gdal_lib.load(why)) return false;
  static std::once_flag once;
  // call_once keeps configuration and driver registration from repeating across threads or later
  // successful calls.
  std::call_once(once, [] {
    gdal().CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    gdal().CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    gdal().GDALAllRegister();
  });
  return true;
}

namespace {

// GDAL calls this for each message. The user data is the GdalErrors that pushed the handler, and
// CE_Failure and above count as errors.
void CPL_STDCALL keep_error(CPLErr cls, CPLErrorNum, const char* msg) {
  auto* self = static_cast<GdalErrors*>(gdal().CPLGetErrorHandlerUserData());
  if (self) self->keep(cls >= CE_Failure, msg ? msg : "");
}

}  // namespace

GdalErrors::GdalErrors() { gdal().CPLPushErrorHandlerEx(keep_error, this); }
GdalErrors::~GdalErrors() { gdal().CPLPopErrorHandler(); }

void GdalErrors::keep(bool error, const char* msg) {
  if (error && first_.empty())
    first_ = msg;
  else
    MESS_print(MESS_DEBUG, "GDAL: %s\n", msg);
}
