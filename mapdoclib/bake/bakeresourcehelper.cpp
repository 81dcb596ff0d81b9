// The bake-resource helper: its resource triples and factory from the helper declaration, one preview object per
// instance path drawn, the attribute table each preview object is told, and the entries an update did not draw.
#include <mapdoclib/bake/bakeresourcehelper.h>

#include "../nodes/mapdoclog.h"

#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/startupregistrations.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/gameinfo.h>
#include <plinth0/globalobjects.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <cstring>

namespace
{
// Previews an entity's baked resources, with one preview object per instance path. The constructor
// turns the declaration's parameters into resource triples and a factory name; RenderInstance
// finds or creates the entry of a path, hands its object a fresh attribute table and wraps the
// resulting scene object in a container. Preview objects, instance paths and used flags are
// parallel arrays, and m_EntryIndex maps a path's hash to a position in them, so all four must
// change together. UpdateRenderData clears the flags, drawing sets them, and PostRender removes
// the entries still unset.
constexpr const char kLightProbeVolumeClass[] = "func_combined_light_probe_volume";
// Any fixed value: a preview object compares handshakes of one process only.
constexpr uint32 kHandshakeSeed = 0x31415926u;

// The comma-separated items of a parameter (no trimming); an absent or empty parameter has none.
void SplitParameter(const CUtlVector<CUtlString>& parameters, int index, CUtlVector<CUtlString>* out)
{
	out->RemoveAll();
	if (index >= parameters.Count() || parameters[index].IsEmpty())
		return;
	const char* text = parameters[index].Get();
	for (;;)
	{
		const char* comma = std::strchr(text, ',');
		const size_t length = comma ? size_t(comma - text) : std::strlen(text);
		// Empty items are kept, so positions still line up between the parameters: "a,,b" gives
		// "a", "" and "b", and "a," gives "a" and "".
		CUtlString& item = out->Element(out->AddToTail());
		item.Set(text, int(length));
		if (!comma)
			break;
		text = comma + 1;
	}
}

// A base name or extension from game data ends up inside a path: one that holds a separator or ".." could name a
// file outside the bake's folder.
bool IsPlainFileNamePart(const char* text)
{
	return !std::strchr(text, '/') && !std::strchr(text, '\\') && !std::strstr(text, "..");
}

void SetVectorMember(KeyValues3* table, const char* name, const Vector& v)
{
	const float values[3] = {v.x, v.y, v.z};
	table->SetMemberFloatArray(name, 3, values, KV3_SUBTYPE_VECTOR);
}

void SetAnglesMember(KeyValues3* table, const char* name, const QAngle& a)
{
	const float values[3] = {a.x, a.y, a.z};
	table->SetMemberFloatArray(name, 3, values, KV3_SUBTYPE_QANGLE);
}

bool ForceCubemapArray()
{
	// Read once, on the first call; the process keeps that answer afterwards.
	static const bool s_bForce = GetGameInfoBool("WorldRenderer/EnvironmentMapUseCubeArray", false);
	return s_bForce;
}

const CMapGameDataNode* AsGameDataNode(const CMapNode* node)
{
	// The class test is what makes the static_cast valid; null and nodes of other classes give
	// null.
	return node && node->IsKindOfMapClass("CMapGameDataNode") ? static_cast<const CMapGameDataNode*>(node) : nullptr;
}
} // namespace

// Construction -----------------------------------------------------------------------------------------------------------

