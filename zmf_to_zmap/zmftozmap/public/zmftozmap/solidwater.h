// Water in converted maps: the compiled map's water brushes, whose faces the compiled-face import drops, and the
// func_water entities made around world meshes with a water material.
#pragma once

#include <plinth0/platform.h>

// One compiled face as the water-brush collection reads it: its old material name and its brushes. With one brush
// m_nFirst is the brush index itself; with more it is the first entry of the face-brush list.
struct CompiledFaceBrushes_t
{
	const char* m_pMaterial = nullptr;
	int32 m_nBrushCount = 0;
	int32 m_nFirst = 0;
};
