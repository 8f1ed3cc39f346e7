// Web loop writer: frames, values, index and page in one directory, each
// file renamed into place from a temporary name of this process.
#include "imgfile/web_loop.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/atomic_file.h"
#include "base/files.h"
#include "base/mess.h"
#include "imgfile/png.h"
#include "image/img_tool.h"

namespace {

// None of these three names ends in ".png" or ".values.js", so own_file_name never accepts them
// from an old index and forget_previous_run never queues them for removal.
const char* const kIndex = "index.json";
const char* const kIndexScript = "index.js";
const char* const kPage = "index.html";

// JSON string literal.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A number for JSON: missing values (and anything not finite) are null.
std::string number(double v, const char* format = "%.6g") {
  // -9999.0 is the missing-value mark of WebView's domain and lattice. It, NaN and the infinities
  // become null, which the page's latLonAt tests for.
  if (!std::isfinite(v) || v == -9999.0) return "null";
  char buf[32];
  snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Base64 with '=' padding. The loop packs each three bytes into 24 bits and emits four 6-bit
// digits, and the tail handles one or two leftover bytes: 0x4D 0x61 gives v = 0x4D6100, digits 19,
// 22 and 4, so "TWE=".
std::string base64(const std::vector<uint8_t>& in) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes: 7 bytes reserve (9 / 3) * 4 = 12.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
  }
  if (i < in.size()) {
    const bool two = i + 1 < in.size();
    const uint32_t v = uint32_t(in[i]) << 16 | (two ? uint32_t(in[i + 1]) << 8 : 0);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += two ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// zlib stream of `in` (the page inflates it with the browser's
// DecompressionStream("deflate")).
bool deflate_bytes(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  // compressBound is the worst-case output size, so compress2 cannot run out of room. On success
  // `size` holds the real length, which the resize keeps.
  uLongf size = compressBound(uLong(in.size()));
  out.assign(size, 0);
  if (compress2(out.data(), &size, in.data(), uLong(in.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
  out.resize(size);
  return true;
}

// A file name this writer made: no directory part, one of its endings.
bool own_file_name(const std::string& name) {
  // Names with a slash or a leading dot are refused, so a name read back from an old index cannot
  // point outside the directory. `ends` needs the name to be longer than the ending, so a bare
  // ".png" fails.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return false;
  auto ends = [&](const char* e) {
    const size_t n = strlen(e);
    return name.size() > n && name.compare(name.size() - n, n, e) == 0;
  };
  return ends(".png") || ends(".values.js");
}

}  // namespace

void WebLoop::set_dir(const std::string& dir) {
  dir_ = dir;
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  char run[64];
  // The process id and the start time in seconds, e.g. "4321-t". index_json appends generation_ to
  // make the run stamp that the page puts into its reload queries.
  snprintf(run, sizeof run, "%ld-%ld", long(getpid()), long(time(nullptr)));
  run_ = run;
}

void WebLoop::set_timing(float delay, float pause, int poll_seconds) {
  delay_ = delay;
  pause_ = pause;
  // Negative periods become 0, which the page reads as no polling.
  poll_ = poll_seconds > 0 ? poll_seconds : 0;
}

std::string WebLoop::path(const std::string& name) const { return dir_ + "/" + name; }

// Through a temporary beside the name, renamed onto it once whole.
bool WebLoop::write_text(const std::string& name, const std::string& text) const {
  AtomicFile f(path(name).c_str());
  // True only when the file opened, every byte was written and the commit succeeded; errno in the
  // warning is whatever the failing step left.
  if (f && fwrite(text.data(), 1, text.size(), f.get()) == text.size() && f.commit()) return true;
  MESS_print(MESS_WARN, "WebLoop: Unable to write %s: %s\n", path(name).c_str(), strerror(errno));
  return false;
}

// A name a frame of the loop uses. Files of frames that left the loop may
// be written again: the page learns from the index's run stamp that frames
// of the same name may have changed.
bool WebLoop::taken(const std::string& name) const {
  // Linear search over the frames still in the loop, checking both the PNG and the values name.
  // Names of dropped or doomed frames do not count, so add may reuse them.
  for (const Frame& f : frames_)
    if (f.file == name || f.values == name) return true;
  return false;
}

bool WebLoop::add(const IMG_report& picture, const std::string& stem, const std::string& label,
                  const WebValues* values) {
  // Nothing happens before set_dir has been given a non-empty directory.
  if (!active()) return false;
  // The directory check and the cleanup of a previous run happen only on the first add; started_
  // keeps them from repeating.
  if (!started_ && !FILE_is_dir(dir_.c_str())) {
    FILE_make_dir(dir_.c_str());
    if (!FILE_is_dir(dir_.c_str())) {
      MESS_print(MESS_WARN, "WebLoop: Unable to make the directory %s\n", dir_.c_str());
      return false;
    }
  }
  // Files named by an old index.json are queued in doomed_ and removed at the first successful
  // write_index, unless a frame of this run has taken the name by then.
  if (!started_) forget_previous_run();
  started_ = true;
  // An empty stem becomes "frame", and any character other than a letter, digit, '-' or '_'
  // becomes '_': "a b/c" turns into "a_b_c".
  std::string base = stem.empty() ? "frame" : stem;
  for (char& c : base)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  Frame f;
  f.label = label;
  std::string name = base;
  // The suffix counts from 2 until neither the PNG nor the values name is in use: "frame",
  // "frame-2", "frame-3".
  for (int k = 2; taken(name + ".png") || taken(name + ".values.js"); ++k)
    name = base + "-" + std::to_string(k);
  base = name;
  f.file = base + ".png";
  // PNG_write too writes a temporary and renames it.
  if (PNG_write(path(f.file).c_str(), &picture) != 1) {
    MESS_print(MESS_WARN, "WebLoop: Unable to write %s\n", path(f.file).c_str());
    return false;
  }
  // Values are written only when both sizes are positive and the data holds exactly width * height
  // bytes. Otherwise, or when deflate fails, the frame simply has no values file and add still
  // succeeds.
  if (values && values->width > 0 && values->height > 0 &&
      values->data.size() == size_t(values->width) * size_t(values->height)) {
    std::vector<uint8_t> packed;
    if (deflate_bytes(values->data, packed)) {
      f.values = base + ".values.js";
      // The script calls the page's satLoopValues with the PNG name as key, the placement and
      // size, and the deflated bytes as base64 text.
      const std::string text = "satLoopValues(" + quoted(f.file) + "," + std::to_string(values->x) + "," +
                               std::to_string(values->y) + "," + std::to_string(values->width) + "," +
                               std::to_string(values->height) + "," + quoted(base64(packed)) + ");\n";
      if (!write_text(f.values, text)) {
        // The frame is not added, so its PNG, already written, is queued for removal with the next
        // index.
        doomed_.push_back(f.file);
        return false;
      }
    }
  }
  // The frame reaches the page only through the next write_index.
  frames_.push_back(f);
  return true;
}

void WebLoop::drop_oldest() {
  if (frames_.empty()) return;
  // Files are only queued here; write_index removes them once an index without them is in place,
  // skipping any name a later frame has reused.
  doomed_.push_back(frames_.front().file);
  if (!frames_.front().values.empty()) doomed_.push_back(frames_.front().values);
  frames_.erase(frames_.begin());
}

void WebLoop::restart() {
  while (!frames_.empty()) drop_oldest();
  // A new generation changes the run stamp, so the page drops its cached frames and values and
  // reloads frames whose names come back.
  ++generation_;
}

// The frames a previous run left in the directory are this run's to
// remove once its own index is in place.
void WebLoop::forget_previous_run() {
  FILE_handle f(fopen(path(kIndex).c_str(), "rb"));
  if (!f) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f.get())) > 0 && text.size() < (size_t(1) << 24)) text.append(buf, n);
  for (const char* key : {"\"file\":", "\"values\":"}) {
    // A plain text scan rather than a JSON parse: after each occurrence of a key, the text between
    // the next two quotes is taken, so "file": "a.png" yields a.png. Both keys are scanned over
    // the whole text.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const size_t open = text.find('"', at + strlen(key));
      const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
      // A string with no closing quote ends the scan for that key.
      if (close == std::string::npos) break;
      const std::string name = text.substr(open + 1, close - open - 1);
      if (own_file_name(name)) doomed_.push_back(name);
    }
  }
}

