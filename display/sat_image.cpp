#include "display/sat_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/mess.h"
#include "base/resrc.h"
#include "base/workers.h"
#include "geo/maptran.h"
#include "geo/region.h"
#include "gks/gks.h"
#include "image/img_tool.h"
#include "sat/crs_nav.h"
#include "sat/sat_tran.h"

namespace {

constexpr float kMissing = -9999.0f;

bool missing(float v) { return v == kMissing; }

// Locates output points in the input image: the output domain's inverse
// transform, the longitude cut, then either the image's satellite navigation
// or its domain. Keeps track of which domain is current so that it switches
// only when the image domain has to be used.
class Locator {
 public:
  Locator(const Domain& out, const IMG_report& image, bool use_sat)
      : out_(out), image_(image), use_sat_(use_sat) {
    MAP_domain(&out_);
    current_out_ = true;
    const SAT_settings& p = SAT_param();
    min_lon_ = p.min_lon;
    max_lon_ = p.max_lon;
    clon_ = out.clon;
  }

  ~Locator() { use_out(); }

  // Exact image position (element, line) of output point (x, y); false when
  // it is off the earth, off the image's navigation or under a longitude cut.
  // Latitude and longitude of output point (x, y); false when it is off
  // the earth or under a longitude cut.
  bool untran(float x, float y, float* lat, float* lon) {
    use_out();
    if (!MAP_untran(x, y, lat, lon) || missing(*lat) || missing(*lon)) return false;
    if (!missing(min_lon_) && *lon < min_lon_ && clon_ - *lon < 180.0f) return false;
    if (!missing(max_lon_) && *lon > max_lon_ && *lon - clon_ < 180.0f) return false;
    return true;
  }

  bool exact(float x, float y, float* line, float* elem) {
    float lat, lon;
    if (!untran(x, y, &lat, &lon)) return false;
    if (use_sat_) {
      float l, e;
      if (AREA_tran(2, &lat, &lon, &l, &e) < 0 || missing(l) || missing(e)) return false;
      return AREA_line_elem(2, l, e, line, elem) >= 0 && !missing(*line) && !missing(*elem);
    }
    use_image();
    float xi, yi;
    if (!MAP_tran(lat, lon, &xi, &yi)) return false;
    return MAP_grid_untran(xi, yi, elem, line) >= 0 && !missing(*line) && !missing(*elem);
  }

  void use_out() {
    if (!current_out_) {
      MAP_domain(&out_);
      current_out_ = true;
    }
  }

 private:
  void use_image() {
    if (current_out_) {
      MAP_domain(&image_.domain);
      current_out_ = false;
    }
  }

  Domain out_;
  const IMG_report& image_;
  bool use_sat_;
  bool current_out_ = false;
  float min_lon_, max_lon_, clon_;
};

// Exact image positions of the output points (xs[k], y) of one row of an
// image located through PROJ: the points go to PROJ in one batch.
void crs_row(Locator& loc, const IMG_report& image, const std::vector<float>& xs, float y, std::vector<float>& l,
             std::vector<float>& e, std::vector<uint8_t>& ok) {
  const size_t n = xs.size();
  thread_local std::vector<double> lat, lon;
  lat.assign(n, NAN);
  lon.assign(n, NAN);
  l.assign(n, 0.0f);
  e.assign(n, 0.0f);
  ok.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    float la, lo;
    if (loc.untran(xs[k], y, &la, &lo)) {
      lat[k] = la;
      lon[k] = lo;
    }
  }
  SAT_crs_locate(image, n, lat.data(), lon.data(), l.data(), e.data(), ok.data());
}

// Where one output pixel samples the image: the offset of stored pixel
// (L, E) and the fractions of the position beyond it. The sign bit of `fl`
// (`fe`) is set when (L, E) is on the last row (column), where the lower
// (right) neighbour is the pixel itself; the fractions are never negative,
// so clearing the sign gives them back exactly.
struct Tap {
  static constexpr uint32_t kOff = UINT32_MAX;  // off the image: the pixel is 0
  uint32_t off = kOff;
  float fl = 0.0f, fe = 0.0f;
};
static_assert(sizeof(Tap) == 12);

