// The cable node: identity, construction, the settings and their attributes, the entity-class answers and the node
// overrides. The tube, its render data, collision and export live in mapcablegeometry.cpp and mapcableexport.cpp.
#include <mapdoclib/paths/mapcable.h>

#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedatatypes.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/boundingbox.h>
#include <plinth0/strtools_text.h>
#include <raytrace/raytrace.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

// Holds the settings of a cable that follows a path and turns each change into the least
// rebuilding it needs. The tool attributes read and write through the same setters as code does,
// and the tube setters clamp their value before storing it. A new material or path reaches
// OnGeometryChanged, which marks the tube, its rendering and its ray tracing as out of date and
// queues a procedural update; CreateProceduralUpdateJobs then hands out the ray-trace job. The
// entity class name decides whether the cable is world geometry, an entity of its own or a water
// tube.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapCable, CMapCable, CMapPath, 0)

namespace
{
template <typename T>
using CableGetSet_t = CConcreteToolAttrGetSet<T, CMapCable>;

// Class names of the kinds of cable; what each kind builds and exports follows from these.
const char* const kCableStatic = "cable_static";
// These names are compared without regard to letter case, through CableClassIs.
const char* const kCableDynamic = "cable_dynamic";
const char* const kCableDeformable = "cable_deformable";
const char* const kWaterTube = "water_tube";

// The classes built as their own entities (mode 1) rather than merged into the world.
const char* const s_CableEntityClasses[] = {kCableDynamic, kWaterTube, kCableDeformable};

// Texture settings the water surface replaces: hidden while the cable is a water tube.
bool CableHiddenForWater(CMapCable* cable)
{
	return cable->IsWaterTube();
}

// NaN keeps the lower bound: a clamp must never let it through to the tube.
float CableClamp(float value, float low, float high)
{
	// Every ordered comparison with NaN is false, so the negated test catches it, where value <
	// low would not. CableClamp(NaN, -1, 1) gives -1.
	if (!(value >= low))
		return low;
	return value > high ? high : value;
}

bool CableClassIs(const CMapCable* cable, const char* name)
{
	return Z_stricmp_fast(cable->GetClassName(), name) == 0;
}
} // namespace

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapCable::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapCable", "CMapPath", &CreateMapNodeOfType<CMapCable>);
	// A static initialiser runs once, so the display name and node kind are set on the first call
	// only. The comma expression is there just to yield a value for it.
	static const bool s_bNamed = (s_Info.SetDisplayName("Cable").AddNodeKind(GDCT_CABLECLASS), true);
	(void)s_bNamed;
	return s_Info;
}

// Registers the function and not the info object, which is built when the function is first
// called.
static CMapClassRegistration s_MapCableRegistration(&CMapCable::GetClassInfo);

