// The entity I/O node: life cycle, relay plugs, connections, references and the point_pulse map.
#include <mapdoclib/entities/mapentityionode.h>

#include "entityevents.h"
#include "mapentitybaketargets.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/dmeconnectiondata.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools.h>
#include <plinth0/strtools_text.h>

#include <atomic>
#include <cstdio>
#include <cstring>

// Implements a map node that owns three pointer lists (relay plugs, class plugs and connections)
// and the small classes that refer into them. A connection is found by its position in the list
// but identified by its serial id, so CMapIORef keeps both and searches again when they disagree.
// Plug look-ups try relay plugs first, through a hash index built on demand, then class plugs.
// Changes to connection targets are also reported to the bake's target index while one is active
// on the thread. The point_pulse functions at the end group such nodes by world for CollectIORefs.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapEntityIONode, CMapEntityIONode, CMapNode, 0)

namespace
{
// The process-wide serial counter of connection records: atomic, and it wraps past the largest int32 to 1 (never 0,
// which marks an invalid reference) without signed overflow.
std::atomic<uint32> s_nNextConnectionSerial{1};

// Returns the value the counter held before the step, so the first call gives 1. With the counter
// at 0x7FFFFFFF the caller gets 2147483647 and the counter goes back to 1.
int32 TakeConnectionSerial()
{
	uint32 current = s_nNextConnectionSerial.load(std::memory_order_relaxed);
	for (;;)
	{
		const uint32 next = current >= 0x7FFFFFFFu ? 1u : current + 1u;
		// A failed exchange loads the counter's present value into current, so the next turn works
		// out next afresh and two threads cannot take the same step.
		if (s_nNextConnectionSerial.compare_exchange_weak(current, next, std::memory_order_relaxed))
			return static_cast<int32>(current);
	}
}

// Names that start this way are left without a prefix by ShouldFixupEntityName, and a point_pulse
// with such a name is shared among all worlds by BuildPointPulseMap.
bool IsSpecialNameStart(char c)
{
	return c == '!' || c == '*' || c == '?' || c == '@';
}
} // namespace

// CMapEntityConnection ------------------------------------------------------------------------------------------------

CMapEntityConnection::CMapEntityConnection() : m_nSerialId(TakeConnectionSerial()) {}

namespace
{
// A copy being made is no node's connection yet: the bake's index of connection targets learns of it when it is added.
thread_local bool t_bCopyingConnection = false;
}

// The copy takes the source's fields but a serial id of its own, so a CMapIORef made for the
// source does not take the copy for it.
CMapEntityConnection::CMapEntityConnection(const CMapEntityConnection& other) : m_nSerialId(0)
{
	// Without the flag operator= would note the target name as renamed, and the bake's index would
	// then refuse every look-up of that name until it is told to forget.
	t_bCopyingConnection = true;
	*this = other;
	t_bCopyingConnection = false;
	m_nSerialId = TakeConnectionSerial();
}

// The serial id is deliberately not among the copied fields: the record keeps its identity, so
// references to it stay good and see the new contents.
CMapEntityConnection& CMapEntityConnection::operator=(const CMapEntityConnection& other)
{
	if (this == &other)
		return *this;
	m_SenderName = other.m_SenderName;
	m_OutputName = other.m_OutputName;
	m_TargetName = other.m_TargetName;
	m_InputName = other.m_InputName;
	m_OverrideParam = other.m_OverrideParam;
	m_nTargetType = other.m_nTargetType;
	m_ParamMap = other.m_ParamMap;
	m_flDelay = other.m_flDelay;
	m_nTimesToFire = other.m_nTimesToFire;
	m_bForwarded = other.m_bForwarded;
	m_bKeepTargetName = other.m_bKeepTargetName;
	// Assigning over a record may change the target of a connection some node already owns. The
	// record does not know its node, so only the new name can be reported.
	if (CBakeConnectionTargets* targets = CBakeConnectionTargets::Active(); targets && !t_bCopyingConnection)
		targets->NoteRenamed(GetTargetName());
	return *this;
}

// Reads the counter without taking the id; another thread may take it before the caller does.
int32 CMapEntityConnection::PeekNextSerialId()
{
	return static_cast<int32>(s_nNextConnectionSerial.load(std::memory_order_relaxed));
}