// Bilinear sampling of the one-byte image at fractional (line, elem), with
// the band rules of the cut-off list when `bands` is set. Sampling is cut in
// two: locating the stored pixels and fractions (kept by a remap plan) and
// blending them, so a replayed plan gives the very same bytes.
class Sampler {
 public:
  Sampler(const IMG_report& image, bool bands) : image_(image), bands_(bands) {
    const SAT_settings& p = SAT_param();
    pix_ave_ = p.pix_ave != 0;
    numcut_ = std::clamp(p.numcut, 0, 3);
    cutbase_ = p.cutbase;
    for (int i = 0; i < 5; ++i) cutoff_[i] = p.cutoff[i];
  }

  Tap locate(float l, float e) const {
    Tap t;
    const int w = image_.width, h = image_.height;
    if (!(l >= 0.0f) || l > float(h - 1) || !(e >= 0.0f) || e > float(w - 1)) return t;
    const int L = int(l), E = int(e);
    t.fl = l - float(L);
    t.fe = e - float(E);
    t.off = uint32_t(size_t(L) * size_t(image_.bytes_line) + size_t(E));
    if (L + 1 >= h) t.fl = -t.fl;
    if (E + 1 >= w) t.fe = -t.fe;
    return t;
  }

  // Inlined where it is called: it runs once for every pixel of a remap.
  [[gnu::always_inline]] uint8_t blend(const uint8_t* data, const Tap& t) const {
    if (t.off == Tap::kOff) return 0;
    const uint8_t* p = data + t.off;
    const size_t right = std::signbit(t.fe) ? 0 : 1;
    const size_t down = std::signbit(t.fl) ? 0 : size_t(image_.bytes_line);
    int p00 = p[0], p01 = p[right], p10 = p[down], p11 = p[down + right];
    if (p00 == p01 && p00 == p10 && p00 == p11) return uint8_t(p00);
    float fl = std::fabs(t.fl), fe = std::fabs(t.fe);

    bool forbid = false;
    int band_value = -1;
    if (bands_ && numcut_ != 0) {
      int* px[4] = {&p00, &p01, &p10, &p11};
      for (int b = 0; b <= numcut_; ++b) {
        int n = 0;
        for (int* q : px)
          if (*q == cutbase_ || (*q >= cutoff_[b] && *q < cutoff_[b + 1])) ++n;
        if (n == 4) {
          for (int* q : px)
            if (*q == cutbase_) *q = cutoff_[b];
          band_value = cutoff_[b];
          forbid = false;
          break;
        }
        if (n > 0) forbid = true;
      }
    }
    if (!pix_ave_ || forbid) {
      fl = fl > 0.5f ? 1.0f : 0.0f;
      fe = fe > 0.5f ? 1.0f : 0.0f;
    }
    float v = float(p11) * fl * fe + float(p00) * (1 - fl) * (1 - fe) + float(p01) * fe * (1 - fl) +
              float(p10) * fl * (1 - fe);
    int out = std::clamp(int(v), 0, 255);
    if (band_value >= 0 && out == band_value) out = cutbase_;
    return uint8_t(out);
  }

  uint8_t operator()(float l, float e) const { return blend(image_.data.data(), locate(l, e)); }

 private:
  const IMG_report& image_;
  bool bands_;
  bool pix_ave_;
  int numcut_;
  int cutbase_;
  int cutoff_[5];
};

// Blends `n` located pixels into `out`. The image is read along the curve
// an output row makes across it, which the processor cannot foresee: the
// rows of a pixel some way ahead are asked for while this one is blended,
// so that many reads are under way at once.
void blend_span(const Sampler& sample, const uint8_t* data, size_t bytes_line, const Tap* tap, size_t n,
                uint8_t* out) {
  constexpr size_t kAhead = 24;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && tap[i + kAhead].off != Tap::kOff) {
      __builtin_prefetch(data + tap[i + kAhead].off);
      __builtin_prefetch(data + tap[i + kAhead].off + bytes_line);
    }
    out[i] = sample.blend(data, tap[i]);
  }
}

