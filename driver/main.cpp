// Program entry of the satellite image display program.
#include <malloc.h>

#include <cstring>
#include <string>

#include "base/date.h"
#include "base/files.h"
#include "base/flag.h"
#include "base/mess.h"
#include "base/resrc.h"
#include "base/system.h"
#include "base/workers.h"
#include "driver/sat_tool.h"
#include "geo/region.h"
#include "sat/sat_readers.h"

int main(int argc, char** argv) {
  // Buffers of a few megabytes are made and dropped several times a frame
  // (the remapped image, palette indices, coded data): kept in the heap,
  // their memory serves again instead of being returned to the system and
  // faulted in anew.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  RES_init(argc, argv, SAT_keyed, SAT_positional);
  if (FLAG_help()) {
    std::string prog = RES_get_progname();
    MESS_print(MESS_PRINT, "%s: This program plots satellite data\n", prog.c_str());
    RES_help_print(prog.c_str(), SAT_keyed, SAT_positional);
    ZOR_exit(0);
  }
  WORK_threads_from_resource();
  SAT_in_file();

  Domain domain;
  DOM_init(&domain);
  // The region, then the plot domain when given, each decoded from its
  // resource text.
  for (const char* name : {"region", "plot_domain"})
    if (const char* text = RES_get(name)) DOM_decode(text, &domain);

  MESS_print_prog("SATELLITE IMAGE DISPLAY");
  if (!SAT_reader_of_type(FLAG_get(FLAG_INPUT))) return 0;

  char filename[160] = "";
  FILE_get_file("Enter the satellite filename: ", filename);
  Date datim;
  FILE_get_date(&datim);
  SAT_set_date(&datim);
  SAT_plot(&domain);
  return 0;
}
