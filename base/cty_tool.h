// Station lookup by identifier, name or WMO number.
#pragma once

#include "base/cty_read.h"

// 1 when a station of the file matches `key`, its record in `data`.
int CTY_get(const char* file, const char* key, CTY_data* data);
// 1 with the station's position, 0 (outputs untouched) when not found.
int CTY_get_loc(const char* file, const char* key, float* lat, float* lon);
// The stat_prior resource, 10 when it is not set.
int CTY_get_prior();
// Station identifier type of the overlays: 0 id, 1 wmo, 2 cod_wmo.
int CTY_set_id_type(int type);