// The remap plan: for every output pixel of the last remap, where it
// samples the image. A loop remaps image after image with the same
// navigation onto the same domain; the plan lets every frame after the
// first skip navigation and only blend. It is kept while its key (output
// domain, image size and domain, locating settings, satellite navigation)
// stays the same and rebuilt when anything in the key changes.
struct RemapPlan {
  std::vector<uint8_t> key;
  std::vector<Tap> taps;
};

RemapPlan& remap_plan() {
  static RemapPlan plan;
  return plan;
}

bool remap_cache_on = true;
// Largest output kept as a plan (12 bytes a pixel): window-sized pictures
// are; the page-sized rasters of the print devices are not worth it.
constexpr size_t kMaxPlanPixels = size_t(1) << 22;

template <class T>
void key_add(std::vector<uint8_t>& key, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  key.insert(key.end(), p, p + sizeof(T));
}

static_assert(sizeof(Domain) == 15 * 4, "domains are compared by their bytes");

std::vector<uint8_t> plan_key(const Domain& out, const IMG_report& image, bool use_sat) {
  const SAT_settings& p = SAT_param();
  std::vector<uint8_t> key;
  if (use_sat) AREA_nav_key(&key);
  key_add(key, out);
  key_add(key, image.domain);
  for (int v : {image.width, image.height, image.bytes_line, p.remap_inc, int(use_sat)}) key_add(key, v);
  key.insert(key.end(), image.crs.begin(), image.crs.end());
  for (double v : image.crs_transform) key_add(key, v);
  for (float v : {p.min_lon, p.max_lon}) key_add(key, v);
  return key;
}

// Pieces of work for the threads: sixteen per thread, so that slow pieces
// (rows across the limb, rows where a longitude cut falls, a busy core) do
// not hold the others up, and no more than `most`.
int task_count(size_t most) {
  const int threads = WORK_threads();
  if (threads <= 1) return 1;
  return int(std::clamp<size_t>(size_t(threads) * 16, 1, std::max<size_t>(most, 1)));
}

void print_domain(uint32_t title_level, const char* title, uint32_t level, const Domain& d) {
  MESS_print(title_level, "%s", title);
  DOM_print(level, &d);
}

}  // namespace

int SAT_remap_cache(int on) {
  const int old = remap_cache_on ? 1 : 0;
  remap_cache_on = on != 0;
  remap_plan() = RemapPlan{};
  return old;
}

SAT_settings& SAT_param() {
  static SAT_settings s;
  return s;
}

void SAT_image_area(int* width, int* height) {
  if (gchk_graphics()) {
    gsel_norm_tran(2);
    Grectangle r;
    gget_gviewport(&r);
    if (r.width > 1 && r.height > 1) {
      *width = r.width;
      *height = r.height;
      return;
    }
  }
  int w = 0, h = 0;
  const char* geo = RES_get("geometry");
  if (geo && sscanf(geo, "%dx%d", &w, &h) == 2 && w > 1 && h > 1 && w <= 20000 && h <= 20000) {
    *width = w;
    *height = h;
    return;
  }
  *width = 640;
  *height = 427;
}

int SAT_domain_image(Domain* domain) {
  if (domain->proj == -9999) return 0;
  int w, h;
  SAT_image_area(&w, &h);
  MAP_domain(domain);
  MAP_limits lim;
  MAP_get_limits(&lim);
  domain->dx = (lim.x_max - lim.x_min) / float(w - 1);
  domain->dy = (lim.y_max - lim.y_min) / float(h - 1);
  domain->nx = w;
  domain->ny = h;
  return 0;
}

bool SAT_image_navigated(const IMG_report* image) {
  if (!image->crs.empty()) return true;
  const Domain& d = image->domain;
  const bool own_domain = d.proj != -9999 && d.dx != 0.0f && !missing(d.dx) && !missing(d.clat);
  return own_domain || SAT_get_tran_sat() != 0;
}

