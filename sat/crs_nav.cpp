/*
 * Locates image pixels through PROJ. SAT_crs_pipeline turns a coordinate system into a PROJ string
 * running from its own datum's longitude/latitude to its easting/northing; the image keeps that
 * text in `crs`. SAT_crs_locate and SAT_crs_unlocate pass points through that pipeline and the
 * image's six-term affine transform, in opposite directions. PROJ is reached only through
 * libproj() after PROJ_load(), and each thread builds and caches its own context and PJ for the
 * last pipeline text it used.
 */
#include "sat/crs_nav.h"

#include <proj.h>

#include <cmath>
#include <memory>
#include <vector>

#include "image/img_tool.h"
#include "sat/lazy_apis.h"

namespace {

struct ContextFree {
  void operator()(PJ_CONTEXT* c) const { libproj().proj_context_destroy(c); }
};
struct PjFree {
  void operator()(PJ* p) const { libproj().proj_destroy(p); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextFree>;
using Pj = std::unique_ptr<PJ, PjFree>;

// Empty when PROJ cannot be loaded or gives no context; every caller checks before use.
Context new_context() {
  if (!PROJ_load()) return Context();
  Context ctx(libproj().proj_context_create());
  // PROJ's own complaints stay quiet: callers report what failed.
  if (ctx) libproj().proj_log_level(ctx.get(), PJ_LOG_NONE);
  return ctx;
}

// The PROJ objects of one thread, for the pipeline it used last. A PJ may
// only be used by one thread at a time, and the remap's threads each locate
// their own rows.
struct ThreadPipeline {
  std::string text;
  Context ctx;
  Pj pj;

  // Rebuilds only when the text differs, keeping the context. A failed proj_create leaves pj null
  // with the new text stored, so a later call with the same text tries again.
  PJ* get(const std::string& pipeline) {
    if (pj && text == pipeline) return pj.get();
    pj.reset();
    text = pipeline;
    if (!ctx) ctx = new_context();
    if (ctx) pj.reset(libproj().proj_create(ctx.get(), pipeline.c_str()));
    return pj.get();
  }
};

thread_local ThreadPipeline tl_pipeline;

}  // namespace

std::string SAT_crs_pipeline(const char* crs, std::string* error) {
  Context ctx = new_context();
  // Appends PROJ's own error text when the context holds one; always yields an empty pipeline.
  auto fail = [&](const char* what) {
    if (error) {
      *error = what;
      const int err = ctx ? libproj().proj_context_errno(ctx.get()) : 0;
      if (err != 0) *error += std::string(": ") + libproj().proj_context_errno_string(ctx.get(), err);
    }
    return std::string();
  };
  if (!ctx) {
    std::string why;
    PROJ_load(&why);
    return fail(why.empty() ? "PROJ could not be started" : why.c_str());
  }
  Pj target(libproj().proj_create(ctx.get(), crs ? crs : ""));
  if (!target) return fail("coordinate system not understood by PROJ");
  Pj geodetic(libproj().proj_crs_get_geodetic_crs(ctx.get(), target.get()));
  if (!geodetic) return fail("coordinate system has no datum");
  Pj op(libproj().proj_create_crs_to_crs_from_pj(ctx.get(), geodetic.get(), target.get(), nullptr, nullptr));
  if (!op) return fail("no conversion from latitude/longitude");
  // Normalising puts longitude before latitude and easting before northing, the x/y order
  // SAT_crs_locate feeds in.
  Pj norm(libproj().proj_normalize_for_visualization(ctx.get(), op.get()));
  if (!norm) return fail("no conversion from latitude/longitude");
  const char* text = libproj().proj_as_proj_string(ctx.get(), norm.get(), PJ_PROJ_5, nullptr);
  if (!text || !*text) return fail("conversion has no PROJ string");
  // The text belongs to ctx, so it is copied into the returned string before ctx is destroyed.
  return text;
}

bool SAT_crs_locate(const IMG_report& image, size_t n, const double* lat, const double* lon,
                    float* line, float* elem, uint8_t* ok) {
  for (size_t i = 0; i < n; ++i) ok[i] = 0;
  PJ* pj = image.crs.empty() ? nullptr : tl_pipeline.get(image.crs);
  if (!pj) return false;
  const double* t = image.crs_transform;
  const double det = t[1] * t[5] - t[2] * t[4];
  if (det == 0.0 || !std::isfinite(det)) return false;
  // Per-thread buffers reused between calls; the input is copied because proj_trans_generic
  // overwrites its arrays in place.
  thread_local std::vector<double> x, y;
  x.assign(lon, lon + n);
  y.assign(lat, lat + n);
  libproj().proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), n, y.data(), sizeof(double), n, nullptr, 0, 0,
                     nullptr, 0, 0);
  for (size_t i = 0; i < n; ++i) {
    // PROJ sets failed points to HUGE_VAL; they keep ok[i] = 0.
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || x[i] == HUGE_VAL) continue;
    const double dx = x[i] - t[0], dy = y[i] - t[3];
    const double col = (dx * t[5] - dy * t[2]) / det;
    const double row = (dy * t[1] - dx * t[4]) / det;
    // The transform gives pixel corners; pixel centres are half a pixel in.
    const double e = col - 0.5, l = row - 0.5;
    if (!(std::fabs(e) < 1e8 && std::fabs(l) < 1e8)) continue;
    elem[i] = float(e);
    line[i] = float(l);
    ok[i] = 1;
  }
  return true;
}

bool SAT_crs_unlocate(const std::string& pipeline, const double t[6], double line, double elem, double* lat,
                      double* lon) {
  PJ* pj = pipeline.empty() ? nullptr : tl_pipeline.get(pipeline);
  if (!pj) return false;
  // Back from centre to corner convention before the forward affine transform, then PROJ's inverse
  // direction.
  const double col = elem + 0.5, row = line + 0.5;
  PJ_COORD c = libproj().proj_coord(t[0] + col * t[1] + row * t[2], t[3] + col * t[4] + row * t[5], 0, 0);
  c = libproj().proj_trans(pj, PJ_INV, c);
  if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL) return false;
  *lon = c.lp.lam;
  *lat = c.lp.phi;
  return true;
}
