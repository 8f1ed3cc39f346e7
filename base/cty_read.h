// Station location file: one station per line, ten blank-separated fields
// (name, state, country, identifier, flags and priority, latitude,
// longitude, elevation, WMO number, an extra integer).
#pragma once

struct CTY_data {
  char name[21];
  char state[3];
  char region[3];
  char id[10];
  int prior;
  char mos;
  char ua;
  float lat;
  float lon;
  float el;
  int wmo;
  int num;
};

int CTY_data_init(CTY_data* data);
// Opens the station file for reading (mode 0) or writing (mode 1); one file
// is open at a time. Returns a non-negative descriptor or -1.
int CTY_open(const char* path, int mode, int data_type);
int CTY_rewind(int fd);
int CTY_close(int fd);
// Reads one line into `data`: the number of fields converted, -1 at the end
// of the file or when no file is open.
int CTY_read(int fd, CTY_data* data);
// Finds the station file ("city_file" resource, `name`, or "sao.cty") along
// file_path and opens it; `count` receives an estimate of the records.
int CTY_open_file(const char* name, int* count);
