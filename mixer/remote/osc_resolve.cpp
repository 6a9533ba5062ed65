// Host-name lookup of the OSC sockets: getaddrinfo is the same call on Winsock and POSIX.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "remote/osc_socket.h"

namespace osc_socket {

int Resolve(const char* host, std::uint32_t* address) {
    if (host == nullptr || host[0] == '\0' || address == nullptr) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    int ok = 0;
    if (found->ai_addr != nullptr && found->ai_addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, found->ai_addr, sizeof(in));
        *address = in.sin_addr.s_addr;
        ok = 1;
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace osc_socket
