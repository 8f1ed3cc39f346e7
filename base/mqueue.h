// Loop-window link: the client side of the System V message queue through
// which a plotting program exchanges resources with a running loop window.
//
// Every message is a type and 120 bytes of text. The first text byte is a
// code written as '0' + code (so -1 is "/"), the rest a NUL-terminated text
// of at most 118 characters. Clients send with type 1 and their channel
// number as code; the window answers a new connection with type 2 and a
// client's other messages with the client's channel number as type.
#pragma once

#include <string>
#include <string_view>

constexpr int MQ_TEXT_SIZE = 120;
// Longest text after the code byte, leaving room for the NUL.
constexpr int MQ_MAX_TEXT = MQ_TEXT_SIZE - 2;
// Message types: client to window, window's answer to a connection request.
constexpr long MQ_TO_WINDOW = 1;
constexpr long MQ_CONNECT_ANSWER = 2;
// The code of a connection request and of the window's acceptance.
constexpr int MQ_CODE_CONNECT = -1;
constexpr int MQ_CODE_ACCEPT = 2;
// Highest channel number: the channel is also sent as a one-byte code.
constexpr int MQ_MAX_CHANNEL = 127 - '0';
// MQ_open failures other than a missing queue (refused owner, no permission).
constexpr int MQ_OPEN_FAILED = -2;

using MQ_handler = void (*)();

// Opens the existing queue with key n + offset. Returns its id, -1 when no
// such queue exists, MQ_OPEN_FAILED for any other failure, including a queue
// that belongs to another user.
int MQ_open(int n);
// Connection handshake; returns the new channel number, or -1.
int MQ_connect(int qid);
// Sends the formatted text (cut to 118 characters) with message type 1.
// Returns the send result (0, or -1).
int MQ_put(int qid, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Waits for the next message of type `channel`; its text goes to `buffer` and
// its code is returned. A receive failure gives -1 and an empty buffer; a
// window that does not answer within the timeout calls the alarm handler.
int MQ_get(int qid, int channel, std::string& buffer);
// Removes every waiting message of `type` without waiting.
int MQ_clear(int qid, long type);

void MQ_enable_alarm();
void MQ_disable_alarm();
void MQ_timeout(int seconds);
void MQ_timeout_func(MQ_handler handler);
void MQ_offset(int n);
void MQ_settype(int type);
// "Queue not responding!!" and exit status 7.
[[noreturn]] void MQ_intrp();

// One message as it travels: used by MQ_put and by the loop-window side.
// Returns 0, or -1 when the send fails.
int MQ_send(int qid, long type, int code, std::string_view text);
// Takes one message of `type`: 1 when one was taken (code and text filled),
// 0 when none waits (only without `wait`), -1 on failure. With `wait` the
// call blocks until a message comes or a signal interrupts it (then 0).
int MQ_receive(int qid, long type, int& code, std::string& text, bool wait = false);