int SAT_remap_image(IMG_report* image, const Domain* domain) {
  if (domain->proj == -9999 || domain->nx < 1 || domain->ny < 1) return 0;
  MESS_print(MESS_MESS, "Remapping image...\n");
  print_domain(MESS_OUT2, "New domain: ", MESS_OUT1, *domain);

  const SAT_settings& p = SAT_param();
  Domain out = *domain;
  if (missing(out.plon)) out.plon = out.clon;
  MAP_domain(&out);
  MAP_limits lim;
  MAP_get_limits(&lim);

  const int nx = out.nx, ny = out.ny;
  std::vector<uint8_t> buffer(size_t(nx) * size_t(ny), 0);
  const bool exact_all = p.remap_inc <= 0;
  // An image located through PROJ has no domain of its own.
  const bool use_crs = !image->crs.empty();
  const bool use_sat = !exact_all && SAT_get_tran_sat() != 0 && !use_crs;
  // Exact location of every pixel goes through the image's domain, which
  // must have a grid to be usable.
  const bool image_domain_ok = image->domain.dx != 0.0f && !missing(image->domain.dx) &&
                               !missing(image->domain.clat) && image->domain.proj != -9999;
  const bool has_pixels = image->width > 0 && image->height > 0 &&
                          IMG_pixel_bytes(image) >= size_t(image->bytes_line) * size_t(image->height);

  if (has_pixels && (use_sat || use_crs || image_domain_ok)) {
    Sampler sample(*image, true);
    const uint8_t* data = IMG_pixels(image);  // read where they are, mapped or not
    RemapPlan& plan = remap_plan();
    const bool keep = remap_cache_on && buffer.size() <= kMaxPlanPixels;
    if (!keep) plan = RemapPlan{};
    std::vector<uint8_t> key;
    if (keep) key = plan_key(out, *image, use_sat);
    if (keep && key == plan.key && plan.taps.size() == buffer.size()) {
      MESS_print(MESS_DEBUG, "Remapping through the plan of the previous frame\n");
      const Tap* tap = plan.taps.data();
      const size_t n = buffer.size();
      const int tasks = task_count(n / 65536 + 1);
      WORK_run(tasks, [&](int task) {
        const size_t begin = n * size_t(task) / size_t(tasks), end = n * size_t(task + 1) / size_t(tasks);
        blend_span(sample, data, size_t(image->bytes_line), tap + begin, end - begin, buffer.data() + begin);
      });
    } else {
      // The taps of every pixel are recorded in the plan when it is kept
      // (the old plan's storage is reused for the new one).
      std::vector<Tap> taps;
      if (keep) {
        taps = std::move(plan.taps);
        plan = RemapPlan{};
        taps.assign(buffer.size(), Tap{});
      }
      // A row is located first, through `put` into its taps (the plan's,
      // or the thread's own row), and then blended in one pass.
      const auto put = [&](Tap* row_taps, int col, float l, float e) { row_taps[col] = sample.locate(l, e); };
      const auto blend_row = [&](int row, const Tap* row_taps) {
        const size_t at = size_t(row) * size_t(nx);
        blend_span(sample, data, size_t(image->bytes_line), row_taps, size_t(nx), buffer.data() + at);
      };
      const int inc = p.remap_inc;
      // Navigation sets itself up on its first use: that happens here,
      // before the rows are shared out among the threads.
      if (use_sat) {
        Locator first(out, *image, use_sat);
        float l, e;
        first.exact(lim.x_min, lim.y_max, &l, &e);
      }
      // A row of an image located through PROJ: the same segments as
      // below, with their ends located in one batch and the pixels of
      // segments with an invalid end in a second.
      const auto crs_remap_row = [&](Locator& loc, Tap* row, float y) {
        std::vector<float> xs, ls, es, fx;
        std::vector<uint8_t> ok;
        std::vector<int> fcol;
        if (exact_all || inc <= 0) {
          for (int col = 0; col < nx; ++col) xs.push_back(lim.x_min + float(col) * out.dx);
          crs_row(loc, *image, xs, y, ls, es, ok);
          for (int col = 0; col < nx; ++col)
            if (ok[size_t(col)]) put(row, col, ls[size_t(col)], es[size_t(col)]);
          return;
        }
        xs.push_back(lim.x_min);
        for (int col = 0; col < nx; col += inc) {
          const int steps = std::min(inc, nx - 1 - col);
          const float x = lim.x_min + float(col) * out.dx;
          xs.push_back(steps <= 0 ? x : x + float(steps) * out.dx);
          if (steps <= 0) break;
        }
        crs_row(loc, *image, xs, y, ls, es, ok);
        float l0 = ls[0], e0 = es[0];
        bool v0 = ok[0] != 0;
        size_t k_end = 1;
        for (int col = 0; col < nx; col += inc, ++k_end) {
          const int steps = std::min(inc, nx - 1 - col);
          const float x = lim.x_min + float(col) * out.dx;
          if (steps <= 0) {
            if (ok[k_end]) put(row, col, ls[k_end], es[k_end]);
            break;
          }
          const float l1 = ls[k_end], e1 = es[k_end];
          const bool v1 = ok[k_end] && l1 >= 0.0f && e1 >= 0.0f;
          const bool start_ok = v0 && l0 >= 0.0f && e0 >= 0.0f;
          const int count = (col + steps == nx - 1) ? steps + 1 : steps;
          if (start_ok && v1) {
            const float dl = (l1 - l0) / float(steps), de = (e1 - e0) / float(steps);
            for (int k = 0; k < count; ++k) put(row, col + k, l0 + float(k) * dl, e0 + float(k) * de);
          } else {
            for (int k = 0; k < count; ++k) {
              fx.push_back(x + float(k) * out.dx);
              fcol.push_back(col + k);
            }
          }
          l0 = l1;
          e0 = e1;
          v0 = v1;
        }
        if (fx.empty()) return;
        crs_row(loc, *image, fx, y, ls, es, ok);
        for (size_t k = 0; k < fx.size(); ++k)
          if (ok[k]) put(row, fcol[k], ls[k], es[k]);
      };
      // Each row starts from an exactly located point, so bands of rows are
      // independent: every thread locates with its own current domain.
      const int tasks = task_count(size_t(ny) / 8 + 1);
      // Locates the pixels of one output row: every `inc`-th exactly, those
      // between by interpolation, all of a segment with an end off the image
      // exactly.
      const auto locate_row = [&](Locator& loc, Tap* row, float y) {
        if (use_crs) {
          crs_remap_row(loc, row, y);
          return;
        }
        if (exact_all) {
          for (int col = 0; col < nx; ++col) {
            float l, e;
            if (loc.exact(lim.x_min + float(col) * out.dx, y, &l, &e)) put(row, col, l, e);
          }
          return;
        }
        float l0 = 0, e0 = 0, l1 = 0, e1 = 0;
        bool v0 = loc.exact(lim.x_min, y, &l0, &e0);
        for (int col = 0; col < nx; col += inc) {
          int steps = std::min(inc, nx - 1 - col);
          float x = lim.x_min + float(col) * out.dx;
          if (steps <= 0) {
            float l, e;
            if (loc.exact(x, y, &l, &e)) put(row, col, l, e);
            break;
          }
          bool v1 = loc.exact(x + float(steps) * out.dx, y, &l1, &e1) && l1 >= 0.0f && e1 >= 0.0f;
          bool start_ok = v0 && l0 >= 0.0f && e0 >= 0.0f;
          int count = (col + steps == nx - 1) ? steps + 1 : steps;
          if (start_ok && v1) {
            const float dl = (l1 - l0) / float(steps), de = (e1 - e0) / float(steps);
            for (int k = 0; k < count; ++k) put(row, col + k, l0 + float(k) * dl, e0 + float(k) * de);
          } else {
            for (int k = 0; k < count; ++k) {
              float l, e;
              if (loc.exact(x + float(k) * out.dx, y, &l, &e)) put(row, col + k, l, e);
            }
          }
          l0 = l1;
          e0 = e1;
          v0 = v1;
        }
      };
      WORK_run(tasks, [&](int task) {
        Locator loc(out, *image, use_sat);
        std::vector<Tap> own_row;
        if (taps.empty()) own_row.resize(size_t(nx));
        const int row_end = int(int64_t(ny) * (task + 1) / tasks);
        for (int row_index = int(int64_t(ny) * task / tasks); row_index < row_end; ++row_index) {
          Tap* row = taps.empty() ? own_row.data() : taps.data() + size_t(row_index) * size_t(nx);
          if (taps.empty()) std::fill(own_row.begin(), own_row.end(), Tap{});
          locate_row(loc, row, lim.y_max - float(row_index) * out.dy);
          blend_row(row_index, row);
        }
      });
      if (keep) {
        plan.key = std::move(key);
        plan.taps = std::move(taps);
      }
    }
  }

  image->source = 50;
  image->width = nx;
  image->height = ny;
  image->bytes_line = nx;
  if (image->depth != 8 && image->depth > 0) image->bytes_line = std::max(1, image->depth * nx / 8);
  image->domain = out;
  image->crs.clear();
  if (size_t(image->bytes_line) * size_t(ny) != buffer.size())
    buffer.resize(size_t(image->bytes_line) * size_t(ny), 0);
  image->data = std::move(buffer);
  image->mapped.reset();
  MAP_domain(&out);
  return 1;
}

