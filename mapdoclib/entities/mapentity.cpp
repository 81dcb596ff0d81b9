// The concrete entity: identity and creation, class-type answers, placement, the reading of placement keys after a
// load, class binding and key effects, colours, descriptions and the lighting origin.
#include <mapdoclib/entities/mapentity.h>

#include "entityevents.h"
#include "keytext.h"
#include "mapentityclass.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/noise.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cfloat>
#include <cmath>
#include <cstring>

// Implements the map entity node, whose class is named by its "classname" key and whose placement
// lives in the node transform. Loading moves placement keys into the transform, then binds the
// class, then replays the colour keys into cached fields. Later key changes go through
// ApplyKeyValueEffects, which rebinds the class, rebuilds helpers and refreshes those same fields.
// Many answers depend on the bound game class, which may be null, and brush entities
// (GDCT_SOLIDCLASS) take separate paths for scale. Calls qualified with CMapNode:: skip the
// overrides here on purpose, because those overrides also move children or notify the document.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapEntity, CMapEntity, CMapGameDataNode, 0)

// Identity and creation -----------------------------------------------------------------------------------------------

const CMapClassInfo& CMapEntity::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapEntity", "CMapGameDataNode", &CreateMapNodeOfType<CMapEntity>);
	return s_Info;
}

const CMapClassInfo* CMapEntity::GetMapClassInfo() const
{
	return &GetClassInfo();
}

bool CMapEntity::IsKindOfMapClassByName(const char* className) const
{
	if (!className)
		return false;
	// The accepted names are a fixed list, compared without regard to case; a new class between
	// these in the hierarchy would have to be added by hand.
	for (const char* name : {"CMapEntity", "CMapGameDataNode", "CMapEntityIONode"})
	{
		if (Z_stricmp_fast(className, name) == 0)
			return true;
	}
	return false;
}

void CMapEntity::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	CreateIOAttributes();
	CreateEntityPropertiesElement();
	DeclareEntityAttributes();
}

void CMapEntity::DeclareEntityAttributes()
{
	// Each default is stored in the member before its address is handed to the attribute.
	// m_bFallbackBoxShown gets no attribute and is plain run-time state.
	m_vHitNormal = Vector(0.0f, 0.0f, 1.0f);
	AddExternalAttribute("hitNormal", AT_VECTOR3, &m_vHitNormal);
	m_bIsProceduralEntity = false;
	AddExternalAttribute("isProceduralEntity", AT_BOOL, &m_bIsProceduralEntity);
	m_bFallbackBoxShown = false;
}