void CMapEntityConnection::SetNextSerialIdForTest(int32 next)
{
	// Zero and negative values become 1, which keeps the counter within the positive range
	// TakeConnectionSerial hands out.
	s_nNextConnectionSerial.store(next > 0 ? static_cast<uint32>(next) : 1u, std::memory_order_relaxed);
}

void CMapEntityConnection::SetSenderName(const char* name)
{
	// A null name is stored as the visible text "<<null>>", while an empty name stays empty; the
	// two remain distinguishable.
	m_SenderName = name ? name : "<<null>>";
}

void CMapEntityConnection::SetTargetName(const char* name)
{
	m_TargetName = name ? name : "<<null>>";
	// After this the bake's index answers false for the new name, and its caller has to find the
	// connections another way.
	if (CBakeConnectionTargets* targets = CBakeConnectionTargets::Active())
		targets->NoteRenamed(GetTargetName());
}

// Text and parameter map are two forms of one value, so setting the text drops the map, even when
// the text is null or empty.
void CMapEntityConnection::SetOverrideParam(const char* text)
{
	m_OverrideParam = text ? text : "";
	m_ParamMap.SetToNull();
}

// The other connection's parameter replaces this one's only if it has one: text first, then the
// map. Relay merging calls this with the incoming connection and then the relay's own, so "5"
// merged with an empty parameter stays "5", but merged with "7" becomes "7".
void CMapEntityConnection::MergeParameters(const CMapEntityConnection& other)
{
	if (*other.GetOverrideParam())
	{
		SetOverrideParam(other.GetOverrideParam());
	}
	else if (!other.m_ParamMap.IsNull())
	{
		m_ParamMap = other.m_ParamMap;
		// Emptying the text keeps only one form set; a leftover text would win over the map the
		// next time this record is merged into another.
		m_OverrideParam.Purge();
	}
}

// CMapIORef -----------------------------------------------------------------------------------------------------------

CMapIORef::CMapIORef(MapIOHandle_t handle, CMapEntityIONode* owner)
{
	// On this and the later early returns neither handle nor owner is stored, so the reference
	// stays unbound.
	if (!owner || handle.GetKind() >= MAPIO_INVALID_KIND || handle.GetIndex() < 0)
		return;
	if (handle.GetKind() == MAPIO_CONNECTION)
	{
		if (handle.GetIndex() >= owner->GetConnectionCount())
			return;
		// The index only says where the connection is now; the serial id lets GetHandle find it
		// again after others are removed.
		m_nSerial = owner->GetConnection(handle.GetIndex())->GetSerialId();
	}
	else
	{
		const GameDataIORecord* record = owner->GetPlugByIndex(handle);
		if (!record)
			return;
		// Procedural records have no serial id of their own, so a hash computed by the owner
		// stands in for one.
		m_nSerial = owner->HashPlugOwner(record);
	}
	m_Handle = handle;
	m_pOwner = owner;
}

// Returns the handle after checking that it still leads to the same item, and stores any
// correction. Example: a reference to connection 3 sees connection 1 removed; index 3 now holds
// another serial id or lies past the end, so the search by serial finds the item at 2.
MapIOHandle_t CMapIORef::GetHandle()
{
	if (!m_pOwner)
	{
		m_Handle = MapIOHandle_t::Invalid();
		return m_Handle;
	}
	const int32 kind = m_Handle.GetKind();
	const int32 index = m_Handle.GetIndex();
	if (kind >= MAPIO_INVALID_KIND || index < 0)
		return m_Handle;
	if (kind != MAPIO_CONNECTION)
	{
		const GameDataIORecord* record = m_pOwner->GetPlugByIndex(m_Handle);
		const int32 serial = record ? m_pOwner->HashPlugOwner(record) : 0;
		// The test for a missing record is needed besides the serial: a missing record yields 0,
		// which would pass for a match if the stored hash were 0 too.
		if (serial != m_nSerial || !record)
			m_pOwner->FindPlug(&m_Handle, m_nSerial, kind);
		return m_Handle;
	}
	// The count is tested first because the list may have shrunk below the old index. If the
	// serial id is gone, the search gives -1 and the handle is rebuilt with that index.
	if (index >= m_pOwner->GetConnectionCount() || m_pOwner->GetConnection(index)->GetSerialId() != m_nSerial)
		m_Handle = MapIOHandle_t(m_pOwner->FindConnectionBySerial(m_nSerial), MAPIO_CONNECTION);
	return m_Handle;
}

