// The probe of the test programs that launch files and pages (their runner is
// show_probe_main.cpp): a copy of the program that records how it was shown.
#ifndef SHOW_PROBE_H
#define SHOW_PROBE_H

#include <string>

// Copies this program as show_probe.exe into the work folder: its path, or
// the empty text when the copy failed. Started, the copy writes the show
// state it was given into show_probe.txt beside itself.
std::string makeShowProbe();

#endif