CMapEntity* CMapEntity::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	// The cast gives null if the created element is not a CMapEntity, so callers have to check the
	// result.
	return dynamic_cast<CMapEntity*>(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

bool CMapEntity::IsPropStatic(const CMapNode* entity)
{
	auto* e = dynamic_cast<const CMapEntity*>(entity);
	return e && e->ClassHierarchyMatches("prop_static");
}

bool CMapEntity::IsFuncNavMarkup(const CMapNode* entity)
{
	auto* e = dynamic_cast<const CMapEntity*>(entity);
	return e && e->ClassHierarchyMatches("func_nav_markup");
}

// Never returns null: a missing key gives an empty string, which lets callers compare or append
// the result directly.
const char* CMapEntity::GetClassNameText() const
{
	const char* text = GetKeyValue("classname");
	return text ? text : "";
}

int32 CMapEntity::GetNodeIdKey() const
{
	const char* text = GetKeyValue("nodeId");
	// -1 stands for a missing key; a key that is present goes through Z_atoi.
	return text ? Z_atoi(text) : -1;
}

bool CMapEntity::IsClassType(int32 type) const
{
	const CGameDataClass* gameClass = EntityClassOf(this);
	return gameClass && gameClass->GetClassType() == type;
}

const char* CMapEntity::GetEntityClassName() const
{
	const CDmAttribute* first = FirstKey();
	return first ? GetKeyName(first) : nullptr;
}

CMapEntity* FindOwningEntityBelowWorld(CMapNode* node)
{
	for (CMapNode* n = node; n; n = n->GetParent())
	{
		// The walk starts at the node itself, so an entity passed in is its own answer. The world
		// is tested before the entity cast, so it ends the walk even if it would answer as an
		// entity.
		if (n->IsWorld())
			return nullptr;
		if (CMapEntity* entity = n->AsMapEntity())
			return entity;
	}
	return nullptr;
}

// Class-type answers --------------------------------------------------------------------------------------------------

bool CMapEntity::IsLassoSelectable() const
{
	if (!CMapGameDataNode::IsLassoSelectable())
		return false;
	return !ClassMetadataBool(EntityClassOf(this), "no_lasso_select");
}

bool CMapEntity::PassesVisibilityFilter(uint32 flags) const
{
	// Bit 0x80 hides nav markup unless bit 0x04 is set as well: flags 0x80 reject such an entity
	// here, while 0x84 leaves the decision to the base class.
	if ((flags & 0x80) && !(flags & 0x04) && ClassHierarchyMatches("func_nav_markup"))
		return false;
	return CMapGameDataNode::PassesVisibilityFilter(flags);
}

bool CMapEntity::HasModel(bool, bool, bool) const
{
	const CGameDataClass* gameClass = EntityClassOf(this);
	return gameClass && (ClassMetadataBool(gameClass, "has_static_mesh") || gameClass->IsStaticProp());
}

bool CMapEntity::HasAlwaysVisibleClass() const
{
	const CGameDataClass* gameClass = EntityClassOf(this);
	return gameClass && ClassMetadataBool(gameClass, "always_visible");
}

void CMapEntity::SetVisPreviewExcluded(bool excluded)
{
	// Works one way only: excluding clears a set "visoccluder", while passing false changes
	// nothing and does not bring the key back.
	if (excluded && GetKeyValueBool("visoccluder", false))
		SetKeyValue("visoccluder", "0");
}

bool CMapEntity::IsShownInVisPreview() const
{
	if (ClassHierarchyMatches("prop_static") && GetKeyValueInt("visoccluder", 0) != 0)
		return true;
	const CGameDataClass* gameClass = EntityClassOf(this);
	return gameClass && gameClass->HasTag("VisPreview");
}

bool CMapEntity::HasRenderableHelper() const
{
	return GetChildCount() > 0 || CMapGameDataNode::HasRenderableHelper();
}

bool CMapEntity::HasPivotHelper() const
{
	return ClassMetadataBool(EntityClassOf(this), "auto_update_origin_from_pivot") || CMapGameDataNode::HasPivotHelper();
}

void CMapEntity::ApplyHelperOrigin(Vector& origin)
{
	// Three cases follow: no renderable helper means no change, a childless entity uses the base
	// behaviour, and an entity with children takes the origin itself. The origin is passed by
	// reference, so the base or the child may alter the caller's value.
	if (!HasRenderableHelper())
		return;
	if (GetChildCount() == 0)
	{
		CMapGameDataNode::ApplyHelperOrigin(origin);
		return;
	}
	// The base setter is used because SetOrigin of this class would also carry the children along.
	// A single child is given the origin explicitly; with two or more, the children stay where
	// they are.
	CMapNode::SetOrigin(origin);
	if (GetChildCount() == 1)
	{
		if (CMapNode* child = GetChild(0))
			child->ApplyHelperOrigin(origin);
	}
}

bool CMapEntity::CanCollapseToChild() const
{
	if (GetChildCount() != 1)
		return false;
	const CMapNode* child = GetChild(0);
	return child && child->CanCollapseToChild();
}

void CMapEntity::BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales)
{
	CMapNode::SetOrigin(origin);
	CMapNode::SetAngles(angles);
	CMapNode::SetScales(scales);
	if (GetChildCount() == 1)
	{
		// The child gets the same origin and angles but unit scale, since the scale has already
		// been stored on the entity.
		if (CMapNode* child = GetChild(0))
			child->BakeTransform(origin, angles, Vector(1.0f, 1.0f, 1.0f));
	}
}

bool CMapEntity::CanMergeWith(CMapNode* other) const
{
	auto* entity = other ? other->AsMapEntity() : nullptr;
	// Classes are compared by pointer, so two entities that both have no bound class count as
	// equal here.
	if (!entity || EntityClassOf(entity) != EntityClassOf(this))
		return false;
	const char* model = GetKeyValue("model");
	if (!model)
		return true;
	const char* otherModel = entity->GetKeyValue("model");
	return otherModel && Z_stricmp_fast(model, otherModel) == 0;
}

