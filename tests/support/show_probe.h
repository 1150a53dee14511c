// The probe of the test programs that launch files and pages (their runner is
// show_probe_main.cpp): a copy of the program that records how it was shown.
#ifndef SHOW_PROBE_H
#define SHOW_PROBE_H

#include <functional>
#include <string>

// Copies this program as show_probe.exe into the work folder: its path, or
// the empty text when the copy failed. Started, the copy writes the show
// state it was given into show_probe.txt beside itself.
std::string makeShowProbe();

// Runs the launch and waits for the probe it starts: the show state the probe
// was given ("1" normal, "3" maximised), or "" when none answered in 30 s.
// An answer left by an earlier probe is removed first.
std::string showStateOfLaunch(const std::function<void()> &launch);

#endif
