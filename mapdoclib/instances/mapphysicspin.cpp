// The physics pin: its identity and saved values, the lock the simulation sets while it moves the pin's parent, the
// parent's notifications, the property panel, the axis helper and the line drawn from the pinned point to the pin.
#include <mapdoclib/instances/mapphysicspin.h>

#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodepropertyaccess.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/vmatrix.h>

#include "transformedangles.h"
#include <plinth0/strtools_text.h>

#include <cstring>
#include <toolrenderutils/toolrendercontext.h>

// Ties a point on a physics body to a spot in the document and keeps the parent node informed when
// that tie changes. Panel edits arrive through the descriptors and end in the same setters that
// code calls, which write by attribute name. Changes to placement or to the two constraint flags
// then reach the parent through one notification helper. While m_bSimulationLock is set, the
// placement overrides drop the request and only mark the pin for redraw. Drawing goes the other
// way: it asks a replaceable physics world lookup for the parent's object, then for the named
// body's transform.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPhysicsPin, CMapPhysicsPin, CMapNode, 0)

namespace
{
// The colour of the pinned point and its line: white at half opacity, bytes R, G, B, A.
constexpr uint32 kPinLineColor = 0x80FFFFFFu;
constexpr float kPinMarkerSize = 4.0f;
constexpr int kPinMarkerShape = 6;

// The document's own physics world, when it has one.
IMapPhysicsPinWorld* NoPhysicsWorld(CMapDoc* doc)
{
	CMapDocPhysicsWorld* world = doc ? doc->GetPhysicsWorld() : nullptr;
	return world ? world->GetPinWorld() : nullptr;
}

// Is not null at any time: SetMapPhysicsPinWorldLookup puts NoPhysicsWorld in place of a null
// argument, so GetMapPhysicsPinWorld can call it untested.
MapPhysicsPinWorldLookup_t g_pfnPhysicsWorldLookup = &NoPhysicsWorld;

CMapPhysicsPin* AsPin(CMapNode* node)
{
	// The kind test must come before the static_cast, which checks nothing itself. Null and nodes
	// of another class both give null, which CopyFrom relies on to skip its pin values.
	return node && node->IsKindOfMapClass("CMapPhysicsPin") ? static_cast<CMapPhysicsPin*>(node) : nullptr;
}


MapNodePropertyDescriptor_t Field(const char* label, int32 kind, const char* defaultText,
	bool (*get)(CMapNode*, void*), bool (*set)(CMapNode*, const void*))
{
	MapNodePropertyDescriptor_t d;
	d.m_pszName = label;
	d.m_EditorInfo.m_nVariableType = kind;
	d.m_EditorInfo.m_DisplayName = label;
	d.m_EditorInfo.m_DefaultText = defaultText;
	d.m_pszDefault = defaultText;
	d.m_pfnGet = get;
	d.m_pfnSet = set;
	return d;
}

const MapNodeExtraAttributeList_t& PropertyPanel()
{
	// Static because the list below refers to this array and callers keep using the list after the
	// function has returned.
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		Field("Offset", 13, "0 0 0", &GetNodeProperty<&AsPin, &CMapPhysicsPin::GetTargetOffset>,
			&SetNodeProperty<&AsPin, &CMapPhysicsPin::SetTargetOffset>),
		Field("Constrain Rotation", 29, "0", &GetNodeProperty<&AsPin, &CMapPhysicsPin::GetConstrainRotation>,
			&SetNodeProperty<&AsPin, &CMapPhysicsPin::SetConstrainRotation>),
		Field("Rigid Constraint", 29, "0", &GetNodeProperty<&AsPin, &CMapPhysicsPin::GetRigidConstraint>,
			&SetNodeProperty<&AsPin, &CMapPhysicsPin::SetRigidConstraint>),
	};
	// The count comes from the array size, so a new Field entry is picked up without a second
	// edit.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, int32(sizeof(s_Fields) / sizeof(s_Fields[0])), nullptr};
	return s_List;
}
} // namespace

IMapPhysicsPinWorld* GetMapPhysicsPinWorld(CMapDoc* doc)
{
	return doc ? g_pfnPhysicsWorldLookup(doc) : nullptr;
}

