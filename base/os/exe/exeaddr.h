// IPv4 socket addresses and asynchronous host-name lookups.
#pragma once

#include "base/core/types.h"

// An IPv4 socket address: the system's 16-byte IPv4 address record followed by reserved zero bytes.
// Callers copy and compare it as 24 bytes, so its layout is fixed.
struct ExeAddr {
    u16 family;     // EXE_ADDR_FAMILY_INET
    u16 port;       // network byte order
    u32 address;    // network byte order
    u8 zero[8];     // rest of the system record, always zero
    u8 reserved[8]; // always zero
};
static_assert(sizeof(ExeAddr) == 24, "an ExeAddr is 24 bytes");

constexpr u16 EXE_ADDR_FAMILY_INET = 2;

// Formats of ExeAddrToString.
constexpr u32 EXE_ADDR_FORMAT_IP = 0;      // "1.2.3.4"
constexpr u32 EXE_ADDR_FORMAT_IP_PORT = 1; // "1.2.3.4:6112"

// Parses a dotted IPv4 address with an optional ":port". Each part starts with a decimal digit and is
// read with automatic base (0x... hexadecimal, a leading 0 octal); missing trailing parts are 0, so
// "10.1" is 10.1.0.0. Without ":port" the default port is used; the port must be 1-65535 and the address
// must not be all zero. False (and a zeroed address) on malformed text.
bool ExeAddrFromString(ExeAddr *addr, const wchar *str, u32 defaultPort);
// Writes the address (and port) into the buffer, always terminated; returns the characters written.
u32 ExeAddrToString(const ExeAddr &addr, wchar *buffer, u32 chars, u32 format);
// Orders by the stored (network-order) address value, then by the stored port value.
s32 ExeAddrCompare(const ExeAddr &a, const ExeAddr &b);
bool ExeAddrEqualIp(const ExeAddr &a, const ExeAddr &b);
// Port in host byte order.
u16 ExeAddrGetPort(const ExeAddr &addr);
void ExeAddrSetPort(u16 port, ExeAddr *addr);

// Called exactly once per lookup on the "ExeLookup" thread, with the name as it was passed and the
// addresses found (each with the lookup's port), or with count 0 and null when the lookup failed or was
// cancelled. The user key is the caller's own value (pointer-sized so that it can carry a pointer).
using ExeLookupProc = void (*)(unsigned_ptr userKey, const wchar *name, u32 addrCount, const ExeAddr *addrs);

// Looks a host name up; a ":port" behind the name replaces the default port unless it is 0. A name the
// host map lists is answered from there: the file that the environment variable TN_HOSTS names, with
// lines "name address" (dotted IPv4, or "-" for a name without addresses; '#' starting a comment), read
// at each lookup. Other names go to the
// system's resolver. The cancel
// id (odd, never 0) goes to *cancelId. Starts the executive.
void ExeLookupStart(u32 *cancelId, ExeLookupProc lookupProc, const wchar *name, u32 defaultPort,
                    unsigned_ptr userKey);
// Cancels the lookups of the procedure with this cancel id, all of them with id 0. Each still calls its
// procedure once, with no addresses, on the lookup thread.
void ExeLookupCancel(ExeLookupProc lookupProc, u32 cancelId);
// At exit: ends the lookup thread; lookups still pending complete with no addresses.
void ExeLookupShutdown(u32 waitMs);
