/*
 * Turns the sprite sheet data of an old texture into a make-sheet text file in the new tree. The
 * bytes pass through a bounds-checked reader into slots, whose index becomes the sequence number
 * in the text. That text is composed in memory before the target file is added to the depot and
 * overwritten with it. Texture coordinates become pixel corners on the way, which is why the
 * image's width and height are needed. Warnings raised here go both to the particle import report
 * and to a list that grows until it is cleared.
 */
#include <quarn1importlib/spritesheet.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/particlematerials.h>

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// This size and the next bound the counts a sheet claims before memory is taken for them: with 680
// bytes left, at most 680 / 68 = 10 frames can follow.
constexpr int kSequenceHeaderBytes = 16; // number, flags, frame count, an unused float
constexpr int kFrameBytes = 4 + 4 * 4 * 4; // display time, four rectangles

std::vector<std::string>& SpriteSheetWarningList()
{
	static std::vector<std::string> s_Warnings;
	return s_Warnings;
}

void ReportSheetWarning(const CBufferString& text)
{
	ReportParticleImportWarning(text.Get());
	SpriteSheetWarningList().emplace_back(text.Get());
}

// Little-endian reads within the bytes there.
class CSheetReader
{
public:
	// Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
	// A negative size counts as empty.
	CSheetReader(const void* data, int size) : m_pData(static_cast<const uint8*>(data)), m_nSize(size > 0 ? size : 0)
	{
	}
	int Remaining() const { return m_nSize - m_nPos; }
	bool ReadInt(int32& out)
	{
		uint32 bits;
		if (!ReadWord(bits))
			return false;
		std::memcpy(&out, &bits, sizeof(out));
		return true;
	}
	bool ReadFloat(float& out)
	{
		uint32 bits;
		if (!ReadWord(bits))
			return false;
		std::memcpy(&out, &bits, sizeof(out));
		return true;
	}

private:
	bool ReadWord(uint32& out)
	{
		// A failed read leaves both the position and the caller's value as they were.
		if (!m_pData || Remaining() < 4)
			return false;
		const uint8* p = m_pData + m_nPos;
		// Built byte by byte, so neither the host's byte order nor the alignment of the data
		// matters: 01 02 00 00 reads as 513.
		out = uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
		m_nPos += 4;
		return true;
	}
	const uint8* m_pData;
	int m_nSize;
	int m_nPos = 0;
};

// The slot a sequence numbered number takes: its own, the first empty one above, else a new one at the end.
int PlaceSequence(std::vector<SheetSequence_t>& slots, int number)
{
	if (number >= static_cast<int>(slots.size()))
	{
		slots.resize(std::size_t(number) + 1);
		return number;
	}
	for (int slot = number; slot < static_cast<int>(slots.size()); ++slot)
		if (!slots[std::size_t(slot)].m_bPresent)
			return slot;
	slots.emplace_back();
	return static_cast<int>(slots.size()) - 1;
}

// A corner in pixels: coordinate x size - 0.5 in single precision, truncated toward zero. Values no int holds (a
// damaged sheet) are held at the ends of the range instead of being converted undefined.
int CornerPixel(float coordinate, int size)
{
	const float value = coordinate * float(size) - 0.5f;
	// Tested first, because a NaN fails both range comparisons below and would reach the
	// conversion.
	if (std::isnan(value))
		return 0;
	// 2147483520 is the largest float below 2^31; the next one up no longer fits an int.
	if (value >= 2147483520.0f)
		return 2147483647;
	if (value <= -2147483648.0f)
		return -2147483647 - 1;
	return static_cast<int>(value);
}
} // namespace