// Reports the default lookup as null, so the result can be handed straight back to restore the
// earlier state. Installing A over the default returns null, and passing that null later installs
// NoPhysicsWorld again.
MapPhysicsPinWorldLookup_t SetMapPhysicsPinWorldLookup(MapPhysicsPinWorldLookup_t lookup)
{
	const MapPhysicsPinWorldLookup_t previous = g_pfnPhysicsWorldLookup;
	g_pfnPhysicsWorldLookup = lookup ? lookup : &NoPhysicsWorld;
	return previous == &NoPhysicsWorld ? nullptr : previous;
}

// Identity ---------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapPhysicsPin::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapPhysicsPin", "CMapNode", &CreateMapNodeOfType<CMapPhysicsPin>);
	// The initialiser of a function static runs once, so the display name is set on the first call
	// only; the comma expression just supplies a value for the bool.
	static const bool s_bNamed = (s_Info.SetDisplayName("Physics Pin"), true);
	(void)s_bNamed;
	return s_Info;
}

// Takes the function, not the info object, so the statics inside GetClassInfo are built on first
// call whatever order the files are initialised in.
static CMapClassRegistration s_PhysicsPinRegistration(&CMapPhysicsPin::GetClassInfo);

bool CMapPhysicsPin::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapPhysicsPin") == 0;
}

CMapPhysicsPin* CMapPhysicsPin::CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// The cast turns a failed creation, or an element of another type, into null, so callers need
	// one test.
	return dynamic_cast<CMapPhysicsPin*>(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, sourceFile, line));
}

void CMapPhysicsPin::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	// Binds the members to attribute names. The setters and CopyFrom pass the same strings to
	// SetValue, so a name changed here must change there too.
	AddExternalAttribute("targetBodyName", AT_STRING, &m_TargetBodyName);
	AddExternalAttribute("targetOffset", AT_VECTOR3, &m_vTargetOffset);
	AddExternalAttribute("constrainRotation", AT_BOOL, &m_bConstrainRotation);
	AddExternalAttribute("rigidConstraint", AT_BOOL, &m_bRigidConstraint);
	m_nHiddenState = 0;
	// Starts unlocked; otherwise SetOrigin and SetAngles would ignore the pin's first placement.
	m_bSimulationLock = false;
}

const char* CMapPhysicsPin::GetDescription() const
{
	// GetTargetBodyName gives an empty string in place of null, so the first character can be read
	// without a test.
	const char* body = GetTargetBodyName();
	if (*body)
		m_Description.Format("Physics Pin: %s\n", body);
	else
		m_Description = "Physics Pin";
	return m_Description.Get();
}

const MapNodeExtraAttributeList_t* CMapPhysicsPin::GetExtraAttributeList() const
{
	return &PropertyPanel();
}

// Values -------------------------------------------------------------------------------------------------------------

const char* CMapPhysicsPin::GetTargetBodyName() const
{
	const char* name = m_TargetBodyName.String();
	return name ? name : "";
}

void CMapPhysicsPin::SetTargetBodyName(const char* name)
{
	SetValue("targetBodyName", name ? name : "");
}

void CMapPhysicsPin::SetTargetOffset(const Vector& offset)
{
	SetValue<Vector>("targetOffset", offset);
}

void CMapPhysicsPin::SetConstrainRotation(bool value)
{
	// An equal value stops here, so the parent is told only about a real change.
	if (value == m_bConstrainRotation)
		return;
	SetValue<bool>("constrainRotation", value);
	NotifyParentPhysicsChanged();
}

void CMapPhysicsPin::SetRigidConstraint(bool value)
{
	if (value == m_bRigidConstraint)
		return;
	SetValue<bool>("rigidConstraint", value);
	NotifyParentPhysicsChanged();
}

void CMapPhysicsPin::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// The base copy has already run for any kind of node; from here on only another pin has values
	// to give, and a copy onto itself ends.
	CMapPhysicsPin* source = AsPin(other);
	if (!source || source == this)
		return;
	SetTargetBodyName(source->GetTargetBodyName());
	SetTargetOffset(source->GetTargetOffset());
	// Written past the setters, so these two flags send the parent no notification during a copy.
	SetValue<bool>("constrainRotation", source->GetConstrainRotation());
	SetValue<bool>("rigidConstraint", source->GetRigidConstraint());
}

// Placement ----------------------------------------------------------------------------------------------------------

void CMapPhysicsPin::NotifyParentPhysicsChanged()
{
	// A pin without a parent has nobody to tell, which is normal before it is attached.
	if (CMapNode* parent = GetParent())
		parent->NotifyDocumentChanged(4);
}

