// GDAL for the readers and writers that go through it: set up once for the
// process, and its complaints kept as our messages instead of printed.
#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <string>

#include "base/lazy_lib.h"

// The functions of GDAL that are used, reached through gdal() once
// GDAL_start() has loaded the library (see base/lazy_lib.h).
#define SAT_GDAL_FUNCTIONS(X) \
   X(CPLGetErrorHandlerUserData) X(CPLPopErrorHandler) X(CPLPushErrorHandlerEx) X(CPLSetConfigOption) \
   X(GDALAllRegister) X(GDALClose) X(GDALCreate) X(GDALCreateColorTable) X(GDALDataTypeIsComplex) \
   X(GDALDestroyColorTable) X(GDALGetBlockSize) X(GDALGetColorEntry) X(GDALGetDataTypeName) X(GDALGetDataTypeSizeBits) \
   X(GDALGetDriverByName) X(GDALGetGeoTransform) X(GDALGetMaskBand) X(GDALGetMaskFlags) X(GDALGetMetadata) \
   X(GDALGetMetadataItem) X(GDALGetOverview) X(GDALGetOverviewCount) X(GDALGetProjectionRef) \
   X(GDALGetRasterBand) X(GDALGetRasterBandXSize) X(GDALGetRasterBandYSize) \
   X(GDALGetRasterColorInterpretation) X(GDALGetRasterColorTable) X(GDALGetRasterCount) \
   X(GDALGetRasterDataType) X(GDALGetRasterOffset) X(GDALGetRasterScale) X(GDALGetRasterXSize) \
   X(GDALGetRasterYSize) X(GDALOpenEx) X(GDALRasterIO) X(GDALRasterIOEx) X(GDALSetColorEntry) \
   X(GDALSetGeoTransform) X(GDALSetMetadataItem) X(GDALSetProjection) X(GDALSetRasterColorTable) \
   X(OSRDestroySpatialReference) X(OSRExportToProj4) X(OSRExportToWkt) X(OSRGetAngularUnits) \
   X(OSRGetLinearUnits) X(OSRGetName) X(OSRGetSemiMajor) X(OSRGetSemiMinor) X(OSRImportFromProj4) \
   X(OSRIsGeographic) X(OSRNewSpatialReference) X(OSRSetAxisMappingStrategy) X(VSIFree)
SAT_LAZY_TABLE(GdalApi, SAT_GDAL_FUNCTIONS)

// Loads GDAL and registers its drivers, once. No side files are written
// next to the images, and opening a file does not list its directory.
// Returns false, with the reason in `why` when given, when GDAL cannot be
// loaded.
bool GDAL_start(std::string* why = nullptr);
// GDAL's functions; only after GDAL_start() returned true.
const GdalApi& gdal();

// GDAL's complaints while this lives: the first error is kept for the one
// message of the caller; warnings and later errors go to the debug level.
class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  const std::string& first() const { return first_; }
  std::string or_else(const char* text) const { return first_.empty() ? text : first_; }
  bool failed() const { return !first_.empty(); }
  void keep(bool error, const char* msg);

 private:
  std::string first_;
};
