// Compiled sprite sheets (the sheet resource of an old texture, or a sheet file) and the make-sheet text written
// from them.
#pragma once

#include <plinth0/platform.h>

#include <string>
#include <vector>

class CUtlBuffer;

struct SheetFrame_t
{
	float m_flDisplayTime = 0.0f;
	int m_nRectCount = 4;
	// Left, top, right, bottom in texture coordinates; four zeros: an unused rectangle.
	float m_Rects[4][4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
};

enum SheetSequenceFlags_t
{
	SHEET_SEQUENCE_CLAMP = 0x1,      // plays once instead of looping
	SHEET_SEQUENCE_COLOR_ONLY = 0x2, // the "-rgb" channel group
	SHEET_SEQUENCE_ALPHA_ONLY = 0x4, // the "-a" channel group
};

struct SheetSequence_t
{
	bool m_bPresent = false; // false: an empty slot between numbered sequences
	int m_nFlags = 0;
	std::vector<SheetFrame_t> m_Frames;
};

enum SheetReadResult_t
{
	SHEET_READ_OK,
	SHEET_READ_BAD_VERSION, // the first word is not 1
	SHEET_READ_TRUNCATED,   // a count or record runs past the bytes there
	SHEET_READ_BAD_SLOT,    // a sequence number below 0 or at the slot limit
	SHEET_READ_CROPPED,     // a rectangle with a negative left or top (cropped frames)
};

// Sequence numbers name slots below this; a sheet needing more is refused before anything grows.
constexpr int SHEET_MAX_SLOTS = 1024;

// Reads a sheet (little-endian) into slots indexed by sequence number. A taken slot sends the sequence to the first
// empty slot above it, else after the last one.
SheetReadResult_t ReadSheetData(const void* data, int size, std::vector<SheetSequence_t>& slots);

// The make-sheet text of the slots; the rectangles name imageFileName, in pixels of a width x height image.
void ComposeMakeSheetText(const std::vector<SheetSequence_t>& slots, const char* imageFileName, int width, int height,
                          std::string& text);

// Turns the sheet resource of an old texture (ztfFullPath) into the make-sheet file mksFullPath, opened in the depot
// as a copy of the old file. Nothing is copied or written unless the whole sheet reads.
bool ConvertSheetResourceToMks(CUtlBuffer& sheetData, const char* ztfFullPath, const char* mksFullPath,
                               const char* imageFileName, int width, int height);

// The warnings of the sheet conversion, kept in order for the particle conversion's report.
const std::vector<std::string>& GetSpriteSheetWarnings();
void ClearSpriteSheetWarnings();