// Fills slots as it goes, so after any result but SHEET_READ_OK they may hold part of a sheet and
// should not be used. A sheet with no sequences is valid and leaves slots empty.
SheetReadResult_t ReadSheetData(const void* data, int size, std::vector<SheetSequence_t>& slots)
{
	slots.clear();
	CSheetReader reader(data, size);
	int32 version = 0;
	if (!reader.ReadInt(version) || version != 1)
		return SHEET_READ_BAD_VERSION;
	int32 sequenceCount = 0;
	if (!reader.ReadInt(sequenceCount) || sequenceCount < 0 || sequenceCount > reader.Remaining() / kSequenceHeaderBytes)
		return SHEET_READ_TRUNCATED;
	for (int32 s = 0; s < sequenceCount; ++s)
	{
		int32 number = 0;
		int32 flags = 0;
		int32 frameCount = 0;
		float unused = 0.0f;
		if (!reader.ReadInt(number) || !reader.ReadInt(flags) || !reader.ReadInt(frameCount) || !reader.ReadFloat(unused))
			return SHEET_READ_TRUNCATED;
		if (number < 0 || number >= SHEET_MAX_SLOTS)
			return SHEET_READ_BAD_SLOT;
		if (frameCount < 0 || frameCount > reader.Remaining() / kFrameBytes)
			return SHEET_READ_TRUNCATED;
		// A taken slot can push a sequence past the limit too: every slot stays below it.
		const int slot = PlaceSequence(slots, number);
		// Reached just by the append in PlaceSequence, as number itself is below the limit;
		// pop_back therefore removes exactly the slot just added.
		if (slot >= SHEET_MAX_SLOTS)
		{
			slots.pop_back();
			return SHEET_READ_BAD_SLOT;
		}
		SheetSequence_t& sequence = slots[std::size_t(slot)];
		sequence.m_bPresent = true;
		sequence.m_nFlags = flags;
		sequence.m_Frames.resize(std::size_t(frameCount));
		for (SheetFrame_t& frame : sequence.m_Frames)
		{
			if (!reader.ReadFloat(frame.m_flDisplayTime))
				return SHEET_READ_TRUNCATED;
			for (float(&rect)[4] : frame.m_Rects)
			{
				for (float& value : rect)
					if (!reader.ReadFloat(value))
						return SHEET_READ_TRUNCATED;
				// Checked once all four values are in, so a rectangle cut off by the end of the
				// data counts as truncated, not as cropped.
				if (rect[0] < 0.0f || rect[1] < 0.0f)
					return SHEET_READ_CROPPED;
			}
		}
	}
	return SHEET_READ_OK;
}

void ComposeMakeSheetText(const std::vector<SheetSequence_t>& slots, const char* imageFileName, int width, int height,
                          std::string& text)
{
	text.clear();
	const char* image = imageFileName ? imageFileName : "";
	// The pack mode stands on the first line but depends on all sequences, so they are scanned
	// before any is written. One color-only or alpha-only sequence is enough for rgb+a.
	bool channelGroups = false;
	for (const SheetSequence_t& sequence : slots)
		if (sequence.m_bPresent && (sequence.m_nFlags & (SHEET_SEQUENCE_COLOR_ONLY | SHEET_SEQUENCE_ALPHA_ONLY)))
			channelGroups = true;
	text += channelGroups ? "packmode rgb+a\n" : "packmode flat\n";
	char line[512];
	for (std::size_t i = 0; i < slots.size(); ++i)
	{
		const SheetSequence_t& sequence = slots[i];
		text += "sequence";
		if (sequence.m_bPresent && (sequence.m_nFlags & SHEET_SEQUENCE_COLOR_ONLY))
			text += "-rgb";
		if (sequence.m_bPresent && (sequence.m_nFlags & SHEET_SEQUENCE_ALPHA_ONLY))
			text += "-a";
		std::snprintf(line, sizeof(line), " %d\n", static_cast<int>(i));
		text += line;
		// An empty slot still gets its sequence line, without frames, so the numbers in the text
		// run without a gap.
		if (!sequence.m_bPresent)
		{
			text += "\n";
			continue;
		}
		// A clamped sequence of one frame, or of none, gets neither line.
		if (!(sequence.m_nFlags & SHEET_SEQUENCE_CLAMP))
			text += "loop\n";
		else if (sequence.m_Frames.size() > 1)
			text += "clamp-extendlastframe\n";
		for (const SheetFrame_t& frame : sequence.m_Frames)
		{
			text += "frame ";
			for (const float(&rect)[4] : frame.m_Rects)
			{
				// An all-zero rectangle is left out of the frame; converted, it would read as the
				// one pixel corner (0,0,0,0).
				if (rect[0] == 0.0f && rect[1] == 0.0f && rect[2] == 0.0f && rect[3] == 0.0f)
					continue;
				text += image;
				// With a 128x64 image "smoke.tga", the rectangle 0, 0, 0.5, 1 is written as
				// smoke.tga(0,0,63,63). The name is appended on its own, so its length is not
				// limited by the line buffer.
				std::snprintf(line, sizeof(line), "(%d,%d,%d,%d) ", CornerPixel(rect[0], width),
				              CornerPixel(rect[1], height), CornerPixel(rect[2], width), CornerPixel(rect[3], height));
				text += line;
			}
			std::snprintf(line, sizeof(line), "%f \n", double(frame.m_flDisplayTime));
			text += line;
		}
		text += "\n";
	}
}