bool CMapEntity::IntersectsOrientedBox(const matrix3x4_t& boxToWorld, const Vector& mins, const Vector& maxs)
{
	// The box's origin and angles come from its frame.
	const Vector boxOrigin(boxToWorld[0][3], boxToWorld[1][3], boxToWorld[2][3]);
	const QAngle boxAngles = MatrixToAngles(boxToWorld);
	// A hit on any helper is enough. Only when the helpers miss does the class type decide between
	// the origin test and the base test.
	if (HelpersIntersectBox(this, boxOrigin, boxAngles, mins, maxs))
		return true;
	const CGameDataClass* gameClass = EntityClassOf(this);
	switch (gameClass ? gameClass->GetClassType() : 0)
	{
	case GDCT_POINTCLASS:
	case GDCT_NPCCLASS:
	case GDCT_FILTERCLASS:
	case GDCT_MOVECLASS:
	case GDCT_KEYFRAMECLASS:
	case GDCT_NAVLINKCLASS:
	{
		// The origin in the box's frame: the box rotation transposed applied to origin - box origin.
		const Vector d = GetOrigin() - boxOrigin;
		for (int axis = 0; axis < 3; ++axis)
		{
			// Column "axis" of the frame is that box axis in world space, so the dot product is
			// the coordinate along it. A box at (100,0,0) yawed 90 degrees and an entity at
			// (100,50,0) give d = (0,50,0) and a first column of (0,1,0), so 50 on the box's x
			// axis. Points on the bounds count as inside.
			const float along = d.x * boxToWorld[0][axis] + d.y * boxToWorld[1][axis] + d.z * boxToWorld[2][axis];
			if (along < mins[axis] || along > maxs[axis])
				return false;
		}
		return true;
	}
	default: return CMapGameDataNode::IntersectsOrientedBox(boxToWorld, mins, maxs);
	}
}

// Placement ------------------------------------------------------------------------------------------------------------

void CMapEntity::SetOrigin(const Vector& origin)
{
	matrix3x4_t old;
	// The old matrix has to be read before the base setter overwrites the placement; the children
	// are moved by the difference between the two.
	GetLocalMatrix(old);
	CMapNode::SetOrigin(origin);
	TransformChildrenByPlacementChange(this, old);
}

void CMapEntity::SetAngles(const QAngle& angles)
{
	matrix3x4_t old;
	// As in SetOrigin, the old frame is taken before the change, so that children turn with the
	// entity.
	GetLocalMatrix(old);
	CMapNode::SetAngles(angles);
	TransformChildrenByPlacementChange(this, old);
}

void CMapEntity::SetScales(const Vector& scales)
{
	// Without a bound class this is also true, so an unbound entity stores its scale like a point
	// entity.
	if (!IsClassType(GDCT_SOLIDCLASS))
	{
		CMapNode::SetScales(scales);
		NotifyDocumentChanged(3);
		return;
	}
	// A brush entity's scale goes into its children.
	VMatrix m;
	VMatrixFromScale(m, scales);
	// The base DoTransform is called directly, so the TransformKeys step of this class's override
	// does not run for a mere scale.
	CMapNode::DoTransform(m, 0x10);
	// The children now hold the size, so the stored scale returns to 1. After SetScales(2,2,2) a
	// brush entity reads back (1,1,1); keeping 2 would count the scale twice.
	CMapNode::SetScales(Vector(1.0f, 1.0f, 1.0f));
}

