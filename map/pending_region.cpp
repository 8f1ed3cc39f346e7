// Stand-ins for the domain module until it is written.
#include "map/region.h"

int DOM_init(Domain* domain) {
  *domain = Domain{};
  return 0;
}

int DOM_decode(const char*, Domain*) { return 0; }

float DOM_aspect(const Domain*) { return 1.5f; }
