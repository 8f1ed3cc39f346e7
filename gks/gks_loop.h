// Frames of an animation on the program's own window: one off-screen pixmap
// per image, shown in turn with a delay per frame.
#pragma once

constexpr int GMAX_FRAMES = 128;
// Frame references besides the numbers 0 to 127.
enum : int { GFRAME_LAST = -1, GFRAME_CUR = -2, GFRAME_BASE = -3 };

int ginit_loop();
int gcreate_frame(int n);
int gclear_frame(int n);
int gselect_frame(int n);
int gcopy_frame(int dest, int src);
int gswitch_frame(int a, int b);
int gdisplay_frame(int n);
int gdelete_frame(int n);
int gdelete_all_frames();
int ginc_frame(int step);
int gset_looping(int on);
int gtoggle_loop(int v);
int gget_looping();
int ginc_loop_delay(float d);
float gget_loop_delay();
int gloop_sleep();
int gget_num_images();
int gget_cur_frame();
// The surface of frame n (a pixmap on the X11 window), 0 when none.
unsigned long gget_frame_id(int n);
int gset_loop_title(int on);

// Loop order and range (0 backward, 1 forward, 2/3 back and forth).
int gset_loop_direct(int d);
int gset_loop_range(int start, int end);
// The delay of frame n in seconds (-1 when there is no such frame).
float gget_frame_delay(int n);
// Sets the delay of every frame but the last and the pause on the last
// (seconds; a negative value leaves that one alone).
int gset_loop_delays(float delay, float pause);
float gget_loop_pause();