void CMapEntity::DoTransform(const VMatrix& m, int32 flags)
{
	bool handled = false;
	// Bit 0x40 takes the rotation into the angles and wins over bit 0x10, which takes the scale. A
	// call with neither bit, or a scale on a brush entity, goes to the base transform alone.
	if (flags & 0x40)
	{
		matrix3x4_t m34;
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				m34[r][c] = m[r][c];
		}
		QAngle angles;
		ComputeTransformedAngles(angles, m34, (flags & 8) != 0);
		// The base setter leaves the children alone; they get the matrix once, from the base
		// DoTransform below. Using SetAngles of this class would turn them twice.
		CMapNode::SetAngles(angles);
		handled = true;
	}
	else if ((flags & 0x10) && !IsClassType(GDCT_SOLIDCLASS))
	{
		Vector scale = m.GetScale();
		// With bit 8 the matrix's scale is used as it stands; without it, the scale must first be
		// expressed along the entity's own axes.
		if (!(flags & 8))
		{
			// Measured in the node's own frame: the matrix taken through the node's rotation.
			matrix3x4_t rotation, inverse, m34, local, tmp;
			AnglesToMatrix(GetAngles(), rotation);
			MatrixTransposeRotation(rotation, inverse);
			for (int r = 0; r < 3; ++r)
			{
				for (int c = 0; c < 4; ++c)
					m34[r][c] = m[r][c];
			}
			// Builds inverse rotation * matrix * rotation. For an entity yawed 90 degrees and a
			// world scale of 2 along x, the entity's y axis lies along world x, so the local scale
			// comes out as (1,2,1).
			ConcatMatrices3x4(m34, rotation, tmp);
			ConcatMatrices3x4(inverse, tmp, local);
			VMatrix localM;
			VMatrixFromMatrix3x4(local, localM);
			scale = localM.GetScale();
		}
		const Vector current = GetScales();
		// Scales multiply per axis, so repeated transforms accumulate: (2,1,1) scaled by (3,1,1)
		// becomes (6,1,1). Brush entities were excluded above, so this call takes the path that
		// stores the value and notifies the document.
		SetScales(Vector(current.x * scale.x, current.y * scale.y, current.z * scale.z));
		handled = true;
	}
	if (handled && (flags & 8))
	{
		// Bit 8 changes angles or scale in place: the origin is saved, the base transform runs,
		// and the origin is put back.
		const Vector origin = GetOrigin();
		CMapNode::DoTransform(m, flags);
		CMapNode::SetOrigin(origin);
	}
	else
	{
		CMapNode::DoTransform(m, flags);
		CMapNode::SetOrigin(GetOrigin());
	}
	matrix3x4_t keyMatrix;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			keyMatrix[r][c] = m[r][c];
	}
	// Runs for every call, whichever branch was taken, so that keys holding positions or
	// directions can follow the entity. Only the upper three rows of the matrix are handed over.
	TransformKeys(keyMatrix);
}

// Loading, class binding and key effects ------------------------------------------------------------------------------

void CMapEntity::PostLoadFromFile()
{
	CMapGameDataNode::PostLoadFromFile();

	// The placement lives in the node transform, never in the keys.
	const char* placementKeys[] = {"origin", "angles", "scales"};
	for (int which = 0; which < 3; ++which)
	{
		CDmAttribute* key = FindKeyAttribute(placementKeys[which]);
		if (!key)
			continue;
		// A key of another type than text (a file may hold one) reads as absent, like every key getter takes it: it
		// has no placement to give, and reading it as empty text put the entity at the origin, unrotated or at scale 0.
		if (key->GetType() != AT_STRING)
		{
			RemoveKeyAttribute(key);
			continue;
		}
		Vector v(0.0f, 0.0f, 0.0f);
		// Starts at zero, so a component the scan does not write stays 0.
		float read[3] = {0.0f, 0.0f, 0.0f};
		ScanKeyFloats(GetKeyString(key), read, 3);
		v = Vector(read[0], read[1], read[2]);
		if (which == 0)
			SetOrigin(v);
		else if (which == 1)
			SetAngles(QAngle(v.x, v.y, v.z));
		else
			SetScales(v);
		// The key goes only after its text has been read, and the pointer must not be used past
		// this point.
		RemoveKeyAttribute(key);
	}
	if (const char* className = GetKeyValue("classname"))
	{
		char cut[64];
		// The buffer holds 63 characters and a terminator. A longer name is reported before the
		// copy cuts it.
		ReportCutText(this, "class name", className, sizeof(cut) - 1);
		_Z_strncpy(cut, className, int(sizeof(cut)));
		// Unforced, so a class already bound under the same name is left alone, and with helpers
		// skipped, so none are rebuilt here.
		SetEntityClassName(cut, true, false);
	}
	if (IsClassType(GDCT_SOLIDCLASS))
		CMapNode::SetScales(Vector(1.0f, 1.0f, 1.0f));
	// Loaded keys are replayed to fill the cached colour. Their order does not matter, as one sets
	// red, green and blue and the other only alpha; a missing key passes null, which leaves the
	// colour unchanged.
	ApplyKeyValueEffects("rendercolor", GetKeyValue("rendercolor"));
	ApplyKeyValueEffects("renderamt", GetKeyValue("renderamt"));
	m_bColorBlendNoise = GetKeyValueInt("color_blend_noise", 0) != 0;
}

