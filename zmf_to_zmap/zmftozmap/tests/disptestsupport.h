// Old map "dispinfo" blocks made from a small description, for the displacement tests.
#pragma once

#include <plinth0/keyvalues.h>

#include <string>

struct DispTestBlock_t
{
	int m_nPower = 2;
	// The rows are written for this power (the block's own power when 0).
	int m_nRowPower = 0;
	bool m_bMultiblend = false;
	bool m_bAlphaBlend = true;
	const char* m_pStart = nullptr;
	// A sub-block left out, and one whose given row gets a text of its own.
	const char* m_pOmit = nullptr;
	const char* m_pRowBlock = nullptr;
	int m_nRow = 0;
	std::string m_RowText;
	// Added to every field distance; the alpha of vertex (r, c) is m_flAlphaStep * c - 10.
	float m_flDistance = 0.0f;
	float m_flAlphaStep = 100.0f;
};

std::string DispTestBlockText(const DispTestBlock_t& block);
// The block parsed as KeyValues (owned by the caller).
KeyValues* DispTestBlockKeys(const DispTestBlock_t& block);
