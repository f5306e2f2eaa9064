#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "font/BitmapFont.h"

// Opens the 640x480 window, loads the font's page image, paints the blue background, draws the
// eight sample lines and waits for a key; then releases the page image. The screen stays open.
// Nothing fails: a window or page that cannot be had only leaves the screen without text.
void RunDemo(BitmapFont& font, const std::string& fileName);

// The demo's screen: 640 x 480 pixels, the blue background, and eight lines drawn from x 10.
constexpr int32_t kDemoWidth = 640;
constexpr int32_t kDemoHeight = 480;
constexpr uint32_t kDemoBackground = 0xFF2850A0u;  // Red 40, green 80, blue 160.
constexpr int32_t kDemoLeft = 10;
constexpr int32_t kDemoLineCount = 8;

// The eight sample lines: the descriptor's file name as given, "Hello World ! 0123456789",
// nearly all printable ASCII in three lines, the pangram, "Push Any Key" and an empty line.
std::array<std::string, kDemoLineCount> DemoLines(const std::string& fileName);

// The top of the demo's line index: 10 + index x (|size| + 2), in 32 bits that wrap.
int32_t DemoLineTop(const BitmapFont& font, int32_t index);