int SAT_place_image(IMG_report* image, const Domain* domain) {
  if (domain->proj == -9999 || domain->nx < 1 || domain->ny < 1) return 0;
  Domain out = *domain;
  if (missing(out.plon)) out.plon = out.clon;
  image->source = 50;
  image->width = 0;
  image->height = 0;
  image->bytes_line = 0;
  image->data = std::vector<uint8_t>();
  image->domain = out;
  MAP_domain(&out);
  return 1;
}

int SAT_zoom_image(IMG_report* image, float clat, float clon, float factor) {
  if (!(factor > 0.0f) || image->width < 1 || image->height < 1) return 0;
  IMG_own(image);
  MESS_print(MESS_OUT2, "Zooming image: %2.1fx...\n", double(factor));
  int vw, vh;
  SAT_image_area(&vw, &vh);
  int nw = int(std::min(float(vw), float(image->width) * factor));
  int nh = int(std::min(float(vh), float(image->height) * factor));
  nw = std::max(nw, 1);
  nh = std::max(nh, 1);
  MESS_print(MESS_OUT4, "Old image size: %dx%d\n", image->width, image->height);
  MESS_print(MESS_OUT4, "New image size: %dx%d\n", nw, nh);

  const float z = factor;
  float e0 = 0.0f, l0 = 0.0f;
  float nclat = kMissing, nclon = kMissing;
  const bool centred = !missing(clat);
  if (image->source == 51 && image->domain.proj == 9 && SAT_get_tran_sat()) {
    if (!centred) {
      float line, elem, lat, lon;
      AREA_line_elem(1, float(nh) / z / 2.0f, float(nw) / z / 2.0f, &line, &elem);
      if (AREA_tran(1, &lat, &lon, &line, &elem) >= 0) {
        nclat = lat;
        nclon = lon;
      }
    } else {
      float lat = clat, lon = clon, line, elem, l, e;
      if (AREA_tran(2, &lat, &lon, &line, &elem) >= 0 && AREA_line_elem(2, line, elem, &l, &e) >= 0) {
        e0 = e - (float(nw) / 2.0f) / z;
        l0 = l - (float(nh) / 2.0f) / z;
      }
      nclat = clat;
      nclon = clon;
    }
    AREA_set_res(image->yres * l0 + image->yoff, image->xoff + image->xres * e0, image->yres / z,
                 image->xres / z);
  } else if (image->domain.proj != -9999) {
    MAP_domain(&image->domain);
    if (!centred) {
      float x, y, lat, lon;
      MAP_grid_tran(float(nw) / z / 2.0f, float(nh) / z / 2.0f, &x, &y);
      if (MAP_untran(x, y, &lat, &lon)) {
        nclat = lat;
        nclon = lon;
      }
    } else {
      float x, y, e, l;
      if (MAP_tran(clat, clon, &x, &y) && MAP_grid_untran(x, y, &e, &l) >= 0) {
        e0 = e - (float(nw) / 2.0f) / z;
        l0 = l - (float(nh) / 2.0f) / z;
      }
      nclat = clat;
      nclon = clon;
    }
  }

  Domain nd = image->domain;
  nd.clat = nclat;
  nd.clon = nclon;
  nd.nx = nw;
  nd.ny = nh;
  if (!missing(nd.dx)) nd.dx /= z;
  if (!missing(nd.dy)) nd.dy /= z;
  print_domain(MESS_OUT3, "Zoomed image domain: ", MESS_OUT3, nd);

  std::vector<uint8_t> buffer(size_t(nw) * size_t(nh), 0);
  Sampler sample(*image, false);
  for (int r = 0; r < nh; ++r) {
    float l = l0 + float(r) / z;
    if (l < 0.0f || l >= float(image->height)) continue;
    for (int c = 0; c < nw; ++c) {
      float e = e0 + float(c) / z;
      if (e < 0.0f || e >= float(image->width)) continue;
      buffer[size_t(r) * size_t(nw) + size_t(c)] =
          sample(std::min(l, float(image->height - 1)), std::min(e, float(image->width - 1)));
    }
  }
  image->width = nw;
  image->height = nh;
  image->bytes_line = nw;
  image->domain = nd;
  image->data = std::move(buffer);
  return 0;
}