// Null for procedural records and for connections that no longer exist. The node owns the result,
// so it must not be kept across a removal.
CMapEntityConnection* CMapIORef::GetConnection()
{
	const MapIOHandle_t handle = GetHandle();
	if (handle.GetKind() != MAPIO_CONNECTION || !handle.IsUsable())
		return nullptr;
	return m_pOwner->GetConnection(handle.GetIndex());
}

// The counterpart of GetConnection for the other handle kinds; at most one of the two gives a
// result for a given reference.
const GameDataIORecord* CMapIORef::GetProceduralRecord()
{
	const MapIOHandle_t handle = GetHandle();
	if (!handle.IsUsable() || handle.GetKind() == MAPIO_CONNECTION)
		return nullptr;
	return m_pOwner->GetPlugByIndex(handle);
}

namespace
{
// The five texts of a procedural connection record.
enum
{
	// These values index m_Texts directly, so they must follow the order in which the record
	// stores its texts.
	PROC_SENDER = 0,
	PROC_OUTPUT = 1,
	PROC_TARGET = 2,
	PROC_INPUT = 3,
	PROC_PARAMETER = 4,
};

const char* RecordText(const GameDataIORecord* record, int field)
{
	const char* text = record->m_Texts[field].Get();
	return text ? text : "";
}
} // namespace

// This and the getters below share one pattern: ask the connection, then the procedural record,
// and return an empty text when the reference leads to neither.
const char* CMapIORef::GetInputName()
{
	if (CMapEntityConnection* connection = GetConnection())
		return connection->GetInputName();
	const GameDataIORecord* record = GetProceduralRecord();
	return record ? RecordText(record, PROC_INPUT) : "";
}

const char* CMapIORef::GetOutputName()
{
	if (CMapEntityConnection* connection = GetConnection())
		return connection->GetOutputName();
	const GameDataIORecord* record = GetProceduralRecord();
	return record ? RecordText(record, PROC_OUTPUT) : "";
}

const char* CMapIORef::GetOverrideParam()
{
	if (CMapEntityConnection* connection = GetConnection())
		return connection->GetOverrideParam();
	const GameDataIORecord* record = GetProceduralRecord();
	return record ? RecordText(record, PROC_PARAMETER) : "";
}

const char* CMapIORef::GetSenderName()
{
	if (CMapEntityConnection* connection = GetConnection())
		return connection->GetSenderName();
	const GameDataIORecord* record = GetProceduralRecord();
	if (!record)
		return "";
	// For an outgoing record the sender is the owning node itself, so its present name is used and
	// not the record's text. GetProceduralRecord has just refreshed m_Handle, so its kind can be
	// read directly.
	if (m_Handle.GetKind() == MAPIO_PROCEDURAL_OUTGOING)
	{
		const char* name = m_pOwner->GetTargetName();
		return name ? name : "";
	}
	return RecordText(record, PROC_SENDER);
}

const char* CMapIORef::GetTargetName()
{
	if (CMapEntityConnection* connection = GetConnection())
		return connection->GetTargetName();
	const GameDataIORecord* record = GetProceduralRecord();
	if (!record)
		return "";
	// The mirror of GetSenderName: an incoming record is aimed at the owning node, so the target
	// is that node's present name.
	if (m_Handle.GetKind() == MAPIO_PROCEDURAL_INCOMING)
	{
		const char* name = m_pOwner->GetTargetName();
		return name ? name : "";
	}
	return RecordText(record, PROC_TARGET);
}

// CPointPulseMap ------------------------------------------------------------------------------------------------------

CUtlVector<CMapEntityIONode*>* CPointPulseMap::Find(CMapNode* world) const
{
	auto it = m_Groups.Find(world);
	return it != m_Groups.InvalidIndex() ? m_Groups.Element(it) : nullptr;
}

