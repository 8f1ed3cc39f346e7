// Domain record and domain strings.
#pragma once

struct Domain {
  int proj = -9999;
  float plat = -9999.0f;
  float plon = -9999.0f;
  float param[5] = {-9999.0f, -9999.0f, -9999.0f, -9999.0f, -9999.0f};
  float clat = -9999.0f;
  float clon = -9999.0f;
  float dx = -9999.0f;
  float dy = -9999.0f;
  int nx = -9999;
  int ny = -9999;
  int ellipse = 0;
};

int DOM_init(Domain* domain);
// Decodes a domain string into `domain`, setting only the fields it gives.
int DOM_decode(const char* text, Domain* domain);
float DOM_aspect(const Domain* domain);