int SAT_image_setup(IMG_report* image, Domain* out) {
  IMG_own(image);
  int w, h;
  SAT_image_area(&w, &h);
  DOM_init(out);
  const Domain& d = image->domain;
  out->proj = d.proj;
  const bool unisys = image->source == 55;
  const int code = d.proj;
  if (unisys || code == 1 || code == 2 || code == 3 || code == 4 || code == 7 || code == 9) {
    MAP_domain(&d);
    out->dx = d.dx;
    out->dy = d.dy;
    // The centre of a W x H grid is grid point ((W-1)/2, (H-1)/2). When the
    // image fills the area exactly (it was remapped onto the plot domain)
    // that point is its domain's own centre: taken as it is, so that a
    // re-plot of the plot domain draws the very same picture.
    if (code >= 1 && code <= 9 && d.nx == w && d.ny == h && !missing(d.clat) && !missing(d.clon)) {
      out->clat = d.clat;
      out->clon = d.clon;
    } else {
      float x, y, lat = kMissing, lon = kMissing;
      MAP_grid_tran(float(w - 1) / 2.0f, float(h - 1) / 2.0f, &x, &y);
      MAP_untran(x, y, &lat, &lon);
      out->clat = lat;
      out->clon = lon;
    }
    out->plat = d.plat;
    out->plon = d.plon;
    out->nx = w;
    out->ny = h;
    const bool area = image->source == 51;
    auto copy_params = [&](int n) {
      for (int i = 0; i < n; ++i) out->param[i] = d.param[i];
    };
    if (!area && (unisys || code == 9)) {
      copy_params(3);
      out->ellipse = d.ellipse;
    } else if (code == 1 || code == 2) {
      copy_params(1);
    } else if (code == 3 || code == 4) {
      copy_params(2);
    } else if (code == 9) {
      copy_params(SAT_get_tran_sat() ? 3 : 2);
      out->ellipse = d.ellipse;
    }
    print_domain(MESS_OUT2, "Plot domain: ", MESS_OUT1, *out);
  }
  const int pix_off = SAT_param().pix_off;
  if (pix_off != 0) {
    size_t n = std::min(image->data.size(), size_t(image->height) * size_t(std::max(image->bytes_line, 0)));
    for (size_t i = 0; i < n; ++i)
      image->data[i] = uint8_t(std::clamp(int(image->data[i]) + pix_off, 0, 255));
  }
  return 0;
}
