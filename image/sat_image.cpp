/*
 * Hands out the single settings record of the process, built on first call.
 */
#include "image/sat_image.h"

SAT_settings& SAT_param() {
  static SAT_settings s;
  return s;
}