void CMapEntity::SetEntityClassName(const char* name, bool skipHelpers, bool force)
{
	// Unforced calls stop on a null name, on an empty name when nothing is bound, and on the name
	// the entity already carries, compared without regard to case.
	if (!force)
	{
		if (!name)
			return;
		const bool hasClass = EntityClassOf(this) != nullptr;
		if (!hasClass && !*name)
			return;
		if (hasClass && Z_stricmp_fast(name, GetClassNameText()) == 0)
			return;
	}
	CMapGameDataNode::SetClassName(name, skipHelpers);
	CMapDoc* doc = GetMapDoc();
	if (!skipHelpers)
	{
		// The class is set first, since the rebuild asks EntityClassOf for the new one, and the
		// old helpers go before new ones are made. The document may be null here.
		RemoveAllHelpers(doc);
		RebuildHelpersForClass(EntityClassOf(this), 0);
		if (doc)
			doc->UpdateAutoVisGroupsForNode(this);
	}
	// Sent even when helpers are skipped, but not when one of the guards above returned early.
	EventMapNodeDescriptionChanged_t event;
	event.m_pNode = this;
	PostEntityNodeEvent(this, event);
}

void CMapEntity::InvalidateRenderState(bool refreshAttributes)
{
	InvalidateRayTraceEnvironment();
	MarkRenderDirty(1);
	// A colour change asks for this extra notice to the helpers; a "renderamt" change does not.
	if (refreshAttributes)
		NotifyHelpersRenderAttributesChanged(this);
}

void CMapEntity::ApplyKeyValueEffects(const char* key, const char* value)
{
	// A new class name binds the class (the key already holds the text, so the guard of an unforced bind would stop).
	if (key && Z_stricmp_fast(key, "classname") == 0)
	{
		const CGameDataClass* bound = EntityClassOf(this);
		// With a bound class, only a different name rebinds; with none, any text that is not empty
		// does. Repeating the current name therefore costs no helper rebuild here.
		if (value && (bound ? Z_stricmp_fast(bound->GetName(), value) != 0 : *value != '\0'))
			SetEntityClassName(value, false, true);
	}
	CParseKeyHelper parse(this, key, value);
	// Read after the possible rebind above, so the variable is looked up in the new class.
	const CGameDataClass* gameClass = EntityClassOf(this);
	if (const CGameDataVariable* variable = gameClass && key ? gameClass->FindVariable(key) : nullptr)
	{
		if (VariableRebuildsHelpers(variable))
		{
			CMapDoc* doc = GetMapDoc();
			RemoveAllHelpers(doc);
			RebuildHelpersForClass(EntityClassOf(this), 0);
			ValidateModelHelperStreams(this);
			CMapNode* self = this;
			EventMapNodeAttributeListChanged_t event;
			// The event takes an array, and the local pointer serves as an array of one. It is
			// valid only during the post, so a handler must not keep it.
			event.m_pNodes = &self;
			event.m_nCount = 1;
			PostEntityNodeEvent(this, event);
		}
	}
	// A null or empty value leaves the cached colour as it was; clearing the key does not reset
	// it.
	if (value && *value)
	{
		Color parsed = m_RenderColor;
		if (parse.ParseColor("rendercolor", &parsed))
		{
			// Red, green and blue only: the alpha is "renderamt"'s, which a colour text set after it (read as opaque
			// with three numbers) must not undo, nor the text SetRenderColor writes for a colour it has just stored.
			m_RenderColor.SetColor(parsed.r(), parsed.g(), parsed.b(), m_RenderColor.a());
			InvalidateRenderState(true);
		}
		else
		{
			int32 amount = m_RenderColor.a();
			if (parse.ParseInt32("renderamt", &amount))
			{
				// Only the low eight bits are kept, so 255 stays 255 and 256 becomes 0. Red, green
				// and blue are carried over.
				m_RenderColor.SetColor(m_RenderColor.r(), m_RenderColor.g(), m_RenderColor.b(), uint8(amount & 0xFF));
				InvalidateRenderState(false);
			}
		}
	}
	if (key && Z_stricmp_fast(key, "solid") == 0)
		NotifyDocumentChanged(8);
	else if (key && Z_stricmp_fast(key, "visoccluder") == 0)
	{
		// Refreshes node states from this entity down, since IsShownInVisPreview reads this key
		// for static props.
		if (CMapDoc* doc = GetMapDoc())
			doc->RefreshNodeStateRecursive(this);
	}
	else if (key && Z_stricmp_fast(key, "color_blend_noise") == 0)
		m_bColorBlendNoise = Z_atoi(value ? value : "") != 0;
	// The base class runs last, when the class binding and cached fields here are already up to
	// date.
	CMapGameDataNode::ApplyKeyValueEffects(key, value);
}