CBakeResourceHelper::CBakeResourceHelper(CMapNode* owner, const CUtlVector<CUtlString>& parameters)
	: CBaseHelper(owner)
{
	CUtlVector<CUtlString> keys, extensions, baseNames;
	SplitParameter(parameters, 0, &keys);
	SplitParameter(parameters, 1, &extensions);
	SplitParameter(parameters, 2, &baseNames);
	CUtlSymbolTable& symbols = GetBakeResourceSymbolTable();
	// Item i of each list forms triple i, so the lists must be equally long. Two keys with a
	// single extension give no triples at all, not one.
	if (keys.Count() > 0 && keys.Count() == extensions.Count() && keys.Count() == baseNames.Count())
	{
		for (int i = 0; i < keys.Count(); ++i)
		{
			if (!IsPlainFileNamePart(extensions[i].Get()) || !IsPlainFileNamePart(baseNames[i].Get()))
			{
				const CMapGameDataNode* entity = AsGameDataNode(owner);
				Log_Warning(GetMapDocLogChannel(),
					"Entity '%s' (node %d): bake resource '%s.%s' of key '%s' is not a plain file name; the key is "
					"not previewed.\n",
					entity ? entity->GetClassName() : "", owner ? owner->GetNodeID() : -1, baseNames[i].Get(),
					extensions[i].Get(), keys[i].Get());
				// Only this triple is dropped; the remaining ones are still taken.
				continue;
			}
			BakeResourceKey_t& triple = m_ResourceKeys[m_ResourceKeys.AddToTail()];
			triple.m_Key = symbols.AddString(keys[i].Get());
			triple.m_Extension = symbols.AddString(extensions[i].Get());
			triple.m_BaseName = symbols.AddString(baseNames[i].Get());
		}
	}
	// The fourth parameter is taken whole, commas included. Without it the factory name is empty,
	// and AddEntry then refuses every path.
	m_FactoryName = symbols.AddString(parameters.Count() > 3 ? parameters[3].Get() : "");
}

CBakeResourceHelper::~CBakeResourceHelper()
{
	// Going from the back, the removed entry is the last one each time, so none has to be moved.
	for (int i = m_PreviewObjects.Count() - 1; i >= 0; --i)
		RemoveEntry(i);
}

CBaseHelper* CBakeResourceHelper::Create(const CGameDataHelper* declaration, CMapNode* owner)
{
	// Stands in for a null declaration, which gives a helper without triples or factory.
	static const CUtlVector<CUtlString> s_NoParameters;
	return new CBakeResourceHelper(owner, declaration ? declaration->m_Parameters : s_NoParameters);
}

void CBakeResourceHelper::RegisterHelperKind()
{
	SetEntityHelperCreateFunction("bakeresource", &CBakeResourceHelper::Create);
}

// Registered before main wherever the helper is linked.
static const bool s_bBakeResourceKindInstalled = (CBakeResourceHelper::RegisterHelperKind(), true);

const char* CBakeResourceHelper::GetFactoryName() const
{
	return GetBakeResourceSymbolTable().String(m_FactoryName);
}

// Entries ----------------------------------------------------------------------------------------------------------------

int CBakeResourceHelper::FindEntry(const CMapNodeIdPath& path) const
{
	// Different paths can share a hash, so the hash only narrows the search and the path itself
	// decides.
	const auto range = m_EntryIndex.equal_range(path.Hash());
	for (auto it = range.first; it != range.second; ++it)
	{
		if (m_InstancePaths[it->second] == path)
			return it->second;
	}
	return -1;
}

void CBakeResourceHelper::UnindexEntry(int i)
{
	// Finds the index record by the path stored at i, so it must run before that path is
	// overwritten or removed.
	const auto range = m_EntryIndex.equal_range(m_InstancePaths[i].Hash());
	for (auto it = range.first; it != range.second; ++it)
	{
		if (it->second == i)
		{
			m_EntryIndex.erase(it);
			return;
		}
	}
}

int CBakeResourceHelper::AddEntry(const CMapNodeIdPath& path)
{
	const char* factoryName = GetFactoryName();
	if (!factoryName || !*factoryName)
		return -1;
	// The name must belong to a preview factory, since the cast does not check the registered
	// object's type.
	auto* factory = static_cast<IBakeResourcePreviewFactory*>(FindRegisteredGlobalObjectInternal(factoryName));
	IBakeResourcePreviewObject* object = factory ? factory->Create(0) : nullptr;
	// Nothing has been added to the arrays yet, so a failure leaves them in step. It is not
	// remembered either: the next draw of the path tries again.
	if (!object)
		return -1;
	m_InstancePaths.AddToTail(path);
	m_PreviewObjects.AddToTail(object);
	m_UsedFlags.AddToTail(0);
	const int entry = m_PreviewObjects.Count() - 1;
	m_EntryIndex.emplace(path.Hash(), entry);
	return entry;
}

