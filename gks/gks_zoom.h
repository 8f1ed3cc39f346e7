// Pixel-replicating zoom of the picture shown in the own window.
#pragma once

constexpr int GMAX_ZOOM = 1024;

int gzoom(int n, int x, int y, int factor, int flag);
int gunzoom();
int greset_zoom();
int gget_zoom();
// Centre of the zoomed area in unzoomed pixels.
int gget_zoom_center(int* x, int* y);
// A zoomed pixel position back to the unzoomed picture.
float xZ_p(float v);
float yZ_p(float v);
