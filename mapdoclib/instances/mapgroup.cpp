// The group node: identity, construction with its random editor colour, moving its children with it, child changes
// announced as description changes, its deformation mode and the merge test.
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapopaquedatablob.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/instances/mapspawngroup.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <datamodel/dmelementfactory.h>
#include <mathlib/colorspace.h>
#include <mathlib/vmatrix.h>

#include "transformedangles.h"
#include <plinth0/strtools_text.h>
#include <plinth0/uniformrandomstream.h>

#include <cstdio>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGroup, CMapGroup, CMapNode, 0)

namespace
{
bool g_bGroupColorsEnabled = false;

// Every deformed node that a deformer reaches through node's children re-deforms: a child deformed itself
// invalidates its geometry, a child that passes deformation on has its children walked the same way.
void UpdateDeformedChildren(CMapNode* node)
{
	for (int i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (!child)
			continue;
		const int32 kind = child->GetDeformationMode();
		if (kind & 2)
			child->InvalidateGeometry();
		if (kind & 1)
			UpdateDeformedChildren(child);
	}
}

void PostDescriptionChanged(CMapNode* group)
{
	if (!group->GetMapDoc())
		return;
	EventMapNodeDescriptionChanged_t event;
	event.m_pNode = group;
	group->DispatchNodeEvent(event);
}
} // namespace

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapGroup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapGroup", "CMapNode", &CreateMapNodeOfType<CMapGroup>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Group"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapGroupRegistration(&CMapGroup::GetClassInfo);

bool CMapGroup::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapGroup") == 0;
}

CMapGroup* CreateMapGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return dynamic_cast<CMapGroup*>(
		CreateMapNodeElement(CMapGroup::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

const char* CMapGroup::GetDescription() const
{
	std::snprintf(m_szDescription, sizeof(m_szDescription), "Group (%d objects)", GetChildCount());
	return m_szDescription;
}

// Construction ----------------------------------------------------------------------------------------------------------

void CMapGroup::OnConstruction()
{
	ConstructGroup();
}

void CMapGroup::ConstructGroup()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	m_nDeformationMode = MAPNODE_DEFORM_CHILDREN;
	RandomizeEditorColor();
}

void CMapGroup::RandomizeEditorColor()
{
	// Two bands of hue, [0, 0.45) and [0.75, 1) of the circle: the greens and blues in between read as selection.
	float r = RandomFloat(-0.25f, 0.45f);
	if (r < 0.0f)
		r += 1.0f;
	const Vector rgb = HSVtoRGB(r * 360.0f, 0.6f, 0.75f);
	m_EditorColor = Color(uint8(rgb.x * 255.0f), uint8(rgb.y * 255.0f), uint8(rgb.z * 255.0f), 255);
}

void CMapGroup::SetGroupColorsEnabled(bool enabled)
{
	g_bGroupColorsEnabled = enabled;
}

bool CMapGroup::AreGroupColorsEnabled()
{
	return g_bGroupColorsEnabled;
}

bool CMapGroup::GetDrawColorOverride(Color* out) const
{
	if (!g_bGroupColorsEnabled || !out)
		return false;
	*out = m_EditorColor;
	return true;
}

// Placement -------------------------------------------------------------------------------------------------------------

void TransformChildren(CMapNode* node, const matrix3x4_t& delta)
{
	if (!node || node->GetChildCount() == 0)
		return;
	VMatrix m;
	VMatrixFromMatrix3x4(delta, m);
	// The children move as one rigid body with the node: a turn turns them too (0x40), not only their origins.
	constexpr int32 kRigidMoveFlags = 0x41;
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
	{
		// A world below holds another map in that map's own frame; a node that instances show stays where they
		// show it from, so that what they show does not move twice.
		if (!child || child->IsWorld() || CMapNode::HasTargetReferences(child, MAPINSTANCE_KIND_ORDINARY))
			continue;
		if (child->GetTransformMode() != 0)
		{
			child->TransformAndPostUpdate(m, kRigidMoveFlags);
			continue;
		}
		child->BeginTransform(1, uint32(GetDefaultTextureLockFlags()));
		child->TransformAndPostUpdate(m, kRigidMoveFlags);
		child->EndTransform();
	}
}

void TransformChildrenByPlacementChange(CMapNode* node, const matrix3x4_t& oldMatrix)
{
	if (!node)
		return;
	matrix3x4_t newMatrix, inverseOld, delta;
	node->GetLocalMatrix(newMatrix);
	bool unchanged = true;
	for (int r = 0; r < 3 && unchanged; ++r)
	{
		for (int c = 0; c < 4 && unchanged; ++c)
			unchanged = oldMatrix[r][c] == newMatrix[r][c];
	}
	if (unchanged || !InvertMatrix3x4General(oldMatrix, inverseOld))
		return;
	ConcatMatrices3x4(newMatrix, inverseOld, delta);
	TransformChildren(node, delta);
}

void CMapGroup::TransformChildrenByDelta(const matrix3x4_t& oldMatrix)
{
	TransformChildrenByPlacementChange(this, oldMatrix);
}

void CMapGroup::SetOrigin(const Vector& origin)
{
	matrix3x4_t old;
	GetLocalMatrix(old);
	CMapNode::SetOrigin(origin);
	TransformChildrenByDelta(old);
}

void CMapGroup::SetAngles(const QAngle& angles)
{
	matrix3x4_t old;
	GetLocalMatrix(old);
	CMapNode::SetAngles(angles);
	TransformChildrenByDelta(old);
}

void CMapGroup::SetOriginAndAngles(const Vector& origin, const QAngle& angles)
{
	matrix3x4_t old;
	GetLocalMatrix(old);
	CMapNode::SetOrigin(origin);
	CMapNode::SetAngles(angles);
	TransformChildrenByDelta(old);
}

void CMapGroup::DoTransform(const VMatrix& m, int32 flags)
{
	ApplyTransformedAngles(this, m, flags);
	CMapNode::DoTransform(m, flags);
}

void CMapGroup::ApplyHelperOrigin(Vector& origin)
{
	CMapNode::SetOrigin(origin);
}

void CMapGroup::BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales)
{
	CMapNode::SetOrigin(origin);
	CMapNode::SetAngles(angles);
	CMapNode::SetScales(scales);
}

