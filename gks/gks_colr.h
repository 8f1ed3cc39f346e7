// Kernel colour table helpers shared by the attribute setters.
#pragma once

// Checks a colour index for a setter named `fn`: valid range, print-only
// indices on the window types (replaced by 1), and colour cells never set
// up. Reports the refusal and returns -1, else 0 with *i possibly replaced.
int gcheck_colr_ind(const char* fn, int* i);
// Sets the background colour of the workstation (slot 256) and marks it set.
void gset_back_rgb(float r, float g, float b);
