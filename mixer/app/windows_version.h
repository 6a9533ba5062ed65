#pragma once
// The Windows version tests of the start-up decisions (Direct2D and its defaults).

// 1 when the running Windows is at least 6.0 with Service Pack 2 (which 0) or at least 6.1
// (which 1), comparing major version, minor version, service-pack major and service-pack minor
// in that order; else 0.
int IsWindowsVersionAtLeast(int which);
