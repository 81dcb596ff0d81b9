#include <mapdoclib/nodes/mapinstancepath.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/murmurhash.h>

namespace
{
constexpr uint32 kPathHashSeed = 0x3501A674;
}

// --- CMapNodeIdPath ----------------------------------------------------------------------------------------------------

CMapNodeIdPath& CMapNodeIdPath::operator=(const CMapNodeIdPath& other)
{
	if (this == &other)
		return *this;
	m_nInlineCount = other.m_nInlineCount;
	for (int i = 0; i < kInlineCount; ++i)
		m_InlineIds[i] = other.m_InlineIds[i];
	m_Overflow.RemoveAll();
	for (int id : other.m_Overflow)
		m_Overflow.AddToTail(id);
	return *this;
}

bool CMapNodeIdPath::operator==(const CMapNodeIdPath& other) const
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

void CMapNodeIdPath::AddToTail(int id)
{
	if (m_nInlineCount < kInlineCount)
		m_InlineIds[m_nInlineCount++] = id;
	else
		m_Overflow.AddToTail(id);
}

CMapNodeIdPath* CMapNodeIdPath::CopyAndAppend(CMapNodeIdPath* out, const CMapNodeIdPath& path, int id)
{
	if (out != &path)
		*out = path;
	out->AddToTail(id);
	return out;
}

void CMapNodeIdPath::RemoveTail()
{
	if (m_Overflow.Count() > 0)
		m_Overflow.RemoveMultipleFromTail(1);
	else if (m_nInlineCount > 0)
		m_InlineIds[--m_nInlineCount] = 0;
}

void CMapNodeIdPath::Clear()
{
	m_nInlineCount = 0;
	m_Overflow.RemoveAll();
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

uint32 CMapNodeIdPath::Hash() const
{
	// Ids hash as 4-byte little-endian words.
	auto hashIds = [](const int* ids, int count, uint32 seed) {
		CUtlVector<uint8> bytes;
		bytes.SetCount(count * 4);
		for (int i = 0; i < count; ++i)
		{
			const uint32 v = uint32(ids[i]);
			bytes[i * 4 + 0] = uint8(v);
			bytes[i * 4 + 1] = uint8(v >> 8);
			bytes[i * 4 + 2] = uint8(v >> 16);
			bytes[i * 4 + 3] = uint8(v >> 24);
		}
		return MurmurHash2(bytes.Base(), count * 4, seed);
	};
	uint32 seed = kPathHashSeed;
	if (m_Overflow.Count() > 0)
		seed = hashIds(m_Overflow.Base(), m_Overflow.Count(), seed);
	return hashIds(m_InlineIds, m_nInlineCount, seed);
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
		// An instance is placed by its own id path; without instances in the tree that is its node id.
		idPath.AddToTail((*this)[i]->GetNodeID());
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
