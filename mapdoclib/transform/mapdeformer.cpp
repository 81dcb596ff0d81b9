// The deformer base: identity, its "size" attribute, the deformation data that follows the node, bounds, copies,
// helpers, and the search every deformed node's drawing, tracing and export goes through.
#include <mapdoclib/transform/mapdeformer.h>

#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/quaternion.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapDeformer, CMapDeformer, CMapTransform, 0)

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapDeformer::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapDeformer", "CMapTransform", &CreateMapNodeOfType<CMapDeformer>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Deformer"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapDeformerRegistration(&CMapDeformer::GetClassInfo);

CMapDeformer* CMapDeformer::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	CMapNode* node = CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line);
	return node && node->IsKindOfMapClass("CMapDeformer") ? static_cast<CMapDeformer*>(node) : nullptr;
}

bool CMapDeformer::IsKindOfMapClassByName(const char* className) const
{
	return className && (Z_stricmp_fast(className, "CMapDeformer") == 0 || CMapTransform::IsKindOfMapClassByName(className));
}

CMapDeformer::~CMapDeformer()
{
	m_Deformer.m_ControlPointPositions.Purge();
	m_Deformer.m_CurveSegmentMidpointPositions.Purge();
}

void CMapDeformer::OnConstruction()
{
	CMapTransform::OnConstruction();
	m_vSize = Vector(0.0f, 0.0f, 0.0f);
	m_bEditScopeActive = false;
	m_bDeformationEnabled = true;
	m_pBoxHelper = nullptr;
	m_Deformer.Reset();
	m_Deformer.m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapDeformer::GetClassToolAttrTable()
{
	return CMapTransform::GetClassToolAttrTable();
}

void CMapDeformer::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapDeformer(out);
}

void CMapDeformer::GetAttributeTable_CMapDeformer(CUtlVector<IBaseToolAttr*>* out)
{
	static CConcreteToolAttrGetSet<Vector, CMapDeformer> s_Size(
		"size", [](CMapDeformer* n) { return n->GetSize(); }, [](CMapDeformer* n, const Vector& v) { n->SetSize(v); });
	static const bool s_bSetUp = [] {
		s_Size.m_DisplayName = "Base Size";
		s_Size.m_Description = "Specifies the size of the volume of space to be deformed.";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Size);
}

void CMapDeformer::SetSize(const Vector& size)
{
	// A size that is not a finite number would rescale every control point into a non-finite one for good (no
	// later size could bring them back), so it changes nothing.
	if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z))
		return;
	if (size == m_vSize)
		return;
	m_vSize = size;
	m_Deformer.SetSize(size, true);
	OnDeformerSizeChanged();
	MarkRenderDirty(1);
	// The points were rescaled, so what the nodes below keep of their deformed shape is stale.
	UpdateDependentDeformers(this);
}

// Node operations -----------------------------------------------------------------------------------------------------

void CMapDeformer::SyncLocalToWorld()
{
	m_Deformer.SetLocalToWorld(CTransform(GetOrigin(), 1.0f, AnglesToQuaternion(GetAngles())));
}

void CMapDeformer::PostUpdate(int32 notifyType)
{
	CMapTransform::PostUpdate(notifyType);
	if (notifyType == MAPNODE_NOTIFY_TRANSFORMED)
		SyncLocalToWorld();
}

void CMapDeformer::PostLoadFromFile()
{
	CMapTransform::PostLoadFromFile();
	SyncLocalToWorld();
}

void CMapDeformer::GetSelectableChildren(CUtlVector<CMapNode*>* out)
{
	for (int i = 0; i < GetChildCount(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			out->AddToTail(child);
	}
}

void CMapDeformer::OnChildAdded(CMapNode* child)
{
	CMapTransform::OnChildAdded(child);
	if (child)
		child->InvalidateGeometry();
}

void CMapDeformer::OnChildRemoved(CMapNode* child)
{
	CMapTransform::OnChildRemoved(child);
	if (child)
		child->InvalidateGeometry();
}

bool CMapDeformer::GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs)
{
	mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	matrix3x4_t local, combined;
	GetLocalMatrix(local);
	ConcatMatrices3x4(m, local, combined);
	for (const Vector& point : m_Deformer.m_ControlPointPositions)
	{
		const Vector p = Matrix3x4TransformPoint(combined, point);
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], p[axis]);
			maxs[axis] = std::max(maxs[axis], p[axis]);
		}
	}
	return true;
}