bool CMapGroup::SupportsTransformMode(int32 /*mode*/, bool flag) const
{
	if (flag)
		return false;
	return !HasTargetReferences(this, 0);
}

// Children ---------------------------------------------------------------------------------------------------------------

void CMapGroup::GetSelectableChildren(CUtlVector<CMapNode*>* out)
{
	for (int i = 0; i < GetChildCount(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			out->AddToTail(child);
	}
}

bool CMapGroup::AddChild(CMapNode* child)
{
	if (!CMapNode::AddChild(child))
		return false;
	PostDescriptionChanged(this);
	return true;
}

void CMapGroup::RemoveChild(CMapNode* child, bool /*notify*/)
{
	CMapNode::RemoveChild(child, true);
	PostDescriptionChanged(this);
}

bool CMapGroup::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsKindOfMapClass("CMapGroup") || other->GetChildCount() != GetChildCount())
		return false;
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* mine = GetChild(i);
		CMapNode* theirs = other->GetChild(i);
		if (!mine || !theirs || !mine->CanMergeWith(theirs))
			return false;
	}
	return true;
}

// Deformation --------------------------------------------------------------------------------------------------------------

void CMapGroup::SetDeformationMode(int32 mode)
{
	if (mode < 0 || mode >= 2 || mode == m_nDeformationMode)
		return;
	m_nDeformationMode = mode;
	UpdateDeformedChildren(this);
}

// Node classes of this folder that no other code names take their place in the class list through this reference.
void LinkInstanceFolderNodeClasses()
{
	CMapWeightedGroup::GetClassInfo();
	CMapSpawnGroup::GetClassInfo();
	CMapWorldLayer::GetClassInfo();
	CMapOpaqueDataBlob::GetClassInfo();
	CMapPhysicsPin::GetClassInfo();
}

bool CMapGroup::GetLightmapResolution(int32* out) const
{
	if (m_nLightmapResolution < 0)
		return false;
	*out = m_nLightmapResolution;
	return true;
}
