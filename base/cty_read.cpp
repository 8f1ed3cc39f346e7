// Station location file access: one open file at a time.
#include "base/cty_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/files.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/string.h"
#include "base/tools.h"

namespace {

FILE_handle g_file;
int g_type = 0;

constexpr int LINE_SIZE = 160;

}  // namespace

int CTY_data_init(CTY_data* data) {
  if (!data) return -1;
  memset(data, 0, sizeof *data);
  data->prior = 9;
  data->mos = ' ';
  data->ua = ' ';
  data->lat = data->lon = data->el = -9999.0f;
  data->wmo = -9999;
  return 0;
}

int CTY_open(const char* path, int mode, int data_type) {
  if (mode != 0 && mode != 1) return -1;
  g_file.reset();
  // Station files are data: a name starting with "|" is never run.
  g_file.reset(FILE_open_data(path, mode == 0 ? "r" : "w"));
  if (!g_file) return -1;
  g_type = data_type;
  return 0;
}

int CTY_rewind(int) {
  if (!g_file) return -1;
  rewind(g_file.get());
  return 0;
}

int CTY_close(int) {
  if (!g_file) return -1;
  g_file.reset();
  return 0;
}

int CTY_read(int, CTY_data* data) {
  if (!g_file || !data) return -1;
  // One bounded line, then the fields of that line only: a short line never
  // takes fields from the next one, and fields it lacks stay missing.
  char line[LINE_SIZE + 1];
  int n = fgetline(g_file.get(), line);
  if (n < 0 || (n == 0 && feof(g_file.get()))) return -1;
  if (n >= LINE_SIZE) fskipline(g_file.get());  // the tail of an overlong line is not a record
  CTY_data_init(data);
  char flags[16] = "";
  float el = -9999.0f;
  int got = sscanf(line, "%20s %2s %2s %9s %15s %f %f %f %d %d", data->name, data->state,
                   data->region, data->id, flags, &data->lat, &data->lon, &el, &data->wmo,
                   &data->num);
  if (got >= 5) {
    const char* p = flags;
    if (*p == '*') {
      data->mos = '*';
      p++;
    }
    if (*p >= '0' && *p <= '9') data->prior = *p - '0';
    if (*p && p[1] == '*') data->ua = '*';
  }
  if (got >= 8) data->el = el > 9000.0f ? -9999.0f : el;
  return got < 0 ? 0 : got;
}

int CTY_open_file(const char* name, int* count) {
  std::string file;
  const char* res = RES_get("city_file");
  if (res && *res) {
    if (!stricmp(res, "none")) return -1;
    file = res;
  } else {
    file = name && *name ? name : "sao.cty";
  }
  std::string path = FILE_data_file(file.c_str());
  if (count) {
    int64_t size = FILE_size(path.c_str());
    int64_t est = size > 0 ? size / 59 : 0;
    *count = int(est > 4000 ? 4000 : est);
  }
  int fd = CTY_open(path.c_str(), 0, 0);
  if (fd < 0) MESS_print(MESS_WARN, "CTY_open_file: Database file not found: %s\n", path.c_str());
  return fd;
}