bool ConvertSheetResourceToMks(CUtlBuffer& sheetData, const char* ztfFullPath, const char* mksFullPath,
                               const char* imageFileName, int width, int height)
{
	const char* ztf = ztfFullPath ? ztfFullPath : "";
	const char* mks = mksFullPath ? mksFullPath : "";
	std::vector<SheetSequence_t> slots;
	const int available = sheetData.GetBytesRemaining();
	const void* bytes = available > 0 ? sheetData.PeekGet(0, available) : nullptr;
	CBufferString warning;
	switch (ReadSheetData(bytes, available, slots))
	{
	case SHEET_READ_OK:
		break;
	case SHEET_READ_CROPPED:
		warning.Format("Error: SHT file \"%s\" uses hcrop / vcrop, which is not yet supported!\n",
		               CDisplayPath(ztf).Get());
		ReportSheetWarning(warning);
		return false;
	case SHEET_READ_BAD_VERSION:
	case SHEET_READ_TRUNCATED:
	case SHEET_READ_BAD_SLOT:
		warning.Format("Error: failed to read SHT data from file \"%s\"!\n", CDisplayPath(ztf).Get());
		ReportSheetWarning(warning);
		return false;
	}
	// The text is complete before anything reaches the new tree: a sheet that does not read leaves no file behind.
	std::string text;
	ComposeMakeSheetText(slots, imageFileName, width, height, text);

	// Must come before the write: the copy places the texture's bytes at the target, and WriteFile
	// then replaces them with the text.
	if (!CopyAndAddToPerforce(mks, ztf, false, true))
		return false;
	CheckIfIdenticalFileIsHigherInPath(mks);
	CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
	out.Put(text.data(), static_cast<int>(text.size()));
	if (!g_pFullFileSystem || !g_pFullFileSystem->WriteFile(mks, nullptr, out))
	{
		// The depot copy put the old texture's bytes under the make-sheet name: they must not stay there.
		if (g_pFullFileSystem)
			g_pFullFileSystem->RemoveFile(mks, nullptr);
		if (g_pP4)
			g_pP4->Revert(mks);
		warning.Format("Error: Unable to write imported MKS file \"%s\"!\n", CDisplayPath(mks).Get());
		ReportSheetWarning(warning);
		return false;
	}
	return true;
}

// Hands out the live list, not a copy: later conversions add to it and clearing empties it.
const std::vector<std::string>& GetSpriteSheetWarnings() { return SpriteSheetWarningList(); }
void ClearSpriteSheetWarnings() { SpriteSheetWarningList().clear(); }
