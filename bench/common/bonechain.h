// A render mesh's skeleton as a chain of bones one unit apart along -x, each naming the one before it as its parent:
// the skeleton the model benchmarks build on.
#pragma once

#include <toolrenderutils/modellib/rendermesh.h>

#include <mathlib/quaternion.h>

#include <string>

inline void AddBoneChain(CRenderMesh& mesh, int bones)
{
	for (int b = 0; b < bones; ++b)
	{
		MeshBone_t& bone = mesh.m_Skeleton.m_Bones[mesh.m_Skeleton.m_Bones.AddToTail()];
		const std::string name = "bone" + std::to_string(b);
		bone.m_Name = name.c_str();
		if (b > 0)
			bone.m_ParentName = ("bone" + std::to_string(b - 1)).c_str();
		QuaternionOriginToMatrix(Quaternion(), Vector(-float(b), 0.0f, 0.0f), bone.m_InvBindPose);
		mesh.m_Skeleton.m_NameTokens.AddToTail(CUtlStringToken(name.c_str()));
	}
}
