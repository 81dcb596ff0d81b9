// The two texture-coordinate sets of a polygon mesh: the standard attributes of each set and the face-change bits
// that announce a changed set.
#pragma once

struct TexcoordSetAttributes_t
{
	int m_nCornerCoordinates; // face-vertex stream
	int m_nFirstAxis;         // face streams
	int m_nSecondAxis;
	int m_nScale;
};

// The row of set 0 or 1 (set 1 for anything else but 0).
const TexcoordSetAttributes_t& GetTexcoordSetAttributes(int nSet);
// 0x20 for set 0, 0x40 for set 1, 0x60 for 3 (both); 0 otherwise.
int GetTexcoordSetChangeFlags(int nSet);