void CBakeResourceHelper::RemoveEntry(int i)
{
	m_PreviewObjects[i]->Release(1);
	const int last = m_PreviewObjects.Count() - 1;
	// The last entry fills the gap, so removal does not keep the order. Removing 1 of entries 0 to
	// 3 erases the index records of 1 and 3, records the path of 3 under 1, copies its data there
	// and cuts the arrays to three. Both records must go while the paths are still in their old
	// places.
	UnindexEntry(i);
	if (i != last)
	{
		UnindexEntry(last);
		m_EntryIndex.emplace(m_InstancePaths[last].Hash(), i);
		m_PreviewObjects[i] = m_PreviewObjects[last];
		m_InstancePaths[i] = m_InstancePaths[last];
		m_UsedFlags[i] = m_UsedFlags[last];
	}
	m_PreviewObjects.RemoveMultiple(last, 1);
	m_InstancePaths.RemoveMultiple(last, 1);
	m_UsedFlags.RemoveMultiple(last, 1);
}

void CBakeResourceHelper::RemoveUnusedEntries()
{
	// A removal moves the last entry into the freed place, which is looked at again.
	for (int i = 0; i < m_PreviewObjects.Count();)
	{
		if (m_UsedFlags[i] == 0)
			RemoveEntry(i);
		else
			++i;
	}
}

// Drawing ----------------------------------------------------------------------------------------------------------------

void CBakeResourceHelper::UpdateRenderData(CToolRenderContext* /*context*/)
{
	for (uint8& used : m_UsedFlags)
		used = 0;
}

void CBakeResourceHelper::PostRender(CToolRenderContext* /*context*/)
{
	RemoveUnusedEntries();
}

void CBakeResourceHelper::Render(CToolRenderContext* context)
{
	CMapNode* owner = GetOwnerNode();
	if (!context || !AsGameDataNode(owner))
		return;
	// The render item names the instances the entity is seen through; drawn directly it is the entity alone.
	CMapNodeIdPath path;
	if (const ToolRenderItem_t* item = context->GetCurrentRenderItem())
		path = item->m_Path;
	else
		path.AddToTail(owner->GetNodeID());
	IToolSceneObjectContainer* container = nullptr;
	RenderInstance(path, context->GetTopTransform(), context->GetSceneWorld(), &container);
	if (!container)
		return;
	// A context without a target list would not take the container over.
	if (context->GetTargetList())
		context->AddSceneObjectContainer(container);
	else
		container->Release();
}

// True means that the preview object got its attributes, even if no scene object came of it. A
// container passed out belongs to the caller, who must release it or hand it on; without an out
// pointer it is released here.
bool CBakeResourceHelper::RenderInstance(const CMapNodeIdPath& path, const matrix3x4_t& contextTransform,
	ISceneWorld* sceneWorld, IToolSceneObjectContainer** outContainer)
{
	if (outContainer)
		*outContainer = nullptr;
	CMapNode* owner = GetOwnerNode();
	if (!AsGameDataNode(owner))
		return false;
	// Looking the path up first lets repeated draws reuse one preview object.
	int entry = FindEntry(path);
	if (entry < 0)
		entry = AddEntry(path);
	if (entry < 0)
		return false;
	KeyValues3 attributes(KV3_TYPE_TABLE);
	BuildAttributes(path, &attributes);
	IBakeResourcePreviewObject* object = m_PreviewObjects[entry];
	// The attributes go in before the scene object is asked for, so the object already has the
	// entity's current values by then.
	object->SetAttributes(attributes);
	// Set even when there is no scene world to draw into, so that PostRender keeps the entry.
	m_UsedFlags[entry] = 1;
	if (!sceneWorld)
		return true;
	matrix3x4_t local, world;
	owner->GetLocalMatrix(local);
	ConcatMatrices3x4(contextTransform, local, world);
	if (CSceneObject* sceneObject = object->CreateSceneObject(world, sceneWorld))
	{
		auto* container = new CSimpleSceneObjectContainer(sceneObject, world, object->FollowsNode() ? 1 : 0);
		if (outContainer)
			*outContainer = container;
		else
			container->Release();
	}
	return true;
}

