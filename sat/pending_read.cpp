// Stand-in for the AREA reader's bit-shift setting until the reader exists.
int SAT_set_bit_shift(int) { return 0; }
