// CMapGameDataNode: the effects of a changed key, point_pulse relays and their procedural connections, and the
// node's reaction to changed resources and typed-data lookups.
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/baseentitystandins.h>

#include "gamedatanodeinternal.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/entities/gamedatanodeevents.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools.h>

#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

namespace
{
// The nodes registered as resource listeners.
struct ResourceListeners_t
{
	// Guards m_Nodes. Registering, unregistering and the lookup each hold it for the whole access.
	std::mutex m_Mutex;
	// Holds bare pointers and keeps no node alive, so a node has to be erased before it is
	// destroyed. Being a set, it keeps one entry when the same node registers again, and a single
	// erase removes it.
	std::unordered_set<const CMapGameDataNode*> m_Nodes;
};
ResourceListeners_t& ResourceListeners()
{
	// Built on the first call, so the set exists even if a node registers while other statics are
	// still being initialized.
	static ResourceListeners_t s_Listeners;
	return s_Listeners;
}

bool IsPointPulse(const CMapGameDataNode* node)
{
	return Z_stricmp_fast(node->GetClassName(), "point_pulse") == 0;
}

void PostProceduralConnectionsChanged(CMapGameDataNode* node)
{
	if (CMapDoc* doc = node->GetMapDoc())
	{
		EventProceduralInstanceConnectionsChanged_t event;
		event.m_pNode = node;
		doc->PostEvent(event);
	}
}
} // namespace

// Resource listeners ------------------------------------------------------------------------------------------------------

void CMapGameDataNode::RegisterResourceListener()
{
	ResourceListeners_t& listeners = ResourceListeners();
	std::lock_guard<std::mutex> lock(listeners.m_Mutex);
	listeners.m_Nodes.insert(this);
}

void CMapGameDataNode::UnregisterResourceListener()
{
	ResourceListeners_t& listeners = ResourceListeners();
	std::lock_guard<std::mutex> lock(listeners.m_Mutex);
	listeners.m_Nodes.erase(this);
}

bool CMapGameDataNode::IsRegisteredResourceListener() const
{
	ResourceListeners_t& listeners = ResourceListeners();
	std::lock_guard<std::mutex> lock(listeners.m_Mutex);
	return listeners.m_Nodes.count(this) != 0;
}

// Key effects ---------------------------------------------------------------------------------------------------------------

void CMapGameDataNode::ApplyKeyValueEffects(const char* key, const char* value)
{
	// The helpers hear of the change for whatever key it is, before the key is looked up in the
	// class; a null key gets past this point to the helpers but matches neither test below.
	for (CBaseHelper* helper : GetHelpers())
		helper->OnKeyValueChanged(key, value);

	const CGameDataVariable* variable = m_pClass && key ? m_pClass->FindVariable(key) : nullptr;
	if (variable && (variable->GetType() == GDVT_RESOURCE || variable->GetType() == GDVT_RESOURCE_NAME))
	{
		// The event needs a document to go to. The plug refresh after it makes the same test
		// itself and also ends at once for a node that is not a point_pulse.
		if (CMapDoc* doc = GetMapDoc())
			doc->PostEvent(EventDocumentAssetReferencesChanged_t{});
		RefreshPointPulsePlugsInternal();
	}
	// This key decides whether the node is a relay at all, so a change to it rebuilds the records
	// even though its variable need not be of a resource type.
	if (key && Z_stricmp_fast(key, "prefab_relay_interface") == 0 && GetMapDoc() && IsPointPulse(this))
		RefreshPointPulsePlugsInternal();
}

void CMapGameDataNode::RefreshPulsePlugs()
{
	RefreshPointPulsePlugsInternal();
}

// True for a point_pulse whose key reads "true" in any case or starts with a number other than 0.
// "1" and "TRUE" pass; "0", "false" and an absent key do not, since Z_atoi gives 0 for text
// without digits.
bool CMapGameDataNode::IsPrefabRelayPointPulse() const
{
	if (!IsPointPulse(this))
		return false;
	const char* text = GetKeyValue("prefab_relay_interface");
	return text && (Z_stricmp_fast(text, "true") == 0 || Z_atoi(text) != 0);
}

void CMapGameDataNode::RefreshPointPulsePlugsInternal()
{
	if (!GetMapDoc() || !IsPointPulse(this))
		return;
	RebuildRelayConnections();
}

