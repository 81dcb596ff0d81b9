// The baked-lighting target record, its kind table and the transforms every kind places its vertices with.
#include <mapdoclib/bake/bakedlightingtarget.h>

#include <mapdoclib/bake/bakedlightingtargetkinds.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>

#include <charconv>
#include <string>

namespace
{
// One shared object serves each kind. The target is passed into the calls, so nothing about a
// single target is kept here.
const CBakedLightingTargetInvalid s_Invalid;
const CBakedLightingTargetMesh s_Mesh;
const CBakedLightingTargetModel s_Model;
const CBakedLightingTargetStaticOverlay s_StaticOverlay;
const CBakedLightingTargetLightProbe s_LightProbe;
const CBakedLightingTargetSmartProp s_SmartProp;
const CBakedLightingTargetFogIndirect s_FogIndirect;

// Indexed by the kind number a target stores.
const IBakedLightingOperations* const s_Kinds[BAKED_LIGHTING_TARGET_KIND_COUNT] = {
	&s_Invalid, &s_Mesh, &s_Model, &s_StaticOverlay, &s_LightProbe, &s_SmartProp, &s_FogIndirect};
} // namespace

// A number outside the table gets the invalid kind, so callers can use the result without a null
// check.
const IBakedLightingOperations& GetBakedLightingOperations(int32 kind)
{
	return kind >= 0 && kind < BAKED_LIGHTING_TARGET_KIND_COUNT ? *s_Kinds[kind] : s_Invalid;
}

// Ids 12, 7 and 3 give "12.7.3"; an empty list gives an empty string.
void FormatBakedLightingIdPath(const CUtlVector<int32>& ids, CUtlString* out)
{
	std::string text;
	char number[16];
	for (int32 i = 0; i < ids.Count(); ++i)
	{
		if (i > 0)
			text += '.';
		// to_chars writes no terminator, so the text is appended up to r.ptr. The longest int32,
		// "-2147483648", takes 11 characters and fits the buffer.
		const auto r = std::to_chars(number, number + sizeof(number), ids[i]);
		text.append(number, r.ptr);
	}
	out->Set(text.c_str());
}

bool GameUsesBakedLightingPerVertex()
{
	const CEditorGameConfig* config = GetActiveGameConfig();
	return config && config->UsesBakedLightingPerVertex();
}

// The node and path are stored even when no kind claims the node; the target then works through
// the invalid kind, which StoreVertexLightingOnNode relies on when it ignores the result. The id
// path is only emptied here, so callers must fill it afterwards.
bool CBakedLightingTarget::Init(CMapNode* node, const CMapInstancePath& path)
{
	m_IdPath.RemoveAll();
	m_InstancePath = path;
	m_pNode = node;
	m_nKind = BAKED_LIGHTING_TARGET_INVALID;
	if (!node)
		return false;
	// The first kind in table order that claims the node wins, so kinds whose tests overlap must
	// exclude each other, as the mesh kind does with overlays.
	for (int32 kind = BAKED_LIGHTING_TARGET_INVALID + 1; kind < BAKED_LIGHTING_TARGET_KIND_COUNT; ++kind)
	{
		if (s_Kinds[kind]->IsTargetNode(node))
		{
			m_nKind = kind;
			return true;
		}
	}
	return false;
}

const IBakedLightingOperations& CBakedLightingTarget::GetOperations() const
{
	return GetBakedLightingOperations(m_nKind);
}

bool CBakedLightingTarget::SetInstanceBakedLighting(int32 count, const Vector4D* lighting, const Vector* vectors,
	const Vector* secondVectors) const
{
	return GetOperations().SetInstanceBakedLighting(*this, count, lighting, vectors, secondVectors);
}

bool CBakedLightingTarget::SetBakedLighting(int32 count, const Vector4D* lighting, const Vector* vectors) const
{
	return GetOperations().SetBakedLighting(*this, count, lighting, vectors);
}

void CBakedLightingTarget::GetTargetTransform(int32 flags, matrix3x4_t* out) const
{
	if (!out)
		return;
	SetIdentityMatrix3x4(*out);
	if ((flags & BAKED_LIGHTING_TRANSFORM_LOCAL) && m_pNode)
		m_pNode->GetLocalMatrixScaled(*out);
	if (flags & BAKED_LIGHTING_TRANSFORM_INSTANCE)
	{
		// The node's own placement happens inside the space the instance path puts it in.
		matrix3x4_t path;
		m_InstancePath.GetTransform(path);
		// The copy keeps the node's matrix intact while the product is written to out. A point at
		// x = 1, with a node offset of 10 and a path offset of 100, ends at 111 when nothing
		// rotates or scales.
		const matrix3x4_t inner = *out;
		ConcatMatrices3x4(path, inner, *out);
	}
}

// Expects points already placed by the node's local matrix. Points placed with the instance flag
// of GetTargetTransform have the path in them already and would get it twice.
void CBakedLightingTarget::TransformToInstanceSpace(CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	if (!m_pNode)
		return;
	matrix3x4_t path;
	m_InstancePath.GetTransform(path);
	if (positions)
	{
		for (Vector& p : *positions)
			p = Matrix3x4TransformPoint(path, p);
	}
	if (normals)
	{
		// Normals are directions, so they are turned by the path but not moved by its offset.
		for (Vector& n : *normals)
			n = VectorRotate(n, path);
	}
}

void CBakedLightingTarget::BuildNodeIdPath(CMapNodeIdPath* out) const
{
	if (!out)
		return;
	// Cleared before the node test, so a target without a node gives an empty path and not the
	// caller's old ids.
	out->Clear();
	if (m_pNode)
		m_InstancePath.BuildNodeIdPath(m_pNode, *out);
}
