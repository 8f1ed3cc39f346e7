// McIDAS AREA files: the 64-word directory, the navigation blocks and the
// reader that brings an AREA file (or its sync-framed broadcast stream form)
// into memory with an 8-bit raster.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The 64-word directory at the start of every AREA file (256 bytes). Words
// are held in host order after reading; the text words (comments, source
// and calibration types) keep their bytes as stored.
struct MC_area_dir {
  uint32_t status;
  uint32_t type;       // always 4; decides the byte order of the file
  uint32_t satid;      // sensor source number
  uint32_t ndate;      // nominal date, YYDDD or YYYDDD
  uint32_t ntime;      // nominal time, HHMMSS
  int32_t lcor;        // satellite line of the first stored line
  int32_t ecor;        // satellite element of the first stored element
  int32_t zcor;
  uint32_t lsiz;       // number of lines
  uint32_t esiz;       // elements per line
  uint32_t zsiz;       // bytes per element
  uint32_t lres;       // satellite lines per stored line
  uint32_t eres;       // satellite elements per stored element
  uint32_t bands;      // number of bands (interleaved by element)
  uint32_t yzprefix;   // bytes of prefix before each line's data
  uint32_t projnum;
  uint32_t cdate;
  uint32_t ctime;
  uint32_t filtmap;    // band map, one bit per band
  uint32_t imageid;
  uint32_t resvid[4];
  char comments[32];   // text, never byte-swapped
  uint32_t calkey;
  uint32_t navkey;     // byte offset of the line data from the start of the file
  uint32_t navkey2;    // byte offset of the navigation block (0: right after the directory)
  uint32_t lprefix;
  uint32_t pdl[8];
  uint32_t band8;
  uint32_t idate;
  uint32_t itime;
  uint32_t startscan;  // first scan line of a "GOES" image
  uint32_t doclen;
  uint32_t callen;
  uint32_t levlen;
  char stype[4];       // source type text
  char ctype[4];       // calibration type text
  uint32_t reserved[11];
};
static_assert(sizeof(MC_area_dir) == 256);

// Spin-scan "GOES" navigation block (128 words).
struct MC_nav_goes {
  char type[4];
  int32_t iddate;   // image date, YYDDD in the low five digits
  int32_t itime;    // image start time, HHMMSS
  int32_t otype;
  int32_t edate;    // orbit epoch date, YYMMDD
  int32_t etime;    // orbit epoch time, HHMMSS
  int32_t semima;   // semi-major axis, km * 100
  int32_t eccen;    // eccentricity * 1000000
  int32_t orbinc;   // inclination, degrees * 1000
  int32_t meana;    // mean anomaly at epoch, degrees * 1000
  int32_t perigee;  // argument of perigee, degrees * 1000
  int32_t asnode;   // right ascension of the ascending node, degrees * 1000
  int32_t declin;   // declination of the spin axis, DDDMMSS
  int32_t rascen;   // right ascension of the spin axis, DDDMMSS
  int32_t piclin;   // line of the picture centre
  int32_t spinp;    // spin period, microseconds
  int32_t deglin;   // scan angle covered by the lines, DDDMMSS
  int32_t lintot;   // scan lines; value / 100000 mod 100 = sensors per scan
  int32_t degele;   // angle covered by the elements, DDDMMSS
  int32_t eletot;   // elements per line
  int32_t pitch, yaw, roll;  // attitude, DDDMMSS
  int32_t res1, iajust, iajtim, res2, iseang, resskew, res3;
  int32_t bline1, b1timbeg, b1timend, b1count, bline2, b2timbeg, b2timend, b2count;
  int32_t gamma;    // element skew at the image start, elements * 100
  int32_t gamdot;   // skew rate, elements per hour * 100
  int32_t reserved[80];
  char memo[32];
};
static_assert(sizeof(MC_nav_goes) == 512);