void CMapGameDataNode::OnResourcesChanged(const GameDataNodeResourceChange_t* changes, int count)
{
	// Both sides of the comparison pass through CResourceNameTyped, so two spellings that it turns
	// into the same name match. The set itself compares exactly, including case.
	std::set<std::string> watched;
	for (const CMapGameDataNodeAssetKey* record : m_AssetKeys)
	{
		// The asset key record only tells which variable to read; the name comes from the node's
		// current key value. Records without a variable and keys without text watch nothing.
		const char* text = record && record->GetVariable() ? GetKeyValue(record->GetVariable()->GetName()) : nullptr;
		if (text && *text)
		{
			CResourceNameTyped name;
			name.SetName(text);
			watched.insert(name.GetName() ? name.GetName() : "");
		}
	}
	bool relevant = false;
	// One matching change is enough, because the reaction below is the same however many resources
	// changed.
	for (int i = 0; i < count && !relevant; ++i)
	{
		if (changes[i].m_nKind != 2 || !changes[i].m_pszResourceName)
			continue;
		CResourceNameTyped name;
		name.SetName(changes[i].m_pszResourceName);
		relevant = watched.count(name.GetName() ? name.GetName() : "") != 0;
	}
	if (!relevant)
		return;
	CMapDoc* doc = GetMapDoc();
	// The relay records are rebuilt before the document hears about this node, so whoever reads
	// the plugs in response finds the new ones.
	if (doc && IsPointPulse(this))
		RebuildRelayConnections();
	if (doc)
		doc->OnEntityTargetNameChanged(this);
}

void CMapGameDataNode::OnZDataLookupChanged()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	CMapNode* self = this;
	EventMapNodeAttributeListChanged_t listChanged;
	// The event carries the address of the local variable self as a one-element array. That
	// address ends with this function, so a receiver that needs the node later must copy the
	// pointer out of the array.
	listChanged.m_pNodes = &self;
	listChanged.m_nCount = 1;
	doc->PostEvent(listChanged);
	EventMapNodeIOListChanged_t ioChanged;
	ioChanged.m_pNodes = &self;
	ioChanged.m_nCount = 1;
	doc->PostEvent(ioChanged);
}

// The common path for a changed key and a changed resource. The order matters: this node's records
// are rebuilt first, then the world's plug list, and the event goes out last, when both are up to
// date.
void CMapGameDataNode::RebuildRelayConnections()
{
	// Runs on each rebuild; a node that is already registered stays registered once.
	RegisterResourceListener();
	BuildPlugList(nullptr);
	if (CMapWorld* world = GetWorld())
		world->BuildPlugList(nullptr);
	PostProceduralConnectionsChanged(this);
}

// Procedural connections ----------------------------------------------------------------------------------------------------

void CMapGameDataNode::DestroyProceduralConnectionsClass()
{
	delete m_pProceduralConnectionsClass;
	// Cleared so that BuildPlugList creates a new class when it next needs one and
	// CollectPlugProviders does not hand out the deleted one.
	m_pProceduralConnectionsClass = nullptr;
}

// Appends the classes that supply plugs in a fixed order: the node's own class, the classes of its
// visible asset keys, then the procedural class if asked for. Plug indices and name lookups depend
// on this order. The list is not cleared first, and its pointers are borrowed.
void CMapGameDataNode::CollectPlugProviders(CUtlVector<const CGameDataClass*>* out, bool includeProcedural) const
{
	if (m_pClass)
		out->AddToTail(m_pClass);
	for (int i = 0; i < m_AssetKeys.Count(); ++i)
	{
		if (!IsAssetKeyVisible(i))
			continue;
		if (const CGameDataClass* assetClass = m_AssetKeys[i]->GetGameDataClass())
			out->AddToTail(assetClass);
	}
	if (includeProcedural && m_pProceduralConnectionsClass)
		out->AddToTail(m_pProceduralConnectionsClass);
}

