// The frame scanner of the controller-driven file transfer. The controller
// embeds its file requests as frames (ENQ, junk, STX, letter, body, ETB) in
// the terminal text stream and prints messages between them; the scanner takes
// that stream one byte at a time and reports each completed frame and message.
// It does no I/O and keeps its state between calls, so frames and messages may
// cross any number of reads. The file server in auxapi_file.cpp drives it.
#pragma once

#include <stddef.h>

#define XFER_ENQ 0x05
#define XFER_STX 0x02
#define XFER_ETB 0x17
#define XFER_EOF_MARK 0x1A
#define XFER_PROMPT '>'

// Longest frame body and message kept; the buffers hold one more byte for the NUL.
#define XFER_TEXT_MAX 4095

class TXferScan
{
public:
    enum Event {
        XS_NONE,     // nothing completed yet
        XS_FRAME,    // letter(), body(), body_len(), body_overflow()
        XS_MESSAGE,  // message(), NUL-terminated
        XS_PROMPT,   // a prompt after the close frame with no message text before it
    };

    // Without messages every byte outside a frame is ignored.
    explicit TXferScan(bool messages) : messages_(messages) {}

    Event put(unsigned char c)
    {
        switch (state_) {
            case S_BETWEEN:
                if (c == XFER_ENQ) {
                    state_ = S_ENQ;
                    return XS_NONE;
                }
                return messages_ ? message_byte(c) : XS_NONE;
            case S_ENQ:
                if (c == XFER_STX)
                    state_ = S_LETTER;
                return XS_NONE;
            case S_LETTER:
                letter_ = static_cast<char>(c);
                body_len_ = 0;
                body_overflow_ = false;
                state_ = S_BODY;
                return XS_NONE;
            case S_BODY:
                if (c == XFER_ETB) {
                    state_ = S_BETWEEN;
                    body_[body_len_] = '\0';
                    if (letter_ < 'A' || letter_ > 'F')
                        return XS_NONE;  // unknown requests are dropped without reply
                    // Only the last frame counts: a transfer that opens a file
                    // again after a close goes on past its messages.
                    closed_ = letter_ == 'E';
                    return XS_FRAME;
                }
                if (c == '\0')
                    return XS_NONE;
                if (body_len_ < XFER_TEXT_MAX)
                    body_[body_len_++] = static_cast<char>(c);
                else
                    body_overflow_ = true;
                return XS_NONE;
        }
        return XS_NONE;
    }

    // Starts the next message; the server calls it once it has handled one.
    void next_message() { msg_len_ = 0; }

    // True while the last frame was the close frame: messages then end at the
    // prompt or NUL, and a message ends the transfer.
    bool closed() const { return closed_; }

    char letter() const { return letter_; }
    const char* body() const { return body_; }
    int body_len() const { return body_len_; }
    // The body had more than XFER_TEXT_MAX bytes; the surplus was not kept.
    bool body_overflow() const { return body_overflow_; }
    const char* message() const { return msg_; }
    int message_len() const { return msg_len_; }

private:
    enum State { S_BETWEEN, S_ENQ, S_LETTER, S_BODY };

    Event message_byte(unsigned char c)
    {
        if (closed_) {
            if (c == XFER_PROMPT || c == '\0') {
                if (msg_len_ > 0)
                    return end_message();
                return c == XFER_PROMPT ? XS_PROMPT : XS_NONE;
            }
        } else if (c == '\0') {
            return XS_NONE;
        }
        msg_[msg_len_++] = static_cast<char>(c);
        if ((!closed_ && c == '\n') || msg_len_ == XFER_TEXT_MAX)
            return end_message();
        return XS_NONE;
    }

    Event end_message()
    {
        msg_[msg_len_] = '\0';
        return XS_MESSAGE;
    }

    bool messages_;
    State state_ = S_BETWEEN;
    bool closed_ = false;
    char letter_ = 0;
    bool body_overflow_ = false;
    int body_len_ = 0;
    int msg_len_ = 0;
    char body_[XFER_TEXT_MAX + 1] = {0};
    char msg_[XFER_TEXT_MAX + 1] = {0};
};
