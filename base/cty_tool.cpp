// Station lookup in the station location file.
#include "base/cty_tool.h"

#include <cstdio>
#include <cstdlib>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"

namespace {
int g_id_type = 0;
}

int CTY_get(const char* file, const char* key, CTY_data* data) {
  if (!key || !data) return 0;
  int fd = CTY_open_file(file, nullptr);
  if (fd < 0) return 0;
  MESS_print(MESS_MESS, "Searching the city database file for: %s ...\n", key);
  CTY_rewind(fd);
  int found = 0;
  // CTY_read gives -1 at end of file and 0 for a line that converts no field, and either one ends
  // the search.
  while (CTY_read(fd, data) >= 1) {
    if (!stricmp(key, data->id) || !stricmp(key, data->name)) {
      found = 1;
      break;
    }
    // A missing WMO number (negative) is skipped; otherwise it is compared zero-padded to five
    // digits, so 3772 matches the key "03772".
    if (data->wmo >= 0) {
      char wmo[16];
      snprintf(wmo, sizeof wmo, "%05d", data->wmo);
      if (!stricmp(key, wmo)) {
        found = 1;
        break;
      }
    }
  }
  CTY_close(fd);
  return found;
}

int CTY_get_loc(const char* file, const char* key, float* lat, float* lon) {
  CTY_data data;
  CTY_data_init(&data);
  if (!CTY_get(file, key, &data)) return 0;
  if (lat) *lat = data.lat;
  if (lon) *lon = data.lon;
  return 1;
}

int CTY_get_prior() {
  const char* v = RES_get("stat_prior");
  if (!v || !*v) return 10;
  char* end = nullptr;
  long p = strtol(v, &end, 10);
  // Text that does not start with a number gives 10; "7x" gives 7.
  return end == v ? 10 : int(p);
}

int CTY_set_id_type(int type) {
  g_id_type = type;
  return 0;
}