std::string WebLoop::index_json() const {
  const WebView& v = view_;
  const Domain& d = v.domain;
  std::string j = "{\n";
  j += "  \"title\": " + quoted(v.title) + ",\n";
  j += "  \"width\": " + std::to_string(v.width) + ",\n";
  j += "  \"height\": " + std::to_string(v.height) + ",\n";
  j += "  \"delay\": " + number(delay_, "%.3f") + ",\n";
  j += "  \"pause\": " + number(pause_, "%.3f") + ",\n";
  j += "  \"poll\": " + std::to_string(poll_) + ",\n";
  j += "  \"run\": " + quoted(run_ + "-" + std::to_string(generation_)) + ",\n";
  j += "  \"panel\": {\"x\": " + std::to_string(v.panel_x) + ", \"y\": " + std::to_string(v.panel_y) +
       ", \"width\": " + std::to_string(v.panel_width) + ", \"height\": " + std::to_string(v.panel_height) +
       "},\n";
  j += "  \"domain\": {\"text\": " + quoted(v.domain_text) + ", \"proj\": " + std::to_string(d.proj) +
       ", \"plat\": " + number(d.plat) + ", \"plon\": " + number(d.plon) + ", \"param\": [";
  // Exactly five projection parameters are written.
  for (int i = 0; i < 5; ++i) j += (i ? ", " : "") + number(d.param[i]);
  j += "], \"clat\": " + number(d.clat, "%.7g") + ", \"clon\": " + number(d.clon, "%.7g") +
       ", \"dx\": " + number(d.dx, "%.7g") + ", \"dy\": " + number(d.dy, "%.7g") +
       ", \"nx\": " + std::to_string(d.nx) + ", \"ny\": " + std::to_string(d.ny) +
       ", \"ellipse\": " + std::to_string(d.ellipse) + "},\n";
  j += "  \"lattice\": {\"x\": " + std::to_string(v.lattice_x) + ", \"y\": " + std::to_string(v.lattice_y) +
       ", \"step\": " + std::to_string(v.lattice_step) + ", \"nx\": " + std::to_string(v.lattice_nx) +
       ", \"ny\": " + std::to_string(v.lattice_ny) + ",\n    \"lat\": [";
  // Row by row with lattice_nx values per row; the page reads point (i, j) at lat[j * nx + i].
  for (size_t i = 0; i < v.lat.size(); ++i) j += (i ? "," : "") + number(v.lat[i], "%.5f");
  j += "],\n    \"lon\": [";
  for (size_t i = 0; i < v.lon.size(); ++i) j += (i ? "," : "") + number(v.lon[i], "%.5f");
  j += "]},\n";
  j += "  \"frames\": [";
  for (size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    // Frames in loop order, oldest first; the values key is left out for frames without one.
    j += std::string(i ? "," : "") + "\n    {\"file\": " + quoted(f.file) + ", \"label\": " + quoted(f.label);
    if (!f.values.empty()) j += ", \"values\": " + quoted(f.values);
    j += "}";
  }
  j += "\n  ]\n}\n";
  return j;
}

bool WebLoop::write_index() {
  if (!active()) return false;
  bool ok = true;
  // The page is written once per process; after a failure it is tried again at the next
  // write_index.
  if (!page_written_) {
    ok = write_text(kPage, WEB_page());
    page_written_ = ok;
  }
  const std::string json = index_json();
  // The call comes before `&& ok`, so every write is attempted even after an earlier one failed;
  // index.js, which a page opened from the file system reads, comes last.
  ok = write_text(kIndex, json) && ok;
  ok = write_text(kIndexScript, "satLoopIndex(" + json + ");\n") && ok;
  // After any failure doomed_ is kept, so the old files stay until an index is written.
  if (!ok) return false;
  for (const std::string& name : doomed_)
    if (!taken(name)) unlink(path(name).c_str());
  doomed_.clear();
  return true;
}
