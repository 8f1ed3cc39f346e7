// The table of image file formats the program reads: for each its name, the
// words and input-type numbers that select it ("input" and "in_file"), a
// quiet test on the first bytes of a file, and its reader. The frame loop
// reads every file through this table; a file read without an input type
// goes to the first format whose test accepts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct IMG_report;
struct Domain;

// What a format's test sees of a file: its name and its first bytes (at
// most SAT_PROBE_BYTES).
struct SAT_probe {
  const char* name = "";
  const uint8_t* head = nullptr;
  size_t size = 0;
};
constexpr size_t SAT_PROBE_BYTES = 65536;

// Settings a reader may ask for.
struct SAT_read_settings {
  // Fills the domain the image will be remapped onto, its grid sized as the
  // plot's image area; false when the plot shows no map. Sizing it installs
  // that domain as the current projection, so it is only done on request.
  std::function<bool(Domain*)> plot_area;
};

// One input word and the input type it selects.
struct SAT_input_word {
  const char* word;
  int type;
  const char* conv;  // name convention the word switches to; null keeps it
};

struct SAT_reader {
  const char* name;  // as messages name the format: "AREA", "GINI", ...
  const char* a_file;  // the same in a sentence: "an AREA file", "a GINI file"
  // Input words of the "input" resource; empty for formats that are
  // recognised but not read yet.
  std::span<const SAT_input_word> words;
  // Quiet: prints nothing, decides from the bytes alone.
  bool (*identify)(const SAT_probe& probe);
  // Fills `image` (its source, type, date label, domain and pixels), sets
  // how it is located (SAT_set_tran_sat) and prints what it read at the
  // verbose levels. Returns 0, or -1 after one message that names the file
  // and what is wrong with it.
  int (*read)(const char* name, IMG_report* image, const SAT_read_settings& settings);

  bool reads() const { return !words.empty(); }
  // The first input word (the one help and messages show), "" for none.
  const char* word() const { return words.empty() ? "" : words.front().word; }
};

// Every format, in the order the tests are tried.
std::span<const SAT_reader> SAT_readers();
// The format of an input-type number; null for an unknown number.
const SAT_reader* SAT_reader_of_type(int type);
// The format of an "input" word (compared without case); null when none.
const SAT_input_word* SAT_input_word_of(const char* word);
// The first format whose test accepts the bytes; null when none does.
const SAT_reader* SAT_identify(const SAT_probe& probe);
// Reads the first bytes of `path` into `head`: 0, or -1 when it cannot be
// opened or read (a directory, a missing file).
int SAT_probe_load(const char* path, std::vector<uint8_t>& head);

// The printout of the image every reader but AREA's ends with: "Date:",
// "Info:" and "Image domain:" at the verbose level.
void SAT_print_image(const IMG_report* image);
