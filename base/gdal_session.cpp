#include "base/gdal_session.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

#include "base/mess.h"

void GDAL_start() {
  static std::once_flag once;
  std::call_once(once, [] {
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    GDALAllRegister();
  });
}

namespace {

void CPL_STDCALL keep_error(CPLErr cls, CPLErrorNum, const char* msg) {
  auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  if (self) self->keep(cls >= CE_Failure, msg ? msg : "");
}

}  // namespace

GdalErrors::GdalErrors() { CPLPushErrorHandlerEx(keep_error, this); }
GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

void GdalErrors::keep(bool error, const char* msg) {
  if (error && first_.empty())
    first_ = msg;
  else
    MESS_print(MESS_DEBUG, "GDAL: %s\n", msg);
}
