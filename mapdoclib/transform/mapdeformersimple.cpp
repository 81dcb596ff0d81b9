// The simple bend deformer: four settings, each change rebuilding the whole lattice as a bend.
#include <mapdoclib/transform/mapdeformersimple.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <algorithm>
#include <cmath>
#include <limits>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapDeformerSimple, CMapDeformerSimple, CMapDeformer, 0)

namespace
{
const ToolAttrEnumRow_t s_BendAxisRows[] = {
	{CLatticeDeformer::BEND_AXIS_Y, "Y", "Y-Axis", ""},
	{CLatticeDeformer::BEND_AXIS_Z, "Z", "Z-Axis", ""},
};

template <typename T>
using SimpleGetSet_t = CConcreteToolAttrGetSet<T, CMapDeformerSimple>;
} // namespace

const ToolAttrEnumRow_t* ToolAttrEnumDesc<CLatticeDeformer::BendAxis_t>::Rows(int* count)
{
	*count = int(sizeof(s_BendAxisRows) / sizeof(s_BendAxisRows[0]));
	// The rows have static storage, so the pointer stays valid after the call and must not be
	// freed.
	return s_BendAxisRows;
}

void ToolAttrParseValue(const char* text, CLatticeDeformer::BendAxis_t* out)
{
	// The parser has no way to report failure: null text or an unknown name ends in the Z axis,
	// which is also the value OnConstruction sets.
	for (const ToolAttrEnumRow_t& row : s_BendAxisRows)
	{
		if (Z_stricmp_fast(row.m_pszName, text ? text : "") == 0)
		{
			*out = CLatticeDeformer::BendAxis_t(row.m_nValue);
			return;
		}
	}
	*out = CLatticeDeformer::BEND_AXIS_Z;
}

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapDeformerSimple::GetClassInfo()
{
	// Being local to the function, the info is built on first use, so the registration object
	// below can ask for it during static initialisation whatever the order of the source files.
	static CMapClassInfo s_Info("CMapDeformerSimple", "CMapDeformer", &CreateMapNodeOfType<CMapDeformerSimple>);
	// The comma expression runs SetDisplayName once, when the static is initialised, and not on
	// later calls.
	static const bool s_bNamed = (s_Info.SetDisplayName("Simple Deformer"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapDeformerSimpleRegistration(&CMapDeformerSimple::GetClassInfo);

CMapDeformerSimple* CMapDeformerSimple::CreateNode(DmFileHandle_t file, const char* name, const char* fileName,
	int line)
{
	CMapNode* node = CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line);
	// The cast is made after the class check; a failed creation or a node of another class gives
	// null, which callers must expect.
	return node && node->IsKindOfMapClass("CMapDeformerSimple") ? static_cast<CMapDeformerSimple*>(node) : nullptr;
}

bool CMapDeformerSimple::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapDeformerSimple") == 0 || CMapDeformer::IsKindOfMapClassByName(className));
}

void CMapDeformerSimple::OnConstruction()
{
	CMapDeformer::OnConstruction();
	// The fields are set directly, not through the setters, so that no bend is rebuilt while the
	// node is still being constructed.
	m_BendAxis = CLatticeDeformer::BEND_AXIS_Z;
	m_flBendAngle = 0.0f;
	m_flBendPoint = 0.0f;
	m_flBendRadius = 0.0f;
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapDeformerSimple::GetClassToolAttrTable()
{
	return CMapDeformer::GetClassToolAttrTable();
}

void CMapDeformerSimple::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The order here is the order in the output: general node attributes, then those of the
	// deformer, then the four bend settings.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapDeformer(out);
	GetAttributeTable_CMapDeformerSimple(out);
}

void CMapDeformerSimple::GetAttributeTable_CMapDeformerSimple(CUtlVector<IBaseToolAttr*>* out)
{
	// These objects are static and shared by all nodes of this class; the node comes in as the
	// argument of the getter and setter. Writing through the setters means that an edited
	// attribute is clamped and rebuilds the bend just as a direct call does.
	static SimpleGetSet_t<CLatticeDeformer::BendAxis_t> s_Axis(
		"bendAxis", [](CMapDeformerSimple* n) { return n->GetBendAxis(); },
		[](CMapDeformerSimple* n, CLatticeDeformer::BendAxis_t v) { n->SetBendAxis(v); });
	static SimpleGetSet_t<float> s_Angle(
		"bendAngle", [](CMapDeformerSimple* n) { return n->GetBendAngle(); },
		[](CMapDeformerSimple* n, float v) { n->SetBendAngle(v); });
	static SimpleGetSet_t<float> s_Point(
		"bendPoint", [](CMapDeformerSimple* n) { return n->GetBendPoint(); },
		[](CMapDeformerSimple* n, float v) { n->SetBendPoint(v); });
	static SimpleGetSet_t<float> s_Radius(
		"bendRadius", [](CMapDeformerSimple* n) { return n->GetBendRadius(); },
		[](CMapDeformerSimple* n, float v) { n->SetBendRadius(v); });
	// Names, choices and ranges are filled in once, by the initialiser of this static. Outside it,
	// AddChoice would add the two axes again on every call.
	static const bool s_bSetUp = [] {
		s_Axis.m_DisplayName = "Deformation Axis";
		s_Axis.m_Description = "Specifies the local space axis which the deformer will bend around.";
		s_Axis.AddChoice("Y-Axis", CLatticeDeformer::BEND_AXIS_Y, "");
		s_Axis.AddChoice("Z-Axis", CLatticeDeformer::BEND_AXIS_Z, "");
		s_Angle.m_DisplayName = "Bend Angle";
		s_Angle.m_Description = "Specifies the angle of bend to apply in degrees. Range is [ -360, 360 ]. Negative "
								"values cause the bend to occur in the opposite direction.";
		// The range uses the same limit as the clamp in SetBendAngle; keep the two in step, or the
		// value shown and the value stored could differ.
		s_Angle.SetFloatRange(-kMaxBendAngle, kMaxBendAngle, 0.0f);
		s_Point.m_DisplayName = "Bend Point";
		s_Point.m_Description =
			"0 to 1 value specifying the location on the local x-axis of the deformer around which the bend will "
			"occur. A value of 0 means the bend will occur around the minimum end of the deformer, a value of 1 means "
			"the bend will occur around the maximum end of the deformer, a value of 0.5 means the bend will occur at "
			"the center of the deformer volume.";
		s_Point.SetFloatRange(0.0f, 1.0f, 0.0f);
		s_Radius.m_DisplayName = "Bend Radius";
		s_Radius.m_Description =
			"Specifies the radius of the bend. When the value is 0, the radius is automatically calculated to "
			"preserve the length of the deformer volume for the specified angle. If an explict radius is specified "
			"then the inside edge of the bend will match this radius for all angle values, however this will result "
			"the the deformer changing the length of its contents.";
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* all[] = {&s_Axis, &s_Angle, &s_Point, &s_Radius};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Settings ------------------------------------------------------------------------------------------------------------

void CMapDeformerSimple::SetBendAxis(CLatticeDeformer::BendAxis_t axis)
{
	if (axis == m_BendAxis)
		return;
	m_BendAxis = axis;
	RebuildBend();
}

// A setting that is not a number (or an infinite radius) is refused: the bend built from it would be made of
// non-finite points, which the deformed meshes would take over.
void CMapDeformerSimple::SetBendAngle(float degrees)
{
	// Has to come before the clamp. Comparisons with NaN are false, so std::clamp would pass it
	// through, and the equality test below would not stop it either. An infinite angle needs no
	// refusal, as the clamp brings it to the limit.
	if (std::isnan(degrees))
		return;
	degrees = std::clamp(degrees, -kMaxBendAngle, kMaxBendAngle);
	// Compared after clamping, so dragging further past the limit costs no more rebuilds.
	if (degrees == m_flBendAngle)
		return;
	m_flBendAngle = degrees;
	RebuildBend();
}

void CMapDeformerSimple::SetBendPoint(float point)
{
	if (std::isnan(point))
		return;
	// A value outside the volume moves to the nearer end: 1.5 becomes 1 and -0.2 becomes 0.
	point = std::clamp(point, 0.0f, 1.0f);
	if (point == m_flBendPoint)
		return;
	m_flBendPoint = point;
	RebuildBend();
}

void CMapDeformerSimple::SetBendRadius(float radius)
{
	if (std::isnan(radius) || radius == std::numeric_limits<float>::infinity())
		return;
	// Negative values, minus infinity among them, become 0, which asks for the automatic radius.
	// Setting -5 while the radius is already 0 therefore changes nothing.
	radius = std::max(radius, 0.0f);
	if (radius == m_flBendRadius)
		return;
	m_flBendRadius = radius;
	RebuildBend();
}

void CMapDeformerSimple::RebuildBend()
{
	// The lattice is rebuilt from the four settings and the node's scales before the dependent
	// deformers are updated, so that they work from the new bend.
	m_Deformer.MakeBend(m_BendAxis, m_flBendAngle, m_flBendPoint, m_flBendRadius, GetScales());
	UpdateDependentDeformers(this);
	MarkRenderDirty(1);
}

// Node operations -----------------------------------------------------------------------------------------------------

void CMapDeformerSimple::PostUpdate(int32 notifyType)
{
	CMapDeformer::PostUpdate(notifyType);
	// A transform can change the scales, which are an input of the bend, so the lattice has to be
	// built again although no setting has changed.
	if (notifyType == MAPNODE_NOTIFY_TRANSFORMED)
		RebuildBend();
}

void CMapDeformerSimple::CopyFrom(CMapNode* other, int32 flags)
{
	CMapDeformer::CopyFrom(other, flags);
	// Copying from itself, from null or from another class leaves the four settings as they are.
	if (other && other != this && other->IsKindOfMapClass("CMapDeformerSimple"))
	{
		const CMapDeformerSimple* from = static_cast<const CMapDeformerSimple*>(other);
		// Copied as plain fields, because the setters would rebuild up to four times, with
		// half-copied settings in between.
		m_BendAxis = from->m_BendAxis;
		m_flBendAngle = from->m_flBendAngle;
		m_flBendPoint = from->m_flBendPoint;
		m_flBendRadius = from->m_flBendRadius;
	}
	// Either of the bits 2 and 4 suppresses the rebuild: flags of 1 rebuild, flags of 3 or 6 do
	// not. The lattice then stays as the base copy left it until a later setting change or
	// transform rebuilds it.
	if (!(flags & (2 | 4)))
		RebuildBend();
}

int32 CMapDeformerSimple::GetChildTransformMode(const CMapNode* /*node*/) const
{
	// The answer follows the deformation switch and is the same for all children, so it changes
	// when the deformation is switched off inside the scope.
	return IsDeformationEnabled() ? MAP_CHILD_TRANSFORM_RIGID : MAP_CHILD_TRANSFORM_NONE;
}
