// Defaults files: key/value lines with tags and IF/ELIF/ELSE/END sections,
// keys matched as "*" patterns against "program.resource" names.
#pragma once

#include <string>

int DEF_prog(const char* name);
int DEF_name(const char* title);
const char* DEF_title();
int DEF_clr_tag();
int DEF_tag(const char* tag);
int DEF_open(const char* entry);
// Reads the next pair: 1 for a pair, -1 at end of file.
int DEF_get(std::string& key, std::string& value);
int DEF_close();
int DEF_cmp(const char* resource, const char* key);
int DEF_valid(const char* key);
std::string DEF_parse_name(const char* key);
int DEF_env(const char* resource, const char* variable, std::string& result);
void DEF_reset();