void CMapPhysicsPin::SetOrigin(const Vector& origin)
{
	// Under the lock the requested origin is discarded, not stored for later; the caller gets a
	// redraw and the old position stands.
	if (m_bSimulationLock)
	{
		MarkRenderDirty(1);
		return;
	}
	CMapNode::SetOrigin(origin);
	// Comes after the base call so that the parent, when told, finds the new origin in place.
	NotifyParentPhysicsChanged();
}

void CMapPhysicsPin::SetAngles(const QAngle& angles)
{
	if (m_bSimulationLock)
	{
		MarkRenderDirty(1);
		return;
	}
	CMapNode::SetAngles(angles);
	NotifyParentPhysicsChanged();
}

void CMapPhysicsPin::DoTransform(const VMatrix& m, int32 flags)
{
	// A locked pin ignores the whole matrix, turn as well as move, so its origin and angles cannot
	// drift apart.
	if (m_bSimulationLock)
	{
		MarkRenderDirty(1);
		return;
	}
	ApplyTransformedAngles(this, m, flags);
	CMapNode::DoTransform(m, flags);
	NotifyParentPhysicsChanged();
}

void CMapPhysicsPin::SetParent(CMapNode* newParent)
{
	CMapNode* oldParent = GetParent();
	// Both parents are told before the base call, while the pin still hangs under the old one.
	// Attaching or detaching has one null side and tells only the other. The same parent again
	// tells nobody, yet the base call still runs.
	if (newParent != oldParent)
	{
		if (oldParent)
			oldParent->NotifyDocumentChanged(4);
		if (newParent)
			newParent->NotifyDocumentChanged(4);
	}
	CMapNode::SetParent(newParent);
}

void CMapPhysicsPin::BeginTransform(int32 mode, uint32 flags)
{
	// EndTransform makes the same test on its own. The lock must not change between the two calls,
	// or the base would see a begin without its end, or the reverse.
	if (m_bSimulationLock)
	{
		MarkRenderDirty(1);
		return;
	}
	CMapNode::BeginTransform(mode, flags);
}

void CMapPhysicsPin::EndTransform()
{
	if (m_bSimulationLock)
	{
		MarkRenderDirty(1);
		return;
	}
	CMapNode::EndTransform();
}

// Helpers and drawing --------------------------------------------------------------------------------------------------

void CMapPhysicsPin::RebuildHelpers(bool flag)
{
	// Outside a document no helper is created.
	if (!GetMapDoc())
		return;
	CGameDataHelper helper;
	helper.m_Name = "editorModel";
	helper.m_Parameters.AddToTail(CUtlString("models/editor/axis_helper_thick.zmdl"));
	CreateHelperByName(&helper, flag ? 1 : 0);
}

void CMapPhysicsPin::Render(CToolRenderContext* context)
{
	CMapNode::Render(context);
	CMapNode* parent = GetParent();
	IMapPhysicsPinWorld* world = parent ? GetMapPhysicsPinWorld(GetMapDoc()) : nullptr;
	if (!world || !context)
		return;
	// The render context carries no view record here: the parent is seen through no instance.
	CMapNodeIdPath path;
	// The path holds one id, the parent's, for example [12] for a parent with node id 12.
	path.AddToTail(parent->GetNodeID());
	void* object = world->FindObject(path);
	void* body = object ? world->FindBody(object, GetTargetBodyName()) : nullptr;
	matrix3x4_t bodyToWorld;
	// The order of the tests matters: bodyToWorld has no usable content until GetBodyTransform has
	// returned true for a body that was found.
	if (!body || !world->GetBodyTransform(body, &bodyToWorld))
		return;
	// The offset is in the body's own space, so the point follows the body. An unturned body at
	// (10, 0, 0) with offset (0, 0, 5) gives (10, 0, 5).
	const Vector pinned = Matrix3x4TransformPoint(bodyToWorld, m_vTargetOffset);
	// A marker at the pinned point, then the line from it to the pin.
	context->DrawShape(kPinMarkerSize, kPinMarkerShape, Color(255, 255, 255, 128), pinned, 0, 0, 0);
	// Alpha 0x80 is 128, the same as in the marker's Color above; change both together or marker
	// and line will differ.
	context->SetColor(kPinLineColor);
	context->DrawLine(pinned, GetOrigin());
}