// Three-axis "GVAR" navigation block (640 words).
struct MC_nav_gvar {
  char sttype[4];
  int32_t idntfr;
  int32_t imcact;
  int32_t res1[2];
  int32_t reflon, refdis, reflat, refyaw;
  int32_t ratrol, ratptc, ratyaw;
  int32_t etime[2];  // epoch, BCD
  int32_t edtime;
  int32_t imcrol, imcptc, imcyaw;
  int32_t ldr[13];
  int32_t rddr[11];
  int32_t dgl[9];
  int32_t doy[9];
  int32_t solinc;
  int32_t exptim;
  int32_t raawds[55];
  int32_t spc1[12];
  int32_t paawds[55];
  int32_t yaawds[55];
  int32_t spc2[18];
  int32_t rmawds[55];
  int32_t pmawds[55];
  int32_t imgday;  // YYYDDD, year counted from 1900
  int32_t imgtm;   // HHMMSSmmm
  int32_t imgsnd;  // 1 imager, 2 sounder
  int32_t res4[9];
  int32_t iofnc, iofec, iofni, iofei;
  int32_t res5[257];
};
static_assert(sizeof(MC_nav_gvar) == 2560);

// Polar stereographic "PS" block, also read for "MSAT".
struct MC_nav_ps {
  char type[4];
  int32_t npline;  // image line of the pole
  int32_t npelem;  // image element of the pole
  int32_t stdlat;  // standard latitude, degrees * 10000
  int32_t space;   // grid spacing at the standard latitude
  int32_t nrmlon;  // normal longitude, degrees * 10000, west positive
  int32_t equrad;  // earth radius
  int32_t eccent;
  int32_t reserved[112];
  char memo[32];
};
static_assert(sizeof(MC_nav_ps) == 512);

// Tangent cone "TANC" block.
struct MC_nav_tanc {
  char type[4];
  int32_t npline;  // image line of the pole * 10000
  int32_t npelem;  // image element of the pole * 10000
  int32_t space;   // pixel size * 1000000
  int32_t stdlat;  // standard latitude * 10000
  int32_t nrmlon;  // normal longitude * 10000, west positive
  int32_t reserved[114];
  char memo[32];
};
static_assert(sizeof(MC_nav_tanc) == 512);

// Generic block of the projection types "RECT", "MERC", "LAMB", "MOLL".
struct MC_nav {
  char type[4];
  int32_t param[119];
  char memo[32];
};
static_assert(sizeof(MC_nav) == 512);

struct IMG_mapping;

// An AREA file in memory. Only the navigation block that belongs to `type`
// is set.
struct MC_area {
  std::unique_ptr<MC_area_dir> dir;
  char type[5] = "";  // "GOES", "GVAR", "PS", "MOLL", "MSAT", "RECT", "MERC", "LAMB", "TANC" or ""
  std::unique_ptr<MC_nav_goes> navg;
  std::unique_ptr<MC_nav_gvar> navgv;
  std::unique_ptr<MC_nav_ps> navps;
  std::unique_ptr<MC_nav_tanc> navtanc;
  std::unique_ptr<MC_nav> nav;
  std::vector<uint8_t> image;  // lsiz rows of esiz bytes
  // A large raster mapped from the file instead (`image` is then empty).
  std::shared_ptr<const IMG_mapping> mapped;
};

struct IMG_report;

// The AREA part of reading one file for the frame loop: reads `filename`,
// fills the image record (size, resolution, offsets, date, `datim` label,
// `info` from the comments, pixels), handles the "output" information modes
// "date", "seq" and "file" (prints their line, returns 0), prints the
// directory at the verbose levels, sets up navigation and derives the
// image's domain. Returns 1 when an image is ready to plot, else 0 (after
// one message naming the file, or the line of an information mode).
int SAT_read_area_file(const char* filename, IMG_report* image);

// Reads an AREA file (or stream) from its beginning into `area`. Returns 0,
// or -1 after one message, which names the file when `name` is given.
int SAT_read_AREA(FILE* file, MC_area* area, const char* name = nullptr);
// Bit shift applied to element values before they are cut to 8 bits
// (plot parameter "shift"); persists from file to file.
int SAT_set_bit_shift(int n);
