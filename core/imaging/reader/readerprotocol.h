// SPDX-License-Identifier: MIT
// What the picture loader and kpx-read say to each other over their socket. The loader sends
// a Request with the picture's open file attached (SCM_RIGHTS); kpx-read answers with a Reply
// followed by the message (UTF-8) and the pixels (4 bytes each, rows without padding).
// A Request of kind Copy carries a socket instead: kpx-read forks a copy of itself that serves
// that socket (already prepared and walled in) and sends no reply.
// No Qt in here: both sides include it.
#pragma once

#include <cstdint>
#include <cstring>

#include <sys/socket.h>

namespace kpx::reader {

inline constexpr std::uint32_t kMagic = 0x4B505852;   // "KPXR"
// The file descriptor kpx-read finds its socket on.
inline constexpr int kSocketFd = 3;

enum class RequestKind : std::uint32_t {
    Decode = 0,        // the attached file is a picture
    Copy = 1,          // the attached file is a socket for a new copy of the reader
};

struct Request {
    std::uint32_t magic = kMagic;
    RequestKind kind = RequestKind::Decode;
    std::uint32_t fit = 0;        // 1: Placement::FitToArea
    char hint[16] = {};           // the lower-case extension, NUL-terminated
};

enum class Outcome : std::uint32_t {
    Decoded = 0,       // width x height pixels follow the message
    Refused = 1,       // the message says why
    Crashed = 2,       // the decoding process died (signal in `detail`)
    TooSlow = 3,       // it used more than its processor time
    NoMemory = 4,      // it ran out of memory
    TooBusy = 5,       // it ran past the wall-time backstop (the machine too busy to let it finish)
    EndedFromOutside = 6,   // the decoding process was killed by somebody else (signal in `detail`)
    NoDescriptors = 7,      // kpx-read ran out of file descriptors (errno in `detail`)
};

struct Reply {
    std::uint32_t magic = kMagic;
    Outcome outcome = Outcome::Refused;
    std::uint32_t width = 0, height = 0;
    std::uint32_t alpha = 0;          // 1: ARGB32, 0: RGB32
    std::uint32_t detail = 0;
    std::uint32_t messageBytes = 0;
    std::uint32_t last = 0;           // between kpx-read and its decoding process: 1 when the
                                      // process ends after this reply (the loader sees 0)
    std::uint64_t pixelBytes = 0;
};

// Sends `request` with the open file `fileFd` attached (SCM_RIGHTS). False when the other end
// has gone or the socket is full.
inline bool send_request(int socketFd, const Request &request, int fileFd)
{
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{const_cast<Request *>(&request), sizeof request};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fileFd, sizeof fileFd);
    return sendmsg(socketFd, &msg, MSG_NOSIGNAL) == ssize_t(sizeof request);
}

// The limits of the process that decodes pictures: each picture gets kCpuMilliseconds of
// processor time, its own, whatever came before it; and one process decodes kPicturesPerDecoder
// pictures at most before a fresh one takes over. Wall time is only a backstop: kpx-read ends a
// decode that has not finished after kWallSeconds, when the machine is too busy to let it.
inline constexpr int kCpuMilliseconds = 2000;
inline constexpr int kPicturesPerDecoder = 64;
inline constexpr long long kAddressSpaceBytes = 512ll * 1024 * 1024;
inline constexpr int kWallSeconds = 120;
inline constexpr unsigned kMessageLimit = 4096;

} // namespace kpx::reader