CUtlVector<CMapEntityIONode*>& CPointPulseMap::FindOrAdd(CMapNode* world)
{
	if (CUtlVector<CMapEntityIONode*>* group = Find(world))
		return *group;
	// Each group is allocated on its own, so a reference returned from here stays valid when
	// further worlds are added. The map owns the group until Purge.
	auto* group = new CUtlVector<CMapEntityIONode*>();
	m_Groups.Insert(world, group);
	return *group;
}

// Frees the group lists only; the nodes in them belong to their worlds.
void CPointPulseMap::Purge()
{
	for (int i = m_Groups.FirstIndex(); i != m_Groups.InvalidIndex(); i = m_Groups.NextIndex(i))
		delete m_Groups.Element(i);
	m_Groups.Purge();
}

// CMapEntityIONode: identity and life cycle ---------------------------------------------------------------------------

const CMapClassInfo& CMapEntityIONode::GetClassInfo()
{
	// Made on the first call, so the registration at the end of the file can use it during static
	// initialisation whatever the order.
	static const CMapClassInfo s_Info("CMapEntityIONode", "CMapNode", &CreateMapNodeOfType<CMapEntityIONode>);
	return s_Info;
}

const CMapClassInfo* CMapEntityIONode::GetMapClassInfo() const
{
	return &GetClassInfo();
}

// Matches this class's own name in any letter case; it does not ask the base class, so a base name
// gives false here.
bool CMapEntityIONode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapEntityIONode") == 0;
}

// The lists hold plain pointers, so each item is deleted before its list is purged. After
// OnDestruction the class plugs and connections are already gone and those loops do nothing; the
// relay plugs are still there to free.
CMapEntityIONode::~CMapEntityIONode()
{
	for (int32 i = m_ClassPlugs.Count() - 1; i >= 0; --i)
		delete m_ClassPlugs[i];
	m_ClassPlugs.Purge();
	m_ConnectionElements.Purge();
	for (CClassInputOutputBase* plug : m_RelayPlugs)
		delete plug;
	m_RelayPlugs.Purge();
	InvalidateRelayPlugIndex();
	for (CMapEntityConnection* connection : m_Connections)
		delete connection;
	m_Connections.Purge();
}

void CMapEntityIONode::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	CreateIOAttributes();
}

void CMapEntityIONode::CreateIOAttributes()
{
	m_nEntityListIndex = -1;
	static const CUtlSymbolLarge s_Plugs = g_pDataModel->GetSymbol("relayPlugData");
	static const CUtlSymbolLarge s_Connections = g_pDataModel->GetSymbol("connectionsData");
	// The attribute works on the member's own storage, so the member must stay in place as long as
	// the attribute exists.
	m_pRelayPlugAttribute = AddExternalAttribute(s_Plugs, AT_ELEMENT, &m_hRelayPlugElement);
	if (m_pRelayPlugAttribute)
		m_pRelayPlugAttribute->SetElementTypeSymbol(CDmePlugList::GetStaticTypeSymbol());
	m_hRelayPlugElement = DMELEMENT_HANDLE_INVALID;
	m_pConnectionsAttribute = AddExternalAttribute(s_Connections, AT_ELEMENT_ARRAY, &m_ConnectionElements);
	if (m_pConnectionsAttribute)
		m_pConnectionsAttribute->SetElementTypeSymbol(CDmeConnectionData::GetStaticTypeSymbol());
}

// Leaves the relay plugs alone. RemoveAll follows the deletes so that no dangling pointer is left
// for the destructor to delete again.
void CMapEntityIONode::ClearConnectionsAndClassPlugs()
{
	for (CMapEntityConnection* connection : m_Connections)
		delete connection;
	m_Connections.RemoveAll();
	for (int32 i = m_ClassPlugs.Count() - 1; i >= 0; --i)
		delete m_ClassPlugs[i];
	m_ClassPlugs.RemoveAll();
}

void CMapEntityIONode::OnDestruction()
{
	ClearConnectionsAndClassPlugs();
	DestructNodeAttributes();
}

