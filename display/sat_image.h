// Image half of the satellite tool: the remapping and zoom settings decoded
// from the plot parameters, and the shaping of each image for display
// (sizing the plot domain, remapping, zooming, deriving the plot domain).
#pragma once

struct IMG_report;
struct Domain;

struct SAT_settings {
  int remap_inc = 20;  // exact navigation every remap_inc output pixels
  int pix_ave = 1;     // 1 bilinear averaging, 0 nearest pixel
  float zoom = 1.0f;
  int fill = 0;
  int over = 0;
  int bar = 0;  // 0 none, 1 colour bar, 2 infrared bar
  int pix_off = 0;
  float min_lon = -9999.0f;
  float max_lon = -9999.0f;
  int refresh = 0;           // 1: keep the loop current with the newest file
  int refresh_seconds = 60;  // how often ("refresh=SECONDS")
  int cutbase = 0;
  int cutoff[5] = {0, 0, 0, 0, 0};
  int numcut = 0;
};

// The settings of the run (one per process).
SAT_settings& SAT_param();

// Gives the plot domain one grid point per pixel of the image area.
int SAT_domain_image(Domain* domain);
// True when the image's pixels can be located on the earth: through the
// satellite navigation or through the image's own domain.
bool SAT_image_navigated(const IMG_report* image);
// Remaps the image onto the domain: 1, or 0 (image untouched) when the
// domain has no projection.
int SAT_remap_image(IMG_report* image, const Domain* domain);
// What remapping does to everything but the pixels: the image takes the
// domain (and it becomes the current one) with no pixels at all, for a
// device that draws no image. 1, or 0 as SAT_remap_image.
int SAT_place_image(IMG_report* image, const Domain* domain);
// Whether remapping keeps the plan of its last remap (where every output
// pixel samples the image) and replays it while the navigation, the domains,
// the image size and the locating settings stay the same; on by default.
// Either call drops the plan kept so far. Returns the previous setting.
int SAT_remap_cache(int on);
// Zooms by `factor` about (clat, clon), or from the upper-left corner when
// clat is -9999.
int SAT_zoom_image(IMG_report* image, float clat, float clon, float factor);
// Derives the plot domain of the displayed image and applies the pixel offset.
int SAT_image_setup(IMG_report* image, Domain* out);
// Width and height of the image area: the viewport of the image transform
// when graphics is open, else the geometry resource, else 640 x 427.
void SAT_image_area(int* width, int* height);
