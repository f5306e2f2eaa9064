#pragma once

#include <cstdint>

// What SetColors, ClearScreen and WaitKey do when no window is open: act on the console, in a
// way that is safe for scripts (no escape sequences into files or pipes, no wait on a closed
// input).

// Sets the terminal's text colours from the low four bits of each value (console colour
// indexes: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright). Sends nothing when standard output
// is not a terminal.
void ConsoleSetColors(uint32_t foreground, uint32_t background);

// Clears the terminal and homes its cursor; sends nothing when standard output is not a terminal.
void ConsoleClear();

// Waits for one key: from a terminal in raw mode (restored afterwards), otherwise one byte of
// standard input, returning at once at its end or on a read error.
void ConsoleWaitKey();
