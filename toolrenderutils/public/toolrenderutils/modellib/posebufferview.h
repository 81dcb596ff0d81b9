// A pose buffer as the model accessors read it: bone count x 32-byte local transforms, then one float per flex
// controller, then the animation-parameter region in which each parameter's value lies at its value offset.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

class CModel;

class CPoseBufferView
{
public:
	// 0 without a model or buffer, for a parameter out of range or one that is not a float.
	float GetAnimParamFloat(int32 param) const;
	// Model-space transforms of bones 0 .. min(count, bones held) - 1: out[i] = parent's (or root) ∘ local[i].
	// With a mask, bone i is skipped when bit i % 32 of word i / 32 is clear. Returns the number of bones processed.
	// The view must name a model.
	int32 BuildModelSpaceTransforms(const PoseTransform_t& root, int32 count, PoseTransform_t* out,
		const uint32* boneMask) const;

	const CModel* m_pModel = nullptr;
	const uint8* m_pBuffer = nullptr;
	uint8 m_Reserved[12] = {};
	int32 m_nBoneCount = 0;
};