void CMapDeformer::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	world.Clear();
	local.Clear();
	matrix3x4_t matrix;
	GetLocalMatrix(matrix);
	for (const Vector& point : m_Deformer.m_ControlPointPositions)
	{
		local.AddPoint(point);
		world.AddPoint(Matrix3x4TransformPoint(matrix, point));
	}
}

bool CMapDeformer::SupportsTransformMode(CMapNode* /*node*/, int32 /*mode*/) const
{
	return !m_bEditScopeActive;
}

void CMapDeformer::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTransform::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapDeformer"))
		return;
	// The edit-scope and deformation flags stay the target's own.
	const CMapDeformer* from = static_cast<const CMapDeformer*>(other);
	m_vSize = from->m_vSize;
	m_Deformer = from->m_Deformer;
	// Data kept as it was saved (undo puts it back this way) deforms the nodes below anew; deformers that rebuild
	// theirs from their settings tell their contents when they rebuild.
	if (ShouldSaveDeformerData())
		UpdateDependentDeformers(this);
}

int32 CMapDeformer::GetTransformCapabilities(bool /*severalNodes*/) const
{
	return m_bDeformationEnabled ? MAPNODE_TRANSFORM_ALL : 3;
}

void CMapDeformer::OnKeyValueChanged(const char* /*key*/, const char* /*value*/)
{
	MarkRenderDirty(1);
}

bool CMapDeformer::AllowsEditScope(CBaseHelper* helper) const
{
	return !(m_pBoxHelper && helper == m_pBoxHelper && m_bDeformationEnabled);
}

void CMapDeformer::RebuildHelpers(bool flag)
{
	m_pBoxHelper = nullptr;
	if (!GetMapDoc())
		return;
	// An editor that registers this helper kind draws and resizes the box; this program does not register it, so
	// the request is reported by the helper factory and the box helper stays none.
	CGameDataHelper record;
	record.m_Name = "size_box_oriented";
	record.m_bKV3Parameters = true;
	record.m_ParametersKV3.SetToEmptyTable();
	record.m_ParametersKV3.FindOrCreateMember("box_size")->SetString("size");
	record.m_ParametersKV3.FindOrCreateMember("draw_unselected_box")->SetBool(true);
	record.m_ParametersKV3.FindOrCreateMember("allow_scale")->SetBool(true);
	m_pBoxHelper = CreateHelperByName(&record, flag ? 1 : 0);
}

void CMapDeformer::GetLatticeMatrix(matrix3x4_t& out) const
{
	const CTransform& t = m_Deformer.m_LocalToWorld;
	if (t.m_flScale != 1.0f)
		QuaternionOriginScaleToMatrix(t.m_orientation, t.m_vPosition, t.m_flScale, out);
	else
		QuaternionOriginToMatrix(t.m_orientation, t.m_vPosition, out);
}

void CMapDeformer::UpdateDependentDeformers(CMapNode* node)
{
	if (!node)
		return;
	for (int i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (!child)
			continue;
		const int32 mode = child->GetDeformationMode();
		if (mode & 2)
			child->InvalidateGeometry();
		if (mode & 1)
			UpdateDependentDeformers(child);
	}
}

// The deformer search -------------------------------------------------------------------------------------------------

const CLatticeDeformer* GetActiveDeformerForNode(const CMapNode* node)
{
	if (!node)
		return nullptr;
	const CEditorGameConfig* config = GetActiveGameConfig();
	if (!config || !config->IsLatticeDeformerEnabled())
		return nullptr;
	if (node->GetDeformationMode() != MAPNODE_DEFORM_SELF)
		return nullptr;
	for (const CMapNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent())
	{
		if (ancestor->IsKindOfMapClass("CMapDeformer"))
		{
			// The nearest deformer decides, even when it deforms nothing.
			const CMapDeformer* deformer = static_cast<const CMapDeformer*>(ancestor);
			if (deformer->IsDeformationEnabled() && deformer->GetDeformer().IsValid())
				return &deformer->GetDeformer();
			return nullptr;
		}
		if (!(ancestor->GetDeformationMode() & MAPNODE_DEFORM_CHILDREN))
			return nullptr;
	}
	return nullptr;
}

bool GetActiveDeformerCopyForNode(const CMapNode* node, CLatticeDeformer* out)
{
	if (!out)
		return false;
	if (const CLatticeDeformer* deformer = GetActiveDeformerForNode(node))
	{
		*out = *deformer;
		return true;
	}
	out->Reset();
	return false;
}