void CMapEntity::RefreshPulsePlugs()
{
	CMapGameDataNode::RefreshPulsePlugs();
	EventMapNodeDescriptionChanged_t event;
	event.m_pNode = this;
	PostEntityNodeEvent(this, event);
}

void CMapEntity::CopyFrom(CMapNode* other, int32 flags)
{
	CMapGameDataNode::CopyFrom(other, flags);
	// A null source or one that is not an entity leaves the flag unchanged.
	if (CMapEntity* entity = other ? other->AsMapEntity() : nullptr)
		m_bIsProceduralEntity = entity->m_bIsProceduralEntity;
}

void CMapEntity::SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>& files)
{
	for (const MapNodeAuxiliaryFile_t& file : files)
	{
		const char* name = file.m_Name.Get();
		if (!name || !*name)
			continue;
		// A missing path is written as an empty value, while an entry without a name was skipped
		// above.
		const char* value = file.m_Path.Get() ? file.m_Path.Get() : "";
		SetKeyValue(name, value);
		Msg("Auxiliary Data File [%s] = %s \n", name, value);
	}
}

// Colours ------------------------------------------------------------------------------------------------------------

void CMapEntity::GetRenderColor(Color* out) const
{
	// The cached flag spares the key lookups for entities without noise. It must stay in step with
	// "color_blend_noise", which PostLoadFromFile and ApplyKeyValueEffects see to.
	if (!m_bColorBlendNoise)
	{
		*out = m_RenderColor;
		return;
	}
	Color alt;
	// Without an alternate colour the render colour is its own target, so the blend changes
	// nothing whatever the noise gives.
	GetKeyValueColor(&alt, "altrendercolor", m_RenderColor);
	const int32 mode = GetKeyValueInt("color_blend_noise", 0);
	// The 0.01 stretches the noise over the map: with a frequency scale of 1, a coordinate of 250
	// is sampled at 2.5.
	const float scale = GetKeyValueFloat("noise_frequency_scale", 1.0f) * 0.01f;
	const Vector p = GetOrigin() * scale;
	// The noise functions cut their input to integer cells: a position they cannot hold (a damaged frequency scale
	// makes it infinite, not a number or huge) has no noise value, and the blend stays at the render colour.
	const auto fitsCells = [](float v) { return std::fabs(v) < 2.0e9f; };
	float t = 0.0f;
	switch (fitsCells(p.x) && fitsCells(p.y) && fitsCells(p.z) ? mode : 0)
	{
	// Modes 1, 2, 3 and 5 map a value from -1..1 to 0..1, so 0 becomes 0.5; mode 4 is used as it
	// comes. An unknown mode blends nothing.
	case 1: t = GradientNoise3D(p.x, p.y, p.z) * 0.5f + 0.5f; break;
	case 2: t = SimplexNoise3D(p.x, p.y, p.z) * 0.5f + 0.5f; break;
	case 3: t = CellNoise3D(p.x, 1.0f, 0.0f, p.y, p.z) * 0.5f + 0.5f; break;
	case 4: t = SparseConvolutionNoise3D(p); break;
	case 5: t = HashNoise3D(p.x, p.y, p.z) * 0.5f + 0.5f; break;
	default: t = 0.0f; break;
	}
	// Written as a negated comparison so that a value that is not a number also becomes 0, since
	// every ordered comparison with it is false.
	t = !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
	auto blend = [t](int base, int target) {
		// The difference is a signed int, so blending downwards works: base 200, target 100 and t
		// 0.25 give -25 + 200 = 175. With t held to 0..1 the result stays between the two channels
		// and fits a byte.
		return uint8(int(float(target - base) * t + float(base)));
	};
	out->SetColor(blend(m_RenderColor.r(), alt.r()), blend(m_RenderColor.g(), alt.g()),
		blend(m_RenderColor.b(), alt.b()), blend(m_RenderColor.a(), alt.a()));
}

