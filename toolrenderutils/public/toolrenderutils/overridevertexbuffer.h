// A per-instance vertex buffer of a model held for one (mesh, draw call, field name): the bytes the device would
// upload.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

struct OverrideVertexBuffer_t
{
	int32 m_nMesh = 0;
	int32 m_nDrawCall = 0;
	CUtlString m_FieldName;
	CUtlString m_Material;
	int32 m_nStride = 0;
	int32 m_nVersion = 0;
	CUtlVector<uint8> m_Bytes;
};
