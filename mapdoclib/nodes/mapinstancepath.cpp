#include <mapdoclib/nodes/mapinstancepath.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/murmurhash.h>

namespace
{
constexpr uint32 kPathHashSeed = 0x3501A674;
}

// --- CMapInstancePath --------------------------------------------------------------------------------------------------

CMapInstancePath& CMapInstancePath::operator=(const CMapInstancePath& other)
{
	if (this == &other)
		return *this;
	m_nInlineCount = other.m_nInlineCount;
	for (int i = 0; i < kInlineCount; ++i)
		m_InlineNodes[i] = other.m_InlineNodes[i];
	m_Overflow.RemoveAll();
	for (CMapNode* node : other.m_Overflow)
		m_Overflow.AddToTail(node);
	return *this;
}

bool CMapInstancePath::operator==(const CMapInstancePath& other) const
{
	if (Count() != other.Count())
		return false;
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i] != other[i])
			return false;
	}
	return true;
}

void CMapInstancePath::AddToTail(CMapNode* node)
{
	if (!node)
		return;
	if (m_nInlineCount < kInlineCount)
		m_InlineNodes[m_nInlineCount++] = node;
	else
		m_Overflow.AddToTail(node);
}

void CMapInstancePath::AppendPath(const CMapInstancePath& other)
{
	for (int i = 0; i < other.Count(); ++i)
		AddToTail(other[i]);
}

void CMapInstancePath::RemoveTail()
{
	if (m_Overflow.Count() > 0)
		m_Overflow.RemoveMultipleFromTail(1);
	else if (m_nInlineCount > 0)
		m_InlineNodes[--m_nInlineCount] = nullptr;
}

void CMapInstancePath::Clear()
{
	m_nInlineCount = 0;
	m_Overflow.RemoveAll();
}

bool CMapInstancePath::Contains(const CMapNode* node) const
{
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i] == node)
			return true;
	}
	return false;
}

uint32 CMapInstancePath::Hash() const
{
	uint32 seed = kPathHashSeed;
	if (m_Overflow.Count() > 0)
		seed = MurmurHash2(m_Overflow.Base(), m_Overflow.Count() * static_cast<int>(sizeof(CMapNode*)), seed);
	return MurmurHash2(m_InlineNodes, m_nInlineCount * static_cast<int>(sizeof(CMapNode*)), seed);
}

void CMapInstancePath::BuildNodeIdPath(const CMapNode* node, CMapNodeIdPath& idPath) const
{
	idPath.Clear();
	for (int i = 0; i < Count(); ++i)
	{
		// Each instance appends the ids by which it is placed (its node id; derived kinds may add more).
		const CMapNode* entry = (*this)[i];
		if (entry->IsInstance())
			static_cast<const CMapInstance*>(entry)->AppendNodeIdPath(&idPath);
		else
			idPath.AddToTail(entry->GetNodeID());
	}
	if (node)
		idPath.AddToTail(node->GetNodeID());
}

bool CMapInstancePath::AllVisible() const
{
	for (int i = 0; i < Count(); ++i)
	{
		if (!(*this)[i]->IsVisible())
			return false;
	}
	return true;
}

Color CMapInstancePath::GetCombinedRenderColor() const
{
	int channels[4] = {255, 255, 255, 255};
	constexpr float kInv255 = 1.0f / 255.0f;
	for (int i = 0; i < Count(); ++i)
	{
		Color colour;
		(*this)[i]->GetRenderColor(&colour);
		const int entry[4] = {colour.r(), colour.g(), colour.b(), colour.a()};
		for (int c = 0; c < 4; ++c)
			channels[c] = static_cast<int>(static_cast<float>(entry[c]) * static_cast<float>(channels[c]) * kInv255 + 0.5f);
	}
	return Color(channels[0], channels[1], channels[2], channels[3]);
}

void CMapInstancePath::GetTransform(matrix3x4_t& out) const
{
	SetIdentityMatrix3x4(out);
	for (int i = Count() - 1; i >= 0; --i)
	{
		const CMapNode* entry = (*this)[i];
		matrix3x4_t local;
		entry->GetLocalMatrix(local);
		if (entry->IsInstance())
		{
			if (const CMapNode* target = static_cast<const CMapInstance*>(entry)->GetTargetNode(0))
			{
				matrix3x4_t undo;
				target->GetInverseLocalMatrix(undo);
				ConcatMatrices3x4(local, undo, local);
			}
		}
		ConcatMatrices3x4(local, out, out);
	}
}

void CMapInstancePath::GetNodeWorldTransform(const CMapNode* node, matrix3x4_t& out) const
{
	if (!node)
		return;
	matrix3x4_t path, local;
	GetTransform(path);
	node->GetLocalMatrix(local);
	ConcatMatrices3x4(path, local, out);
}

void CMapInstancePath::GetNodeWorldTransformScaled(const CMapNode* node, matrix3x4_t& out) const
{
	if (!node)
		return;
	matrix3x4_t path, local;
	GetTransform(path);
	node->GetLocalMatrixScaled(local);
	ConcatMatrices3x4(path, local, out);
}