// Remakes the procedural records from the providers' inputs and outputs; the argument is not used.
// Old records are deleted before any early return, so a node that stops being a relay, or whose
// world loses its name, ends with none. Record pointers obtained from GetPlugByIndex for the
// procedural class are dead after this call.
void CMapGameDataNode::BuildPlugList(CUtlVector<CClassInputOutputBase*>* /*classPlugs*/)
{
	if (m_pProceduralConnectionsClass)
		m_pProceduralConnectionsClass->m_InputRecords.PurgeAndDeleteElements();
	if (m_pProceduralConnectionsClass)
		m_pProceduralConnectionsClass->m_OutputRecords.PurgeAndDeleteElements();
	if (!IsPrefabRelayPointPulse())
		return;
	const CMapWorld* world = GetWorld();
	// The world's target name is the far end of each record, so without it there is nothing to
	// connect to.
	if (!world || !*world->GetTargetName())
		return;
	// The class object is kept and refilled on later rebuilds; only its records are replaced.
	if (!m_pProceduralConnectionsClass)
	{
		m_pProceduralConnectionsClass = new CGameDataClass();
		m_pProceduralConnectionsClass->SetName("m_pInstanceProceduralConnectionsClass");
	}
	const char* worldName = world->GetTargetName();
	std::set<std::string> inputs;
	std::set<std::string> outputs;
	CGameDataClass* procedural = m_pProceduralConnectionsClass;
	CUtlVector<const CGameDataClass*> providers;
	// Leaves out the procedural class, so the result is never built from itself.
	CollectPlugProviders(&providers, false);
	for (const CGameDataClass* provider : providers)
	{
			for (int i = 0; i < provider->GetInputCount(); ++i)
			{
				const CClassInput* input = provider->GetInput(i);
				// Only plugs of origin 2 are relayed, and each name once across the providers: the
				// insert fails for a name that an earlier provider already gave. The origin is
				// tested first, so a plug of another origin does not use up its name.
				if (input->m_nOrigin != 2 || !inputs.insert(input->GetName() ? input->GetName() : "").second)
					continue;
				// With a world named "gate" and an input "Open" the texts are "gate", "Open", "",
				// "Open", "". Text 0 is the sender, which GetOutputs searches.
				auto* record = new GameDataIORecord;
				record->m_Texts[0] = worldName;
				record->m_Texts[1] = input->GetName();
				record->m_Texts[2] = "";
				record->m_Texts[3] = input->GetName();
				record->m_Texts[4] = "";
				procedural->AddInputRecord(record);
			}
			for (int i = 0; i < provider->GetOutputCount(); ++i)
			{
				const CClassOutput* output = provider->GetOutput(i);
				if (output->m_nOrigin != 2 || !outputs.insert(output->GetName() ? output->GetName() : "").second)
					continue;
				// The mirror image of the input record: for "gate" and an output "OnDone" the
				// texts are "", "OnDone", "gate", "OnDone", "". The world's name stands in text 2,
				// the one GetInputs searches.
				auto* record = new GameDataIORecord;
				record->m_Texts[0] = "";
				record->m_Texts[1] = output->GetName();
				record->m_Texts[2] = worldName;
				record->m_Texts[3] = output->GetName();
				record->m_Texts[4] = "";
				procedural->AddOutputRecord(record);
			}
	}
}

// Plugs ------------------------------------------------------------------------------------------------------------------

namespace
{
int32 RecordCount(const CGameDataClass* provider, int32 kind)
{
	// Any kind other than outgoing reads the input records, so callers must rule out
	// non-procedural kinds with IsProceduralKind first.
	const CUtlVector<GameDataIORecord*>& records =
		kind == MAPIO_PROCEDURAL_OUTGOING ? provider->m_OutputRecords : provider->m_InputRecords;
	return records.Count();
}

const GameDataIORecord* RecordAt(const CGameDataClass* provider, int32 kind, int32 i)
{
	return kind == MAPIO_PROCEDURAL_OUTGOING ? provider->m_OutputRecords[i] : provider->m_InputRecords[i];
}

bool IsProceduralKind(int32 kind)
{
	return kind == MAPIO_PROCEDURAL_OUTGOING || kind == MAPIO_PROCEDURAL_INCOMING;
}

uint32 HashText(uint32 hash, const char* text)
{
	// FNV-1a, each text closed by its terminator so that ("ab", "c") and ("a", "bc") differ.
	for (const char* p = text ? text : ""; *p; ++p)
		hash = (hash ^ uint8(*p)) * 16777619u;
	return (hash ^ 0xFFu) * 16777619u;
}
} // namespace

// Numbers the plugs by counting non-null records across the providers. With records r0, null, r1
// in the first provider and r2 in the second, the handles get 0, 1 and 2. GetPlugByIndex and
// FindPlug must count in the same way, or a handle would lead to another record.
void CMapGameDataNode::GetPlugs(CUtlVector<CMapIORef>* out, int32 kind)
{
	if (!IsProceduralKind(kind))
		return;
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, true);
	int32 index = 0;
	for (const CGameDataClass* provider : providers)
	{
		for (int32 i = 0; i < RecordCount(provider, kind); ++i)
		{
			if (RecordAt(provider, kind, i))
				out->AddToTail(CMapIORef(MapIOHandle_t(index++, kind), this));
		}
	}
}

const GameDataIORecord* CMapGameDataNode::GetPlugByIndex(MapIOHandle_t handle)
{
	const int32 kind = handle.GetKind();
	if (!IsProceduralKind(kind) || handle.GetIndex() < 0)
		return nullptr;
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, true);
	int32 index = 0;
	for (const CGameDataClass* provider : providers)
	{
		for (int32 i = 0; i < RecordCount(provider, kind); ++i)
		{
			const GameDataIORecord* record = RecordAt(provider, kind, i);
			// The count moves on only for a non-null record, because the left operand is tested
			// first.
			if (record && index++ == handle.GetIndex())
				return record;
		}
	}
	return nullptr;
}

