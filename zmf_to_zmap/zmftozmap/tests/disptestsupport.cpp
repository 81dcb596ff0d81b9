/*
 * Turns a small block description into "dispinfo" text and, on request, into parsed KeyValues. The
 * text is put together one sub-block at a time by a shared row writer, which gets the values of
 * each vertex from a function of row and column, so a test can work out what any vertex must hold.
 * The same writer drops the omitted sub-block or swaps in the given row text, which is how broken
 * blocks are made.
 */
#include "disptestsupport.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
std::string DispTestNumber(float value)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%g", value);
	return text;
}

// One row of a sub-block: per vertex the values that fill() gives.
template <class Fill>
std::string DispTestRows(const DispTestBlock_t& block, const char* name, int side, Fill fill)
{
	// An omitted sub-block leaves nothing behind, not even its name, so the reader meets a missing
	// key and not an empty one.
	if (block.m_pOmit && std::strcmp(block.m_pOmit, name) == 0)
		return "";
	std::string text = std::string("\t\"") + name + "\"\n\t{\n";
	for (int r = 0; r < side; ++r)
	{
		std::string row;
		if (block.m_pRowBlock && std::strcmp(block.m_pRowBlock, name) == 0 && block.m_nRow == r)
		{
			// The text goes in as given, with no check of its count or content, because wrong rows
			// are what it is for.
			row = block.m_RowText;
		}
		else
		{
			for (int c = 0; c < side; ++c)
			{
				for (float value : fill(r, c))
					row += (row.empty() ? "" : " ") + DispTestNumber(value);
			}
		}
		text += "\t\t\"row" + std::to_string(r) + "\" \"" + row + "\"\n";
	}
	return text + "\t}\n";
}
} // namespace

std::string DispTestBlockText(const DispTestBlock_t& block)
{
	// Power 2 gives (1 << 2) + 1 = 5 rows of 5 vertices.
	const int side = (1 << (block.m_nRowPower ? block.m_nRowPower : block.m_nPower)) + 1;
	std::string text = "\"dispinfo\"\n{\n";
	if (!(block.m_pOmit && std::strcmp(block.m_pOmit, "power") == 0))
		text += "\t\"power\" \"" + std::to_string(block.m_nPower) + "\"\n";
	if (block.m_pStart)
		text += std::string("\t\"startposition\" \"") + block.m_pStart + "\"\n";
	using Values = std::vector<float>;
	text += DispTestRows(block, "normals", side, [](int, int) { return Values{0, 0, 1}; });
	// Up to nine columns 10 * r + c differs for each vertex; at power 4 it repeats, as (0, 10) and
	// (1, 0) both give 10.
	text += DispTestRows(block, "distances", side,
		[&](int r, int c) { return Values{block.m_flDistance + float(r * 10 + c)}; });
	text += DispTestRows(block, "offsets", side, [](int r, int) { return Values{0, 0, float(r)}; });
	text += DispTestRows(block, "offset_normals", side, [](int, int) { return Values{0, 0, 1}; });
	text += DispTestRows(block, "alphas", side,
		[&](int, int c) { return Values{block.m_flAlphaStep * float(c) - 10.0f}; });
	if (block.m_bMultiblend)
	{
		text += DispTestRows(block, "multiblend", side, [](int r, int c) { return Values{float(r), float(c), 0.5f, 1}; });
		if (block.m_bAlphaBlend)
			text += DispTestRows(block, "alphablend", side, [](int, int c) { return Values{0.25f, float(c), 0, 0}; });
		for (int i = 0; i < 4; ++i)
		{
			const std::string name = "multiblend_color_" + std::to_string(i);
			text += DispTestRows(block, name.c_str(), side,
				[i](int, int) { return Values{0.1f * float(i + 1), 0.2f, 0.3f}; });
		}
	}
	return text + "}\n";
}

KeyValues* DispTestBlockKeys(const DispTestBlock_t& block)
{
	KeyValues* keys = new KeyValues("dispinfo");
	const std::string text = DispTestBlockText(block);
	if (!keys->LoadFromBuffer("dispinfo", text.c_str()))
	{
		// A text that fails to parse frees the keys here and gives null, so the caller has nothing
		// to release.
		keys->deleteThis();
		return nullptr;
	}
	return keys;
}