CMapEntityIONode* CMapEntityIONode::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
	int32 creatingLine)
{
	// The cast gives null if creation failed or the factory produced another type, so callers must
	// check the result.
	return dynamic_cast<CMapEntityIONode*>(
		CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

void CMapEntityIONode::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	// The class plugs are not built here but in PostLoadInDocument, once the document calls back.
	if (doc)
		doc->DeferUntilLoaded(this);
}

void CMapEntityIONode::PostLoadInDocument()
{
	BuildPlugList(&m_ClassPlugs);
}

// Wildcards are honoured in the argument, not in the node's own name. A null on either side never
// matches.
bool CMapEntityIONode::MatchesTargetName(const char* name) const
{
	const char* target = GetTargetName();
	return target && name && Z_CompareNameWithWildcards(name, target, false) == 0;
}

// Relay plugs ---------------------------------------------------------------------------------------------------------

bool CMapEntityIONode::PassesPlugFilter(int32 plugType, int32 direction, int32 side)
{
	const bool input = direction == MAPPLUG_INPUT;
	const bool inside = side == MAPPLUG_INSIDE;
	switch (plugType)
	{
	case PLUG_TYPE_RELAY_OMNIDIRECTIONAL_LEGACY: return true;
	case PLUG_TYPE_RELAY_PREFAB_INBOUND: return input == inside;
	case PLUG_TYPE_RELAY_PREFAB_OUTBOUND: return input != inside;
	case PLUG_TYPE_RELAY_PREFAB_LOCAL: return !inside;
	default: return false;
	}
}

// Returns null if the given name is taken by another relay plug in any letter case. Class plugs
// are not checked, so a relay plug may share a class plug's name and then comes first in
// FindPlugByName. The node owns the returned plug.
CClassInputOutputBase* CMapEntityIONode::AddRelayPlug(const char* name, const char* description, int32 plugType)
{
	CUtlString chosen;
	if (!name)
	{
		// "relayPlug" while free, else the smallest free number after it.
		chosen = "relayPlug";
		for (int32 n = 1; FindRelayPlug(chosen.Get()); ++n)
		{
			char buffer[32];
			std::snprintf(buffer, sizeof(buffer), "relayPlug%d", n);
			chosen = buffer;
		}
	}
	else
	{
		if (FindRelayPlug(name))
			return nullptr;
		chosen = name;
	}
	auto* plug = new CClassInputOutputBase();
	plug->m_sName = chosen;
	plug->m_PlugType = plugType;
	plug->m_nOrigin = 3;
	plug->m_Description = description ? description : "";
	const int32 index = m_RelayPlugs.AddToTail(plug);
	// Extends the name index only if it covered every plug before this one. With 5 plugs indexed
	// the new one gets index 5 and is chained on; an index that lags is left for the next look-up
	// to rebuild.
	if (m_nRelayPlugsIndexed == index)
		IndexRelayPlug(index);

	EventPlugAddedToNode_t event;
	event.m_pNode = this;
	event.m_pPlug = plug;
	// Sent after the plug is in the list and the index, so a listener can already look it up.
	PostEntityNodeEvent(this, event);
	return plug;
}

void CMapEntityIONode::RemoveRelayPlug(int32 index)
{
	if (index < 0 || index >= m_RelayPlugs.Count())
		return;
	// Copied first, because the event needs the name after the plug that held it is deleted.
	CUtlString removedName = m_RelayPlugs[index]->m_sName;
	delete m_RelayPlugs[index];
	m_RelayPlugs.Remove(index);
	// Later plugs have moved down by one, so the stored positions are wrong. Comparing counts
	// would not always reveal it: one removal and one addition give the same count again.
	InvalidateRelayPlugIndex();

	EventPlugRemovedFromNode_t event;
	event.m_pNode = this;
	event.m_pszPlugName = removedName.Get() ? removedName.Get() : "";
	PostEntityNodeEvent(this, event);
}

CClassInputOutputBase* CMapEntityIONode::FindPlugByNameIn(const CUtlVector<CClassInputOutputBase*>& plugs,
	const char* name)
{
	if (!name)
		return nullptr;
	for (CClassInputOutputBase* plug : plugs)
	{
		if (Z_stricmp_fast(plug->m_sName.Get() ? plug->m_sName.Get() : "", name) == 0)
			return plug;
	}
	return nullptr;
}

namespace
{
// Hashes the text as Z_stricmp_fast compares it: ASCII letters folded to lower case, a null text as an empty one.
uint32 RelayPlugNameHash(const char* name)
{
	const char* text = name ? name : "";
	return HashFnv1a32(text, int(std::strlen(text)), true);
}
} // namespace

// Adds one plug to the chain of its name hash. Plugs must be added in list order without gaps,
// since the next-links are addressed by plug position. For plugs "A", "B", "a" the chain of "A"
// runs from 0 to 2 and the links are 2, -1, -1.
void CMapEntityIONode::IndexRelayPlug(int32 index) const
{
	const uint32 hash = RelayPlugNameHash(m_RelayPlugs[index]->m_sName.Get());
	m_RelayPlugNextSameName.AddToTail(-1);
	const int slot = m_RelayPlugsByName.Find(hash);
	if (slot == m_RelayPlugsByName.InvalidIndex())
	{
		RelayPlugChain_t chain;
		chain.m_nFirst = chain.m_nLast = index;
		m_RelayPlugsByName.Insert(hash, chain);
	}
	else
	{
		RelayPlugChain_t& chain = m_RelayPlugsByName.Element(slot);
		m_RelayPlugNextSameName[chain.m_nLast] = index;
		chain.m_nLast = index;
	}
	m_nRelayPlugsIndexed = index + 1;
}

// Returns the position of the first relay plug with that name, or -1. A negative direction, as
// when FindRelayPlug asks, turns the filter off. The method is const but may rebuild the index, so
// simultaneous calls on one node are not independent.
int32 CMapEntityIONode::FindRelayPlugIndex(const char* name, int32 direction, int32 side) const
{
	if (!name)
		return -1;
	// Only a differing count triggers the rebuild; code that renames a plug in place or reorders
	// the list must invalidate the index itself.
	if (m_nRelayPlugsIndexed != m_RelayPlugs.Count())
	{
		m_RelayPlugsByName.RemoveAll();
		m_RelayPlugNextSameName.RemoveAll();
		m_RelayPlugNextSameName.EnsureCapacity(m_RelayPlugs.Count());
		m_nRelayPlugsIndexed = 0;
		for (int32 i = 0; i < m_RelayPlugs.Count(); ++i)
			IndexRelayPlug(i);
	}
	const int slot = m_RelayPlugsByName.Find(RelayPlugNameHash(name));
	if (slot == m_RelayPlugsByName.InvalidIndex())
		return -1;
	// The chain holds every plug whose name hashes the same, in list order: the first that matches and passes the
	// filter is the one a walk of the list would find.
	for (int32 i = m_RelayPlugsByName.Element(slot).m_nFirst; i >= 0; i = m_RelayPlugNextSameName[i])
	{
		const CClassInputOutputBase* plug = m_RelayPlugs[i];
		// The name is compared again because different names can share a hash.
		if (Z_stricmp_fast(plug->m_sName.Get() ? plug->m_sName.Get() : "", name) == 0 &&
			(direction < 0 || PassesPlugFilter(plug->m_PlugType, direction, side)))
			return i;
	}
	return -1;
}

CClassInputOutputBase* CMapEntityIONode::FindRelayPlug(const char* name) const
{
	const int32 index = FindRelayPlugIndex(name);
	return index >= 0 ? m_RelayPlugs[index] : nullptr;
}

CClassInputOutputBase* CMapEntityIONode::FindPlugByName(const char* name) const
{
	if (CClassInputOutputBase* plug = FindRelayPlug(name))
		return plug;
	return FindPlugByNameIn(m_ClassPlugs, name);
}

// A relay plug that has the name but fails the filter does not end the search; a later relay plug
// or a class plug of the same name can still be returned.
CClassInputOutputBase* CMapEntityIONode::FindPlugFiltered(int32 direction, int32 side, const char* name) const
{
	if (!name)
		return nullptr;
	const int32 relay = FindRelayPlugIndex(name, direction, side);
	if (relay >= 0)
		return m_RelayPlugs[relay];
	for (CClassInputOutputBase* plug : m_ClassPlugs)
	{
		if (PassesPlugFilter(plug->m_PlugType, direction, side) &&
			Z_stricmp_fast(plug->m_sName.Get() ? plug->m_sName.Get() : "", name) == 0)
			return plug;
	}
	return nullptr;
}

void CMapEntityIONode::CollectPlugsFiltered(int32 direction, int32 side, CUtlVector<CClassInputOutputBase*>* out) const
{
	if (!out)
		return;
	// Reserves for the case that every plug passes, so the appends below need not grow the list.
	// What the caller already had in it is kept.
	out->EnsureCapacity(out->Count() + m_RelayPlugs.Count() + m_ClassPlugs.Count());
	for (const CUtlVector<CClassInputOutputBase*>* list : {&m_RelayPlugs, &m_ClassPlugs})
	{
		for (CClassInputOutputBase* plug : *list)
		{
			if (PassesPlugFilter(plug->m_PlugType, direction, side))
				out->AddToTail(plug);
		}
	}
}

void CMapEntityIONode::CollectAllPlugs(CUtlVector<CClassInputOutputBase*>* out) const
{
	if (!out)
		return;
	// Relay plugs come before class plugs, the same precedence the look-ups by name use. The
	// pointers remain the node's.
	out->AddMultipleToTail(m_RelayPlugs.Count(), m_RelayPlugs.Base());
	out->AddMultipleToTail(m_ClassPlugs.Count(), m_ClassPlugs.Base());
}

// Connections ---------------------------------------------------------------------------------------------------------

MapIOHandle_t CMapEntityIONode::AddConnection(const CMapEntityConnection& connection)
{
	const int32 index = m_Connections.AddToTail(new CMapEntityConnection(connection));
	// The copy was made silently; here the node is known, so the bake's index can record it under
	// the target name instead of marking that name as renamed.
	if (CBakeConnectionTargets* targets = CBakeConnectionTargets::Active())
		targets->NoteConnection(this, connection.GetTargetName());
	return MapIOHandle_t(index, MAPIO_CONNECTION);
}

// Cuts from the tail or fills up with default connections; the ones that stay keep their position
// and serial id. Going from 5 to 3 deletes index 4, then 3.
void CMapEntityIONode::SetConnectionCount(int32 count)
{
	if (count < 0)
		count = 0;
	while (m_Connections.Count() > count)
	{
		delete m_Connections.Tail();
		m_Connections.RemoveMultipleFromTail(1);
	}
	while (m_Connections.Count() < count)
		m_Connections.AddToTail(new CMapEntityConnection());
}

void CMapEntityIONode::RemoveAllConnections()
{
	for (CMapEntityConnection* connection : m_Connections)
		delete connection;
	m_Connections.RemoveAll();
}

// Later connections move down by one, so plain handles to them now point one too far. An index out
// of range is ignored.
void CMapEntityIONode::RemoveConnection(int32 index)
{
	if (index < 0 || index >= m_Connections.Count())
		return;
	delete m_Connections[index];
	m_Connections.Remove(index);
}

// Walks the whole list, since serial ids are in no guaranteed order: records can be copied, and
// the counter wraps. Gives -1 if none matches.
int32 CMapEntityIONode::FindConnectionBySerial(int32 serial) const
{
	for (int32 i = 0; i < m_Connections.Count(); ++i)
	{
		if (m_Connections[i]->GetSerialId() == serial)
			return i;
	}
	return -1;
}

// The setters below go through this check, so a stale or procedural handle makes them do nothing
// rather than write out of bounds.
CMapEntityConnection* CMapEntityIONode::ConnectionForHandle(MapIOHandle_t handle)
{
	if (handle.GetKind() != MAPIO_CONNECTION || handle.GetIndex() < 0 || handle.GetIndex() >= m_Connections.Count())
		return nullptr;
	return m_Connections[handle.GetIndex()];
}

void CMapEntityIONode::SetConnectionSenderName(MapIOHandle_t handle, const char* name)
{
	if (CMapEntityConnection* connection = ConnectionForHandle(handle))
		connection->SetSenderName(name);
}

void CMapEntityIONode::SetConnectionTargetName(MapIOHandle_t handle, const char* name)
{
	if (CMapEntityConnection* connection = ConnectionForHandle(handle))
		connection->SetTargetName(name);
}

void CMapEntityIONode::SetConnectionOverrideParam(MapIOHandle_t handle, const char* text)
{
	if (CMapEntityConnection* connection = ConnectionForHandle(handle))
		connection->SetOverrideParam(text);
}

// Mode 0 gives the node's connections, any other mode adds the outgoing procedural records, and
// mode 2 also adds what the world's point_pulse nodes give for this node's name. Results are
// appended to the list.
void CMapEntityIONode::CollectIORefs(CUtlVector<CMapIORef>* out, int32 mode, CPointPulseMap* pulseMap)
{
	if (!out)
		return;
	for (int32 i = 0; i < m_Connections.Count(); ++i)
		out->AddToTail(CMapIORef(MapIOHandle_t(i, MAPIO_CONNECTION), this));
	if (mode == 0)
		return;
	GetPlugs(out, MAPIO_PROCEDURAL_OUTGOING);
	if (mode != 2)
		return;
	const char* name = GetTargetName();
	CMapWorld* world = GetWorldIncludingSelf();
	if (!name || !*name || !world)
		return;
	// Declared outside the condition because pulseMap may point to it until the end of the method.
	// Building it searches every world of the document, so callers asking for many nodes do better
	// to pass one map.
	CPointPulseMap ownMap;
	if (!pulseMap)
		pulseMap = BuildPointPulseMap(&ownMap, world->GetMapDoc());
	if (CUtlVector<CMapEntityIONode*>* group = pulseMap->Find(world))
	{
		for (CMapEntityIONode* pulse : *group)
			pulse->GetOutputs(out, name);
	}
}

// Names and point_pulse entities --------------------------------------------------------------------------------------

bool ShouldFixupEntityName(const char* name, bool checkClassNames)
{
	if (!name || !*name || IsSpecialNameStart(name[0]))
		return false;
	if (checkClassNames)
	{
		// Without an active game configuration no class can be recognised, and the name is
		// accepted.
		if (const CEditorGameConfig* config = GetActiveGameConfig(); config && config->FindClass(name))
			return false;
	}
	return true;
}

void FindPointPulseEntities(CMapNode* node, CUtlVector<CMapNode*>* out)
{
	CMapWorld* world = node ? node->GetWorldIncludingSelf() : nullptr;
	if (world && out)
		FindEntities(world, out, "point_pulse", MAP_SEARCH_CLASS_NAME, MAP_SEARCH_APPEND);
}

// Refills the map from scratch; out must not be null. Without a document or world it comes back
// empty, not null, so CollectIORefs can call Find on it directly.
CPointPulseMap* BuildPointPulseMap(CPointPulseMap* out, CMapDoc* doc)
{
	out->Purge();
	CMapWorld* root = doc ? doc->GetWorld() : nullptr;
	if (!root)
		return out;
	CUtlVector<CMapWorld*> worlds;
	CollectChildWorldsRecursive(root, &worlds);
	// The root is added by hand so that its own pulses get a group as well.
	worlds.AddToTail(root);

	CUtlVector<CMapEntityIONode*> shared;
	for (CMapWorld* world : worlds)
	{
		CUtlVector<CMapEntityIONode*>& group = out->FindOrAdd(world);
		CUtlVector<CMapNode*> pulses;
		FindEntities(world, &pulses, "point_pulse", MAP_SEARCH_CLASS_NAME, 0);
		for (CMapNode* node : pulses)
		{
			auto* pulse = dynamic_cast<CMapEntityIONode*>(node);
			if (!pulse)
				continue;
			const char* name = pulse->GetTargetName();
			// A pulse without an ordinary name is not tied to its world and is held back for all
			// groups.
			if (!name || !*name || IsSpecialNameStart(name[0]))
				shared.AddToTail(pulse);
			else
				group.AddToTail(pulse);
		}
	}
	// Has to wait until every world is searched, or the groups filled first would lack pulses
	// found later. With "p1" and an unnamed pulse in world A and "p2" in B, A gets p1 and the
	// unnamed one, B gets p2 and the unnamed one.
	out->ForEach([&shared](CMapNode*, CUtlVector<CMapEntityIONode*>& group) {
		group.AddMultipleToTail(shared.Count(), shared.Base());
	});
	return out;
}

// Its constructor runs at static initialisation and is given the function, not the class info
// itself.
static CMapClassRegistration s_EntityIONodeRegistration(&CMapEntityIONode::GetClassInfo);