void CBakeResourceHelper::BuildAttributes(const CMapNodeIdPath& path, KeyValues3* out) const
{
	out->SetToEmptyTable();
	const CMapGameDataNode* entity = AsGameDataNode(GetOwnerNode());
	if (!entity)
		return;
	// The keys go in first, as text, and the typed members afterwards, so "origin" and "angles"
	// end up as number arrays even if the entity has keys of those names.
	for (CDmAttribute* key = entity->FirstKey(); key; key = entity->NextKey(key))
	{
		const char* value = CMapGameDataNode::GetKeyString(key);
		out->SetMemberString(CMapGameDataNode::GetKeyName(key), value ? value : "");
	}
	SetVectorMember(out, "origin", entity->GetOrigin());
	SetAnglesMember(out, "angles", entity->GetAngles());
	const bool lightProbeVolume = Z_stricmp_fast(entity->GetClassName(), kLightProbeVolumeClass) == 0;
	if (lightProbeVolume)
	{
		Vector mins, maxs;
		entity->GetLocalBoundsMinsMaxs(mins, maxs);
		SetVectorMember(out, "box_mins", mins);
		SetVectorMember(out, "box_maxs", maxs);
	}
	out->SetMemberBool("is_selected_in_dravik", entity->GetSelectionState() != 0);
	out->SetMemberBool("show_lpv_sample_grid", GetEditorOptions().GetBakeHelperFlag());

	// Stays empty for an entity without a document; the paths below are then built without a map
	// part.
	CUtlString mapPath;
	if (CMapDoc* doc = entity->GetMapDoc())
		doc->GetContentRelativeFileName(&mapPath);
	const CUtlSymbolTable& symbols = GetBakeResourceSymbolTable();
	bool missing = false;
	for (const BakeResourceKey_t& triple : m_ResourceKeys)
	{
		const char* keyName = symbols.String(triple.m_Key);
		const char* value = entity->GetKeyValue(keyName);
		// A value set on the entity wins over the baked file; only an absent or empty key is given
		// a path.
		if (value && *value)
			continue;
		CUtlString file;
		// With an empty map path, base name "cube", ids 12 and 7 and extension "vtex", the result
		// is "_bakeresourcecache_baked/cube_12_7.vtex".
		BuildBakeResourcePath(symbols.String(triple.m_BaseName), mapPath.Get(), path,
			symbols.String(triple.m_Extension), &file);
		out->SetMemberString(keyName, file.Get());
		missing = true;
	}
	// The members below are added only if at least one key was given a baked path.
	if (!missing)
		return;
	out->SetMemberBool("dravik_preview_lighting", true);
	out->SetMemberBool("force_cubemap_array", ForceCubemapArray());
	CUtlString handshake;
	// Built from the instance path alone: ids 12 and 7 give
	// "_bakeresourcecache_baked/handshake_12_7.", ending in the dot because the extension is
	// empty. The same instance therefore gets the same number at each update.
	BuildBakeResourcePath("handshake", "", path, "", &handshake);
	// The unsigned hash is stored as a signed number, so its upper half shows up negative:
	// 0xFFFFFFFF becomes -1.
	out->SetMemberInt("handshake", int32(MurmurHash2(handshake.Get(), handshake.Length(), kHandshakeSeed)));
}

// Notices ----------------------------------------------------------------------------------------------------------------

void CBakeResourceHelper::OnKeyValueChanged(const char* /*key*/, const char* /*value*/)
{
	// Which key changed does not matter, as BuildAttributes copies the entity's whole key list at
	// the next draw.
	MarkRenderDirty(1);
}

void CBakeResourceHelper::OnChildUpdated(CMapNode* /*child*/, int32 /*notifyType*/)
{
	// Only this class has its local bounds written into the attribute table, so child updates of
	// other entities cause no redraw from here.
	const CMapGameDataNode* entity = AsGameDataNode(GetOwnerNode());
	if (entity && Z_stricmp_fast(entity->GetClassName(), kLightProbeVolumeClass) == 0)
		MarkRenderDirty(1);
}
