/*
 * Holds the process-wide flag table and plot-component table in file-local arrays. Every flag
 * starts at -9999. Indices outside 0-29 or 0-12 read as 0, and setting them returns -1.
 */
#include "base/flag.h"

namespace {

int64_t g_flags[30];
int g_plot_it[13] = {6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
bool g_flags_init = [] {
  for (auto& f : g_flags) f = -9999;
  for (auto& p : g_plot_it) p = 1;
  return true;
}();

}  // namespace

// Narrows the 64-bit slot to int; FLAG_getl returns the full value.
int FLAG_get(int i) { return (i < 0 || i > 29) ? 0 : int(g_flags[i]); }
int64_t FLAG_getl(int i) { return (i < 0 || i > 29) ? 0 : g_flags[i]; }

int FLAG_set(int i, int v) { return FLAG_setl(i, v); }

int FLAG_setl(int i, int64_t v) {
  if (i < 0 || i > 29) return -1;
  g_flags[i] = v;
  return 0;
}

int FLAG_reset(int v) { return FLAG_resetl(v); }

int FLAG_resetl(int64_t v) {
  for (auto& f : g_flags) f = v;
  return 0;
}

int FLAG_batch() { return g_flags[FLAG_BATCH] > 0; }
int FLAG_set_batch(int v) { return FLAG_set(FLAG_BATCH, v); }
int FLAG_help() { return g_flags[FLAG_HELP] > 0; }

int FLAG_setplot(int i, int v) {
  if (i < 0 || i > 12) return -1;
  g_plot_it[i] = v;
  // Setting 12 copies the value to 0-11, and setting 0 copies it to labels 1-6. Then 0 and 12 are
  // always recomputed as sums: with 7-11 at 1, FLAG_setplot(0, 1) gives 0 = 6 and 12 = 17.
  if (i == 12)
    for (int k = 0; k < 12; ++k) g_plot_it[k] = v;
  if (i == 0)
    for (int k = 1; k <= 6; ++k) g_plot_it[k] = v;
  int sum = 0;
  for (int k = 1; k <= 6; ++k) sum += g_plot_it[k];
  g_plot_it[0] = sum;
  sum = 0;
  for (int k = 0; k <= 11; ++k) sum += g_plot_it[k];
  g_plot_it[12] = sum;
  return 0;
}

int FLAG_getplot(int i) { return (i < 0 || i > 12) ? 0 : g_plot_it[i]; }

// Sets all 13 switches alike, without recomputing the sums in 0 and 12.
int FLAG_resetplot(int v) {
  for (auto& p : g_plot_it) p = v;
  return 0;
}
