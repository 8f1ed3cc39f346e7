// Stand-in for the attribute-string parser until it is written: no pattern.
#include "image/colors.h"

int ATTR_parse_fill_pat(const char*) { return 0; }