CMapCable* CMapCable::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	// The cast yields null when no element was created or it is of another type, so callers have
	// to check the result.
	return dynamic_cast<CMapCable*>(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

CMapCable* CreateMapCable(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	return CMapCable::CreateNode(file, name, creatingFile, creatingLine);
}

bool CMapCable::IsKindOfMapClass(const char* className) const
{
	// Answers for its own name first, then passes the question up, so a cable also counts as every
	// kind its base accepts.
	return MapClassNameEquals(className, "CMapCable") || CMapPath::IsKindOfMapClass(className);
}

bool CMapCable::IsKindOfMapClassByName(const char* className) const
{
	return (className && Z_stricmp_fast(className, "CMapCable") == 0) || CMapPath::IsKindOfMapClassByName(className);
}

CMapCable::~CMapCable() = default;

void CMapCable::RayTraceEnvironmentDeleter::operator()(RayTracingEnvironment* environment) const
{
	// Deleting needs the complete type, which raytrace.h supplies here.
	delete environment;
}

void CMapCable::OnConstruction()
{
	CMapPath::OnConstruction();
	// An inside-out box stands for empty: the first point added sets both corners.
	m_vBoundsMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	m_vBoundsMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	m_bGeometryDirty = true;
	// The tube starts out dirty but ray tracing does not, so no ray-trace job is made until
	// OnGeometryChanged raises the flag.
	m_bRayTraceDirty = false;
	if (!m_pRayTraceEnvironment)
		m_pRayTraceEnvironment.reset(new RayTracingEnvironment());
	// Large leaves and no triangle colours: the tube is one smooth surface of one material.
	m_pRayTraceEnvironment->m_nFlags = kRayTraceEnvironmentFlags;
}

void CMapCable::OnDestruction()
{
	// The cable's own render data is released while the base part is still intact.
	ReleaseSolidRenderData();
	CMapPath::OnDestruction();
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapCable::GetClassToolAttrTable()
{
	return CMapPath::GetClassToolAttrTable();
}

void CMapCable::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The lists are appended from base to derived, so the node's and path's attributes come before
	// the cable's.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapPath(out);
	GetAttributeTable_CMapCable(out);
}

void CMapCable::GetAttributeTable_CMapCable(CUtlVector<IBaseToolAttr*>* out)
{
	using Cable_t = CMapCable;
	// One static set of attributes serves all cables: each accessor gets the cable it works on as
	// an argument and holds no value itself. Writing through the setters gives edits made in the
	// tools the same clamping and dirty marking as calls from code.
	static CableGetSet_t<CUtlString> s_MaterialName(
		"materialName", [](Cable_t* c) { return c->GetMaterialName(); },
		[](Cable_t* c, const char* v) { c->SetMaterialName(v); });
	static CableGetSet_t<Color> s_TintColor(
		"tintColor", [](Cable_t* c) { return c->GetCableTintColor(); },
		[](Cable_t* c, const Color& v) { c->SetRenderColor(v); });
	static CableGetSet_t<CUtlString> s_LightingOriginName(
		"lightingOriginName", [](Cable_t* c) { return c->GetLightingOriginName(); },
		[](Cable_t* c, const char* v) { c->SetLightingOriginName(v); });
	static CableGetSet_t<int32> s_NumSides(
		"numSides", [](Cable_t* c) { return c->GetNumSides(); }, [](Cable_t* c, int32 v) { c->SetNumSides(v); });
	static CableGetSet_t<float> s_Spacing(
		"tessellationSpacing", [](Cable_t* c) { return c->GetTessellationSpacing(); },
		[](Cable_t* c, float v) { c->SetTessellationSpacing(v); });
	static CableGetSet_t<float> s_Radius(
		"radius", [](Cable_t* c) { return c->GetRadius(); }, [](Cable_t* c, float v) { c->SetRadius(v); });
	static CableGetSet_t<bool> s_FlipFaces(
		"flipFaces", [](Cable_t* c) { return c->GetFlipFaces(); }, [](Cable_t* c, bool v) { c->SetFlipFaces(v); });
	static CableGetSet_t<int32> s_Orientation(
		"textureOrientation", [](Cable_t* c) { return c->GetTextureOrientation(); },
		[](Cable_t* c, int32 v) { c->SetTextureOrientation(v); });
	static CableGetSet_t<float> s_TextureScale(
		"textureScale", [](Cable_t* c) { return c->GetTextureScale(); },
		[](Cable_t* c, float v) { c->SetTextureScale(v); });
	static CableGetSet_t<float> s_Repeats(
		"textureRepeatsCircumference", [](Cable_t* c) { return c->GetTextureRepeatsCircumference(); },
		[](Cable_t* c, float v) { c->SetTextureRepeatsCircumference(v); });
	static CableGetSet_t<float> s_OffsetAlong(
		"textureOffsetAlongPath", [](Cable_t* c) { return c->GetTextureOffsetAlongPath(); },
		[](Cable_t* c, float v) { c->SetTextureOffsetAlongPath(v); });
	static CableGetSet_t<float> s_OffsetAround(
		"textureOffsetCircumference", [](Cable_t* c) { return c->GetTextureOffsetCircumference(); },
		[](Cable_t* c, float v) { c->SetTextureOffsetCircumference(v); });
	static CableGetSet_t<bool> s_Collision(
		"collisionEnabled", [](Cable_t* c) { return c->GetCollisionEnabled(); },
		[](Cable_t* c, bool v) { c->SetCollisionEnabled(v); });
	static CableGetSet_t<float> s_SimplificationError(
		"physicsSimplificationError", [](Cable_t* c) { return c->GetPhysicsSimplificationError(); },
		[](Cable_t* c, float v) { c->SetPhysicsSimplificationError(v); });
	static CableGetSet_t<bool> s_VisOccluder(
		"visOccluder", [](Cable_t* c) { return c->GetVisOccluder(); }, [](Cable_t* c, bool v) { c->SetVisOccluder(v); });

	// The initialiser of this static runs once, so the choices and metadata are not appended again
	// on later calls.
	static const bool s_bSetUp = [] {
		// Defaults are a new cable's values: a value equal to its default is not written with the map.
		s_MaterialName.m_DisplayName = "Material Name";
		s_MaterialName.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_MaterialName.m_EditorParam = "zmat";
		s_TintColor.m_DisplayName = "Color";
		s_TintColor.m_DefaultValue = Color(255, 255, 255, 255);
		s_LightingOriginName.m_DisplayName = "Lighting Origin";
		s_LightingOriginName.AppendMetadataValue("fgd_type", int32(1));
		s_NumSides.m_DisplayName = "Number of Sides";
		s_NumSides.m_DefaultValue = 8;
		// The same limits that SetNumSides enforces.
		s_NumSides.SetIntRange(3, 64, 0);
		s_Spacing.m_DisplayName = "Spacing";
		s_Spacing.m_DefaultValue = 16.0f;
		// The range given to the tools is narrower than what the setter accepts:
		// SetTessellationSpacing(2000) stores 2000. The radius below is treated the same way.
		s_Spacing.SetFloatRange(1.0f, 1024.0f, 0.0f);
		s_Radius.m_DisplayName = "Radius";
		s_Radius.m_DefaultValue = 16.0f;
		s_Radius.SetFloatRange(1.0f, 256.0f, 0.0f);
		s_FlipFaces.m_DisplayName = "Flip Faces";
		s_FlipFaces.m_DefaultValue = false;
		s_Orientation.m_DisplayName = "Texture Orientation";
		s_Orientation.m_DefaultValue = PATH_TEXTURE_ORIENTATION_HORIZONTAL;
		s_Orientation.AddChoice("Horizontal (U along path)", PATH_TEXTURE_ORIENTATION_HORIZONTAL, "");
		s_Orientation.AddChoice("Vertical (V along path)", PATH_TEXTURE_ORIENTATION_VERTICAL, "");
		s_TextureScale.m_DisplayName = "Texture Scale";
		s_TextureScale.m_DefaultValue = 0.25f;
		s_TextureScale.SetFloatRange(0.03125f, 4.0f, 0.0f);
		s_Repeats.m_DisplayName = "Texture repeats around circumference";
		s_Repeats.m_DefaultValue = 1.0f;
		s_Repeats.SetFloatRange(0.03125f, 32.0f, 0.0f);
		s_OffsetAlong.m_DisplayName = "Texture offset along path";
		s_OffsetAlong.m_DefaultValue = 0.0f;
		s_OffsetAlong.SetFloatRange(-1.0f, 1.0f, 0.0f);
		s_OffsetAround.m_DisplayName = "Texture offset around circumference";
		s_OffsetAround.m_DefaultValue = 0.0f;
		s_OffsetAround.SetFloatRange(-1.0f, 1.0f, 0.0f);
		s_Collision.m_DisplayName = "Collision enabled";
		s_Collision.m_DefaultValue = true;
		s_SimplificationError.m_DisplayName = "Physics Simplification Error";
		s_SimplificationError.m_DefaultValue = 2.0f;
		s_VisOccluder.m_DisplayName = "Vis Occluder";
		s_VisOccluder.m_DefaultValue = false;
		// These four are all float attributes, so one list can hold their pointers; the three
		// after them have other types and are set one by one.
		for (auto* hidden : {&s_TextureScale, &s_Repeats, &s_OffsetAlong, &s_OffsetAround})
			hidden->m_pfnIsHiddenByDefault = &CableHiddenForWater;
		s_TintColor.m_pfnIsHiddenByDefault = &CableHiddenForWater;
		s_FlipFaces.m_pfnIsHiddenByDefault = &CableHiddenForWater;
		s_Orientation.m_pfnIsHiddenByDefault = &CableHiddenForWater;
		return true;
	}();
	(void)s_bSetUp;
	// The order here is the order in which the attributes are appended.
	IBaseToolAttr* const all[] = {&s_MaterialName, &s_TintColor, &s_LightingOriginName, &s_NumSides, &s_Spacing,
		&s_Radius, &s_FlipFaces, &s_Orientation, &s_TextureScale, &s_Repeats, &s_OffsetAlong, &s_OffsetAround,
		&s_Collision, &s_SimplificationError, &s_VisOccluder};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Settings ------------------------------------------------------------------------------------------------------------

float CMapCable::ClampTextureScale(float value)
{
	// Limits the size of the value and keeps it away from zero on either side, with its sign
	// preserved. 0.001 becomes 1/256, -0.001 becomes -1/256, and zero counts as positive.
	value = CableClamp(value, -256.0f, 256.0f);
	const float smallest = 1.0f / 256.0f;
	if (value >= 0.0f && value < smallest)
		return smallest;
	if (value < 0.0f && value > -smallest)
		return -smallest;
	return value;
}

void CMapCable::ResolveMaterial()
{
	// The handle must be set first, because the ray-trace id is read from it.
	m_hMaterial.SetByName(m_MaterialName.Get());
	// The ray-trace triangles carry the identity of the material the cable shows, whichever way it was set.
	m_nRayTraceMaterialId = GetMaterialResourceValue(m_hMaterial.Get());
}

void CMapCable::SetMaterialName(const char* name)
{
	if (!name || !*name)
	{
		m_hMaterial.Reset();
		m_nRayTraceMaterialId = 0;
		m_MaterialName = "";
		return;
	}
	// A name that differs only in letter case counts as the same material and causes no rebuild.
	if (Z_stricmp_fast(name, m_MaterialName.Get() ? m_MaterialName.Get() : "") == 0)
		return;
	m_MaterialName = name;
	ResolveMaterial();
	OnGeometryChanged();
}

void CMapCable::SetLightingOriginName(const char* name)
{
	m_LightingOriginName = name ? name : "";
}

void CMapCable::SetNumSides(int32 sides)
{
	// A tube needs at least 3 sides to enclose anything. This floor also keeps the divisor in
	// GetMaxSamplePoints at 4 or more.
	SetTubeValue(m_nNumSides, std::clamp(sides, 3, 64));
}

// Limits the path samples so that the rings together stay within the vertex limit. The more sides,
// the fewer samples: 8 sides take 9 vertices per ring, 64 sides take 65.
int CMapCable::GetMaxSamplePoints() const
{
	// A ring holds the sides and the seam's second vertex.
	return std::min(kMaxPathSamplePoints, kMaxCableTubeVertices / (m_nNumSides + 1));
}

void CMapCable::SetTessellationSpacing(float spacing)
{
	// The floor is above zero, so the spacing can't become zero or negative, and NaN ends up at
	// 0.01.
	SetTubeValue(m_flTessellationSpacing, CableClamp(spacing, 0.01f, 100000.0f));
}

void CMapCable::SetRadius(float radius)
{
	SetTubeValue(m_flRadius, CableClamp(radius, 0.01f, 100000.0f));
}

void CMapCable::SetFlipFaces(bool flip)
{
	SetTubeValue(m_bFlipFaces, flip);
}

void CMapCable::SetTextureOrientation(int32 orientation)
{
	// Any value other than vertical is stored as horizontal, so the member holds one of the two
	// known choices.
	SetTubeValue(m_nTextureOrientation, orientation == PATH_TEXTURE_ORIENTATION_VERTICAL
											 ? int32(PATH_TEXTURE_ORIENTATION_VERTICAL)
											 : int32(PATH_TEXTURE_ORIENTATION_HORIZONTAL));
}

void CMapCable::SetTextureScale(float scale)
{
	SetTubeValue(m_flTextureScale, ClampTextureScale(scale));
}

void CMapCable::SetTextureRepeatsCircumference(float repeats)
{
	// Shares the limits of the texture scale, so the repeat count can't reach zero either.
	SetTubeValue(m_flTextureRepeatsCircumference, ClampTextureScale(repeats));
}

void CMapCable::SetTextureOffsetAlongPath(float offset)
{
	SetTubeValue(m_flTextureOffsetAlongPath, CableClamp(offset, -1.0f, 1.0f));
}

void CMapCable::SetTextureOffsetCircumference(float offset)
{
	SetTubeValue(m_flTextureOffsetCircumference, CableClamp(offset, -1.0f, 1.0f));
}

void CMapCable::SetCollisionEnabled(bool enabled)
{
	if (enabled == m_bCollisionEnabled)
		return;
	m_bCollisionEnabled = enabled;
	// Only the collision display changes.
	if (GetEditorOptions().GetShowCollisionModels())
		MarkRenderDirty(1);
}

void CMapCable::SetPhysicsSimplificationError(float error)
{
	if (error == m_flPhysicsSimplificationError)
		return;
	m_flPhysicsSimplificationError = error;
	// The tube itself doesn't depend on this value, so a redraw is needed only while collision
	// models are shown.
	if (GetEditorOptions().GetShowCollisionModels())
		MarkRenderDirty(1);
}

void CMapCable::SetVisOccluder(bool occluder)
{
	if (occluder == m_bVisOccluder)
		return;
	m_bVisOccluder = occluder;
	// Drawing is not marked here; the document works out the node's state again instead.
	RefreshVisOccluderState();
}

void CMapCable::RefreshVisOccluderState()
{
	// A cable outside any document has no state to refresh.
	if (CMapDoc* doc = GetMapDoc())
		doc->RefreshNodeStateRecursive(this);
}

void CMapCable::SetRenderColor(const Color& color)
{
	if (color == m_CableTintColor)
		return;
	// The tint changes neither shape nor texture mapping, so the geometry stays valid; only
	// drawing and the ray-trace environment are renewed.
	m_CableTintColor = color;
	MarkRenderDirty(1);
	InvalidateRayTraceEnvironment();
}

// The common path for changes that make the tube itself out of date.
void CMapCable::OnGeometryChanged()
{
	m_bGeometryDirty = true;
	MarkRenderDirty(1);
	// Raised before the update is queued, because CreateProceduralUpdateJobs makes no job without
	// it.
	m_bRayTraceDirty = true;
	QueueProceduralUpdate();
}

// Entity class --------------------------------------------------------------------------------------------------------

bool CMapCable::IsWaterTube() const
{
	return CableClassIs(this, kWaterTube);
}

bool CMapCable::HasModel(bool /*highlighted*/, bool /*shown*/, bool /*visible*/) const
{
	// The three state arguments play no part: the class name alone decides, and only the static
	// kind has a model.
	return CableClassIs(this, kCableStatic);
}

// Returns 1 for the dynamic, deformable and water classes and 0 for the rest, which includes
// cable_static and unknown names.
int32 CMapCable::GetEntityBuildMode() const
{
	for (const char* name : s_CableEntityClasses)
	{
		if (CableClassIs(this, name))
			return 1;
	}
	return 0;
}

void CMapCable::GetBuildMaterials(CUtlVector<CUtlString>* out)
{
	// The list is emptied first, so callers get an empty one unless a dynamic cable names a
	// secondary material. In that case it holds the cable's own material and then the secondary
	// one.
	out->RemoveAll();
	if (!CableClassIs(this, kCableDynamic))
		return;
	const char* secondary = GetKeyValue("secondary_material");
	if (!secondary || !*secondary)
		return;
	out->AddToTail(m_MaterialName);
	out->AddToTail(CUtlString(secondary));
}

// Node overrides ------------------------------------------------------------------------------------------------------

void CMapCable::OnAddedToWorld(CMapWorld* world)
{
	CMapPath::OnAddedToWorld(world);
	// Paired with the removal in OnRemovedFromWorld: the world should list the cable only while
	// the cable belongs to it.
	if (world)
		world->AddRaytraceEnvironmentOwner(this);
}

void CMapCable::OnRemovedFromWorld(CMapWorld* world)
{
	CMapPath::OnRemovedFromWorld(world);
	if (world)
		world->RemoveRaytraceEnvironmentOwner(this);
}

void CMapCable::RegisterRenderables(CMapDoc* doc)
{
	CMapPath::RegisterRenderables(doc);
	// A cable without a class would match none of the kinds, and HasModel would be false, so it
	// becomes a static one before its geometry is marked for building.
	if (!*GetClassName())
		SetClassName(kCableStatic, false);
	OnGeometryChanged();
}

void CMapCable::CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs)
{
	// Leaving early keeps the flag raised, so a cable that doesn't contribute now still gets its
	// job in a later update once it does.
	if (!m_bRayTraceDirty || !ContributesToRayTraceEnvironment() || !jobs)
		return;
	jobs->AddToTail(CreateRaytraceUpdateJob());
	// Cleared once the job is handed out, so several changes before one update lead to a single
	// job.
	m_bRayTraceDirty = false;
}

void CMapCable::CopyFrom(CMapNode* other, int32 flags)
{
	CMapPath::CopyFrom(other, flags);
	// Another kind of node still passes on what the base class copies. For a cable, this check is
	// what makes the static_cast below valid.
	if (!other || !other->IsKindOfMapClass("CMapCable"))
		return;
	const CMapCable* cable = static_cast<const CMapCable*>(other);
	// Goes through the setters rather than the members, so values are clamped and the dependent
	// state is marked for rebuilding.
	SetMaterialName(cable->GetMaterialName());
	SetLightingOriginName(cable->GetLightingOriginName());
	SetRenderColor(cable->m_CableTintColor);
	SetNumSides(cable->m_nNumSides);
	SetTessellationSpacing(cable->m_flTessellationSpacing);
	SetRadius(cable->m_flRadius);
	SetTextureOrientation(cable->m_nTextureOrientation);
	SetTextureScale(cable->m_flTextureScale);
	SetTextureRepeatsCircumference(cable->m_flTextureRepeatsCircumference);
	SetTextureOffsetAlongPath(cable->m_flTextureOffsetAlongPath);
	SetTextureOffsetCircumference(cable->m_flTextureOffsetCircumference);
	SetCollisionEnabled(cable->m_bCollisionEnabled);
	SetFlipFaces(cable->m_bFlipFaces);
	SetPhysicsSimplificationError(cable->m_flPhysicsSimplificationError);
	SetVisOccluder(cable->m_bVisOccluder);
}

void CMapCable::PostLoadFromFile()
{
	CMapPath::PostLoadFromFile();
	// Resolves the loaded name directly. SetMaterialName would see the name it already holds and
	// return without looking up the handle.
	if (!m_MaterialName.IsEmpty())
		ResolveMaterial();
}

void CMapCable::SetVisPreviewExcluded(bool excluded)
{
	// Exclusion switches the occluder setting off for good: a later call with false does not
	// restore it.
	if (excluded && m_bVisOccluder)
		SetVisOccluder(false);
}

void CMapCable::FixupEntityNames(const char* prefix, void* list)
{
	// An empty name stays empty instead of turning into a bare prefix. With prefix "a_", a name
	// "lamp" that qualifies becomes "a_lamp".
	if (prefix && !m_LightingOriginName.IsEmpty() && ShouldFixupEntityName(m_LightingOriginName.Get(), false))
		m_LightingOriginName = CUtlString(prefix) + m_LightingOriginName;
	CMapPath::FixupEntityNames(prefix, list);
}

void CMapCable::CollectAssetReferences(MapAssetReferenceList_t* visitor)
{
	CMapPath::CollectAssetReferences(visitor);
	if (!visitor || !visitor->m_pTable)
		return;
	CResourceNameTyped name;
	// Registered only when a material is set and its name is accepted as a resource name.
	if (!m_hMaterial.IsEmpty() && !m_MaterialName.IsEmpty() && name.SetName(m_MaterialName.Get()))
		visitor->m_pTable->RegisterResource(1, name);
}

const char* CMapCable::GetDescription() const
{
	return "Path Cable";
}

void CMapCable::AddContentBounds(BoundingBox_t& world, BoundingBox_t& local) const
{
	CMapPath::AddContentBounds(world, local);
	// The base adds the bounds of the path, which has no thickness, so both boxes grow by the
	// radius on all sides. A path point at 0 with radius 16 spans -16 to 16.
	const Vector grow(m_flRadius, m_flRadius, m_flRadius);
	for (BoundingBox_t* box : {&world, &local})
	{
		// An empty box has no extent to grow and is left as it is.
		if (!box->IsValid())
			continue;
		box->m_vMinBounds -= grow;
		box->m_vMaxBounds += grow;
	}
}

void CMapCable::InvalidatePath()
{
	CMapPath::InvalidatePath();
	// The tube is swept along the path, so a new path makes everything derived from it out of
	// date.
	OnGeometryChanged();
}

float CMapCable::GetMaxRadius() const
{
	CUtlVector<Vector> points;
	CUtlVector<float> radiusScales;
	// Samples with the cable's own spacing and asks for the points and radius scales only.
	SamplePath(PATH_SAMPLE_SPACING, m_flTessellationSpacing, &points, nullptr, &radiusScales, nullptr, nullptr, nullptr);
	if (radiusScales.Count() == 0)
		return 0.0f;
	// Starts from the first sample, so the result is a scale that really occurs. Scales of 0.5, 2
	// and 1 with radius 16 give 32.
	float largest = radiusScales[0];
	for (float scale : radiusScales)
		largest = std::max(largest, scale);
	return largest * m_flRadius;
}