void CMapEntity::SetRenderColor(const Color& color)
{
	if (color == m_RenderColor)
		return;
	// The field is stored before the key text is written, so the effects of that key find the new
	// colour, alpha included, already in place.
	m_RenderColor = color;
	SetKeyValueColor("rendercolor", color);
}

void CMapEntity::GetEditorColor(Color* out) const
{
	const EditorColorScheme& scheme = GetEditorOptions().GetActiveColorScheme();
	// Selection wins over the class colour, and the scheme's entity colour is the fallback when no
	// class is bound.
	if (IsSelected())
		*out = scheme.m_Colors[EDITOR_COLOR_SELECTION];
	else if (const CGameDataClass* gameClass = EntityClassOf(this))
		*out = gameClass->GetColor();
	else
		*out = scheme.m_Colors[EDITOR_COLOR_ENTITY];
}

// Descriptions and the lighting origin --------------------------------------------------------------------------------

const char* CMapEntity::GetDescription() const
{
	CUtlString text("Entity: ");
	text += GetClassNameText();
	const char* target = GetTargetName();
	if (target && *target)
	{
		text += " <";
		text += target;
		text += ">";
	}
	const char* model = GetKeyValue("model");
	if (model && *model)
	{
		// The model's file name without folder and extension.
		const char* base = model;
		for (const char* c = model; *c; ++c)
		{
			if (*c == '/' || *c == '\\')
				base = c + 1;
		}
		// Searched from the file name on, so a dot in a folder is not taken for the extension.
		// "models/v1.2/box.vmdl" gives "box", and a name without a dot is used whole.
		const char* dot = std::strrchr(base, '.');
		text += " (";
		text += CUtlString(base, dot ? int(dot - base) : int(std::strlen(base)));
		text += ")";
	}
	// The text is kept in a member so the returned pointer outlives this call; the next call
	// replaces it, so callers should copy what they want to keep.
	m_Description = text;
	return m_Description.Get();
}

const char* CMapEntity::GetLightingOriginName() const
{
	const char* name = GetKeyValue("lightingorigin");
	return name ? name : "";
}

const Vector& CMapEntity::GetLightingOriginPosition(Vector* out, bool localSpace) const
{
	const char* name = GetLightingOriginName();
	// An empty name skips the search, and an entity outside a world finds nothing; both end in the
	// FLT_MAX result that marks "no lighting origin".
	CMapWorld* world = *name ? GetWorld() : nullptr;
	CMapEntityIONode* found = world ? world->FindEntityByName(name, false) : nullptr;
	if (!found)
	{
		*out = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		return *out;
	}
	*out = found->GetOrigin();
	if (localSpace)
	{
		matrix3x4_t local, inverse;
		GetLocalMatrix(local);
		// Takes the position into this entity's frame: an unrotated, unscaled entity at (100,0,0)
		// sees a target at (130,0,0) as (30,0,0). If the matrix cannot be inverted, the position
		// stays unconverted.
		if (InvertMatrix3x4General(local, inverse))
			*out = Matrix3x4TransformPoint(inverse, *out);
	}
	return *out;
}

int32 CMapEntity::GetEntityBuildMode() const
{
	if (IsClassType(GDCT_SOLIDCLASS))
		return ClassMetadataBool(EntityClassOf(this), "render_as_world_but_physics_as_entity") ? 2 : 1;
	for (int32 i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		// Only visible mesh children count, so hiding the last one changes the answer from 1 to 0.
		if (child && child->IsVisible() && child->AsEditableMesh())
			return 1;
	}
	return 0;
}

// Passes the function rather than its result; the static inside GetClassInfo is built on first
// call, so the order of static initialisation between source files does not matter.
static CMapClassRegistration s_EntityRegistration(&CMapEntity::GetClassInfo);
