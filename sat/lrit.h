// LRIT image segment files: a chain of typed header records (3-byte prefix:
// type, big-endian length including the prefix) followed by the image data,
// raw (8 or 16 bits a pixel) or JPEG with 12-bit samples.
#pragma once

struct IMG_report;

// Reads one segment file into `image`, with a satellite-view domain when
// the navigation record names a geostationary projection. Returns 0, or -1
// after an error message; no error ends the program.
int SAT_read_LRIT(const char* name, IMG_report* image);

// The steps of SAT_read_LRIT, on one module-held file.
// Opens `path`: 1, or 0 after "Unable to open LRIT file: %s".
int LRIT_open(const char* path);
int LRIT_close();
// Reads one header record: 1 while records remain, 0 when the header is
// complete or the file ends, -1 for a record that does not fit the file or
// is too short for its own fields.
int LRIT_header();
// Reads every header record and fills the image record and its domain: 0,
// or -1 for a bad record or a missing image size.
int LRIT_read_header(IMG_report* image);
// Header, then pixels: 0, or -1 for a bad header, an unsupported pixel
// layout or undecodable JPEG data.
int LRIT_read(IMG_report* image);
