// Colour names, colour tables and attribute strings.
#pragma once

int ATTR_parse_fill_pat(const char* text);
