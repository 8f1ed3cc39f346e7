// Redraw list recording.
#include "gks/gks_obj.h"

#include <cstdlib>
#include <cstring>

#include "base/string.h"
#include "gks/gks_dev.h"

namespace {

// State shared by every function here: num_objects counts each gnew_obj call whether or not it was
// recorded, redraw gates recording, and action is only stored and handed back by gset_cache and
// gget_cache.
struct ObjState {
  std::vector<drawable> list;
  int num_objects = 0;
  int redraw = 1;
  int action = 0;
};

ObjState os;

}  // namespace

int ginit_objs() {
  os.list.clear();
  const char* env = getenv("zorredraw");
  // Only the value "no", in any letter case, turns recording off; any other value leaves redraw as
  // it was, so this never turns it back on.
  if (env && stricmp(env, "no") == 0) os.redraw = 0;
  return 0;
}

// With data null the record's bytes stay zero, and the caller fills them through the returned
// pointer to the record's own copy; size 0 or less stores no data and returns null, as does a call
// made while recording is off.
void* gnew_obj(int type, int values, int size, const void* data) {
  ++os.num_objects;
  if (!os.redraw) return nullptr;
  drawable d;
  d.type = type;
  d.values = values;
  if (size > 0) {
    d.data.assign(size_t(size), 0);
    if (data) memcpy(d.data.data(), data, size_t(size));
  }
  os.list.push_back(std::move(d));
  return size > 0 ? os.list.back().data.data() : nullptr;
}

void grecord(int type, int values, int size, const void* data) {
  gnew_obj(type, values, size, data);
  // The open device is told of the call even when the redraw list is off.
  if (GksDevice* d = gks_device()) d->record(type, values, size, data);
}

int gclear_objs() {
  os.list.clear();
  os.list.shrink_to_fit();
  return 0;
}

int gset_redraw(int on) {
  int old = os.redraw;
  os.redraw = on;
  return old;
}

int gget_redraw() { return os.redraw; }

int gset_cache(int on) {
  int old = os.action;
  os.action = on;
  return old;
}

int gget_cache() { return os.action; }

const std::vector<drawable>& gget_objs() { return os.list; }
