#pragma once
// A UDP socket on 127.0.0.1 at a port the system picks, for the peers of the whole-program tests
// and the benchmarks, and the percentiles the benchmarks report.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// The socket, with its port in *port; -1 when none can be had.
inline int BindLoopbackSocket(int* port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

// A port that was free a moment ago, for a program under test to bind.
inline int FreeLoopbackPort() {
    int port = 0;
    const int s = BindLoopbackSocket(&port);
    if (s >= 0) close(s);
    return port;
}

// The value at quantile q (0..1) of v, nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
