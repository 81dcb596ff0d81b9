// The entries the four built-in saturation and vibrance tables are known by, shared by the generator that must meet
// them and the tests that check the tables built into the converter. Tables in the order saturation -100,
// saturation +100, vibrance -100, vibrance +100.
#pragma once

constexpr int kColorTableAnchorTables = 4;

struct ColorTableAnchor_t
{
	int m_nIndex[3];                             // input table indices, each 0..31
	int m_nOut[kColorTableAnchorTables][3];      // the output of every table in 255ths
};

inline constexpr ColorTableAnchor_t kColorTableAnchors[] = {
	{{31, 0, 0}, {{146, 146, 146}, {255, 0, 0}, {255, 137, 137}, {255, 0, 0}}},
	{{0, 31, 0}, {{219, 219, 219}, {0, 255, 0}, {137, 255, 137}, {0, 255, 0}}},
	{{0, 0, 31}, {{0, 0, 0}, {0, 0, 255}, {137, 137, 255}, {0, 0, 255}}},
	{{31, 16, 0}, {{179, 179, 179}, {255, 24, 0}, {255, 174, 137}, {255, 132, 0}}},
	{{20, 10, 5}, {{114, 114, 114}, {201, 1, 0}, {160, 113, 99}, {166, 76, 17}}},
	{{16, 16, 0}, {{132, 132, 132}, {132, 132, 0}, {132, 132, 68}, {132, 132, 0}}},
};
