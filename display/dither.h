// Ordered two-colour dithering inside an enhancement bin.
#pragma once

// 1 when pixel (x, y) (column, row) takes the dither colour at `level` of
// `mode` (3: 3 x 3 patterns, levels 0-9; 5: 5 x 5 patterns, levels 0-25),
// else 0. Any other mode gives 0.
int DITHER_val(int mode, int level, int x, int y);