// Finds a plug by its HashPlugOwner value instead of its position, so a record rebuilt with the
// same texts on the same node is found even if its index moved. Of records with equal hashes the
// first wins. An unsupported kind gives the invalid handle; a failed search gives index -1 with
// the kind kept.
void CMapGameDataNode::FindPlug(MapIOHandle_t* out, int32 serial, int32 kind)
{
	if (!IsProceduralKind(kind))
	{
		*out = MapIOHandle_t::Invalid();
		return;
	}
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, true);
	int32 index = 0;
	for (const CGameDataClass* provider : providers)
	{
		for (int32 i = 0; i < RecordCount(provider, kind); ++i)
		{
			const GameDataIORecord* record = RecordAt(provider, kind, i);
			if (!record)
				continue;
			if (HashPlugOwner(record) == serial)
			{
				*out = MapIOHandle_t(index, kind);
				return;
			}
			++index;
		}
	}
	*out = MapIOHandle_t(-1, kind);
}

// The plugs of one kind whose record names `name` in text `textIndex`.
static void CollectPlugsNaming(CMapGameDataNode& node, int32 kind, int textIndex, const char* name,
	CUtlVector<CMapIORef>* out)
{
	if (!name)
		return;
	CUtlVector<CMapIORef> plugs;
	node.GetPlugs(&plugs, kind);
	for (CMapIORef& ref : plugs)
	{
		const GameDataIORecord* record = node.GetPlugByIndex(ref.GetHandle());
		const char* text = record ? record->m_Texts[textIndex].Get() : nullptr;
		if (record && Z_stricmp_fast(text ? text : "", name) == 0)
			out->AddToTail(ref);
	}
}

void CMapGameDataNode::GetOutputs(CUtlVector<CMapIORef>* out, const char* name)
{
	// The incoming records whose sender is the named entity: the outputs it fires into this node.
	CollectPlugsNaming(*this, MAPIO_PROCEDURAL_INCOMING, 0, name, out);
}

// Searches the outgoing records by receiver, text 2. An empty name matches records whose receiver
// is empty, while a null name finds nothing.
void CMapGameDataNode::GetInputs(CUtlVector<CMapIORef>* out, const char* name)
{
	CollectPlugsNaming(*this, MAPIO_PROCEDURAL_OUTGOING, 2, name, out);
}

// Mixes the five texts of a record with the address of this node. The value therefore holds only
// while the node object lives and must not be saved with the map.
int32 CMapGameDataNode::HashPlugOwner(const GameDataIORecord* record) const
{
	if (!record)
		return 0;
	uint32 hash = 2166136261u;
	for (const CUtlString& text : record->m_Texts)
		hash = HashText(hash, text.Get());
	// The node's identity: its address, mixed so that neighbouring nodes differ in every bit.
	uint64 owner = reinterpret_cast<uintptr_t>(this);
	owner ^= owner >> 33;
	owner *= 0xff51afd7ed558ccdull;
	owner ^= owner >> 33;
	// Both halves of the mixed address are folded in, so its upper 32 bits count too.
	const int32 value = static_cast<int32>(hash ^ static_cast<uint32>(owner) ^ static_cast<uint32>(owner >> 32));
	// 0 stands for "no record".
	return value != 0 ? value : 1;
}

void CMapGameDataNode::CollectInputNames(CUtlVector<CClassInputOutputBase*>* out)
{
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, false);
	for (const CGameDataClass* provider : providers)
	{
		for (int i = 0; i < provider->GetInputCount(); ++i)
			out->AddToTail(provider->GetInput(i));
	}
	// The providers were collected without the procedural class; further plugs come from the
	// filtered list and follow the class plugs.
	CollectPlugsFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, out);
}

void CMapGameDataNode::CollectOutputNames(CUtlVector<CClassInputOutputBase*>* out)
{
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, false);
	for (const CGameDataClass* provider : providers)
	{
		for (int i = 0; i < provider->GetOutputCount(); ++i)
			out->AddToTail(provider->GetOutput(i));
	}
	CollectPlugsFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, out);
}

// The first provider that knows the name wins: the node's own class hides an asset class with the
// same input, and both hide the filtered plugs.
CClassInputOutputBase* CMapGameDataNode::FindInputByName(const char* name)
{
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, false);
	for (const CGameDataClass* provider : providers)
	{
		if (CClassInput* input = provider->FindInput(name))
			return input;
	}
	return FindPlugFiltered(MAPPLUG_INPUT, MAPPLUG_OUTSIDE, name);
}

CClassInputOutputBase* CMapGameDataNode::FindOutputByName(const char* name)
{
	CUtlVector<const CGameDataClass*> providers;
	CollectPlugProviders(&providers, false);
	for (const CGameDataClass* provider : providers)
	{
		if (CClassOutput* output = provider->FindOutput(name))
			return output;
	}
	return FindPlugFiltered(MAPPLUG_OUTPUT, MAPPLUG_OUTSIDE, name);
}
