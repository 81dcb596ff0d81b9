// The input/output side of an entity node: its output connections, its relay plugs (named pass-through plugs of
// nodes without a class of their own) and the class plugs a derived class builds, stable references to connections
// and procedural connections, and the move of connections and relay plugs into and out of the map file's elements.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/utlhashmap.h>

class CClassInputOutputBase;
class CMapEntityIONode;
class CDmeConnectionData;
class CDmePlugList;
struct GameDataIORecord;

// How a connection's target name is resolved.
enum EntityIOTargetType_t : int32
{
	ENTITY_IO_TARGET_INVALID = -1,
	ENTITY_IO_TARGET_ENTITYNAME = 2,
	ENTITY_IO_TARGET_EHANDLE = 6,
	ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME = 7,
};

// Kinds of MapIOHandle_t.
enum MapIOHandleKind_t : int32
{
	MAPIO_CONNECTION = 0,
	MAPIO_PROCEDURAL_OUTGOING = 1,
	MAPIO_PROCEDURAL_INCOMING = 2,
	MAPIO_INVALID_KIND = 3,
};

// A connection or procedural connection of a node: kind in the low 16 bits, a signed index in the high 16 bits.
struct MapIOHandle_t
{
	uint32 m_nValue = 0xFFFF0003u;

	MapIOHandle_t() = default;
	MapIOHandle_t(int32 index, int32 kind)
		: m_nValue((static_cast<uint32>(static_cast<uint16>(index)) << 16) | static_cast<uint16>(kind))
	{
	}
	static MapIOHandle_t Invalid() { return MapIOHandle_t(); }
	int32 GetKind() const { return static_cast<int32>(m_nValue & 0xFFFFu); }
	int32 GetIndex() const { return static_cast<int16>(m_nValue >> 16); }
	// Kind 0 to 2 with an index that is not negative.
	bool IsUsable() const { return GetKind() <= MAPIO_PROCEDURAL_INCOMING && GetIndex() >= 0; }
	bool operator==(const MapIOHandle_t& other) const { return m_nValue == other.m_nValue; }
};

// One output connection: when my output fires, send the input to the entities named by the target name.
class CMapEntityConnection
{
public:
	CMapEntityConnection();
	// Copies every field but the serial id, and takes a new serial id.
	CMapEntityConnection(const CMapEntityConnection& other);
	// Copies every field but the serial id.
	CMapEntityConnection& operator=(const CMapEntityConnection& other);
	~CMapEntityConnection() = default;

	// The process-wide serial counter: the value the next record takes (1 at start, skipping 0 when it wraps).
	static int32 PeekNextSerialId();
	// Tests of the wrap set the counter.
	static void SetNextSerialIdForTest(int32 next);

	int32 GetSerialId() const { return m_nSerialId; }
	const char* GetSenderName() const { return m_SenderName.Get() ? m_SenderName.Get() : ""; }
	const char* GetOutputName() const { return m_OutputName.Get() ? m_OutputName.Get() : ""; }
	const char* GetTargetName() const { return m_TargetName.Get() ? m_TargetName.Get() : ""; }
	const char* GetInputName() const { return m_InputName.Get() ? m_InputName.Get() : ""; }
	const char* GetOverrideParam() const { return m_OverrideParam.Get() ? m_OverrideParam.Get() : ""; }

	// A null text is stored as "<<null>>".
	void SetSenderName(const char* name);
	void SetTargetName(const char* name);
	void SetOutputName(const char* name) { m_OutputName = name ? name : ""; }
	void SetInputName(const char* name) { m_InputName = name ? name : ""; }
	// Sets the text and resets the parameter map to a null value (the two are alternative forms of one parameter).
	void SetOverrideParam(const char* text);
	// The other's parameter in whichever form it has: its text (the map reset), else a copy of its map (the text
	// purged), else nothing.
	void MergeParameters(const CMapEntityConnection& other);
	// Prefixes the parameter texts (override, then each "value" of the map) that name an entity of the instance;
	// appends each changed value (before prefixing) to changed. True when anything changed.
	bool FixupParameters(const char* prefix, const CUtlVector<CUtlString>& instanceNames,
		CUtlVector<CUtlString>* changed);

	// The "paramMap" attribute of a connection element.
	void ReadParamMap(CDmElement* element);
	void WriteParamMap(CDmElement* element) const;

	CUtlString m_SenderName;
	CUtlString m_OutputName;
	CUtlString m_TargetName;
	CUtlString m_InputName;
	CUtlString m_OverrideParam;
	int32 m_nTargetType = ENTITY_IO_TARGET_ENTITYNAME_OR_CLASSNAME;
	KeyValues3 m_ParamMap;
	float m_flDelay = 0.0f;
	// -1 unlimited; relay merging counts every value below 1 as unlimited.
	int32 m_nTimesToFire = -1;
	// Replaced by relay collapsing; removed at the end of the collapse.
	bool m_bForwarded = false;
	// The instance name fix-up leaves the target name alone.
	bool m_bKeepTargetName = false;

private:
	int32 m_nSerialId;
};

// A stable reference to a connection or procedural connection, re-resolved by serial when the owner's lists change.
class CMapIORef
{
public:
	CMapIORef() = default;
	CMapIORef(MapIOHandle_t handle, CMapEntityIONode* owner);

	MapIOHandle_t GetHandle();
	bool IsValid() { return GetHandle().IsUsable(); }
	int32 GetSerial() const { return m_nSerial; }
	CMapEntityIONode* GetOwner() const { return m_pOwner; }
	// The record of a kind-0 reference; null for other kinds or when it no longer resolves.
	CMapEntityConnection* GetConnection();
	// The names never answer null.
	const char* GetInputName();
	const char* GetOutputName();
	const char* GetOverrideParam();
	const char* GetSenderName();
	const char* GetTargetName();

private:
	const GameDataIORecord* GetProceduralRecord();

	int32 m_nSerial = 0;
	MapIOHandle_t m_Handle;
	CMapEntityIONode* m_pOwner = nullptr;
};

// The point_pulse entities that may address the entities of a world, by world.
class CPointPulseMap
{
public:
	CPointPulseMap() = default;
	~CPointPulseMap() { Purge(); }
	CPointPulseMap(const CPointPulseMap&) = delete;
	CPointPulseMap& operator=(const CPointPulseMap&) = delete;

	CUtlVector<CMapEntityIONode*>* Find(CMapNode* world) const;
	CUtlVector<CMapEntityIONode*>& FindOrAdd(CMapNode* world);
	int32 Count() const { return m_Groups.Count(); }
	void Purge();
	template <typename Fn>
	void ForEach(Fn&& fn)
	{
		for (int i = m_Groups.FirstIndex(); i != m_Groups.InvalidIndex(); i = m_Groups.NextIndex(i))
			fn(m_Groups.Key(i), *m_Groups.Element(i));
	}

private:
	CUtlHashMap<CMapNode*, CUtlVector<CMapEntityIONode*>*> m_Groups;
};

// Relay plug events; payloads are borrowed for the dispatch.
struct EventPlugAddedToNode_t
{
	DECLARE_TOOL_EVENT(EventPlugAddedToNode_t)
	CMapNode* m_pNode = nullptr;
	CClassInputOutputBase* m_pPlug = nullptr;
};
struct EventPlugRemovedFromNode_t
{
	DECLARE_TOOL_EVENT(EventPlugRemovedFromNode_t)
	CMapNode* m_pNode = nullptr;
	const char* m_pszPlugName = nullptr;
};
struct EventPlugDescriptionChanged_t
{
	DECLARE_TOOL_EVENT(EventPlugDescriptionChanged_t)
	CMapNode* m_pNode = nullptr;
	CClassInputOutputBase* m_pPlug = nullptr;
};
struct EventPlugTypeChanged_t
{
	DECLARE_TOOL_EVENT(EventPlugTypeChanged_t)
	CMapNode* m_pNode = nullptr;
	CClassInputOutputBase* m_pPlug = nullptr;
};
struct EventMapNodeDescriptionChanged_t
{
	DECLARE_TOOL_EVENT(EventMapNodeDescriptionChanged_t)
	CMapNode* m_pNode = nullptr;
};

// Plug filter arguments.
enum MapPlugDirection_t : int32
{
	MAPPLUG_INPUT = 0,
	MAPPLUG_OUTPUT = 1,
};
enum MapPlugSide_t : int32
{
	MAPPLUG_OUTSIDE = 0,
	MAPPLUG_INSIDE = 1,
};

class CMapEntityIONode : public CMapNode
{
	DECLARE_MAP_CLASS(CMapEntityIONode, CMapNode)
	~CMapEntityIONode() override;

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	void OnConstruction() override;
	void OnDestruction() override;

	static CMapEntityIONode* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
		int32 creatingLine);

	// The I/O node's own operations, in slot order ---------------------------------------------------------------
	virtual const char* GetTargetName() const { return ""; }
	virtual void SetTargetName(const char* /*name*/, bool /*viaKey*/) {}
	virtual void IONodeHookUnused() {}
	// References to the procedural connections of a kind (1 outgoing, 2 incoming).
	virtual void GetPlugs(CUtlVector<CMapIORef>* /*out*/, int32 /*kind*/) {}
	virtual const GameDataIORecord* GetPlugByIndex(MapIOHandle_t /*handle*/) { return nullptr; }
	virtual void FindPlug(MapIOHandle_t* out, int32 /*serial*/, int32 /*kind*/) { *out = MapIOHandle_t::Invalid(); }
	// The procedural connections the named entity fires into this node / this node fires at the named entity.
	virtual void GetOutputs(CUtlVector<CMapIORef>* /*out*/, const char* /*name*/) {}
	virtual void GetInputs(CUtlVector<CMapIORef>* /*out*/, const char* /*name*/) {}
	virtual int32 HashPlugOwner(const GameDataIORecord* /*record*/) const { return 0; }
	virtual void CollectInputNames(CUtlVector<CClassInputOutputBase*>* /*out*/) {}
	virtual CClassInputOutputBase* FindInputByName(const char* /*name*/) { return nullptr; }
	virtual void CollectOutputNames(CUtlVector<CClassInputOutputBase*>* /*out*/) {}
	virtual CClassInputOutputBase* FindOutputByName(const char* /*name*/) { return nullptr; }
	virtual void BuildPlugList(CUtlVector<CClassInputOutputBase*>* /*classPlugs*/) {}
	virtual bool CollapseRelayPass();

	// Node life cycle -------------------------------------------------------------------------------------------
	void CreateIOAttributes();
	void ClearConnectionsAndClassPlugs();
	void RegisterRenderables(CMapDoc* doc) override;
	void PostLoadInDocument() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	// list: a CUtlVector<CUtlString> of the instance's entity names (may be null).
	void FixupEntityNames(const char* prefix, void* list) override;

	int GetEntityListIndex() const { return m_nEntityListIndex; }
	void SetEntityListIndex(int index) { m_nEntityListIndex = index; }
	// Whether the name (wildcards allowed) matches the node's target name.
	bool MatchesTargetName(const char* name) const;

	// Relay plugs -------------------------------------------------------------------------------------------------
	// A null name makes a free one from "relayPlug"; null when the name is taken (case-blind).
	CClassInputOutputBase* AddRelayPlug(const char* name, const char* description, int32 plugType);
	void RemoveRelayPlug(int32 index);
	int32 GetRelayPlugCount() const { return m_RelayPlugs.Count(); }
	CClassInputOutputBase* GetRelayPlug(int32 index) const { return m_RelayPlugs[index]; }
	int32 GetClassPlugCount() const { return m_ClassPlugs.Count(); }
	CClassInputOutputBase* GetClassPlug(int32 index) const { return m_ClassPlugs[index]; }
	CClassInputOutputBase* FindPlugByName(const char* name) const;
	CClassInputOutputBase* FindPlugFiltered(int32 direction, int32 side, const char* name) const;
	void CollectPlugsFiltered(int32 direction, int32 side, CUtlVector<CClassInputOutputBase*>* out) const;
	void CollectAllPlugs(CUtlVector<CClassInputOutputBase*>* out) const;
	static bool PassesPlugFilter(int32 plugType, int32 direction, int32 side);

	// Connections -------------------------------------------------------------------------------------------------
	MapIOHandle_t AddConnection(const CMapEntityConnection& connection);
	void SetConnectionCount(int32 count);
	void RemoveAllConnections();
	void RemoveConnection(int32 index);
	int32 GetConnectionCount() const { return m_Connections.Count(); }
	CMapEntityConnection* GetConnection(int32 index) { return m_Connections[index]; }
	const CMapEntityConnection* GetConnection(int32 index) const { return m_Connections[index]; }
	// The index of the connection with that serial id, or -1.
	int32 FindConnectionBySerial(int32 serial) const;
	void SetConnectionSenderName(MapIOHandle_t handle, const char* name);
	void SetConnectionTargetName(MapIOHandle_t handle, const char* name);
	void SetConnectionOverrideParam(MapIOHandle_t handle, const char* text);
	// mode 0: the connections; 1 adds the outgoing procedural connections; 2 also those that point_pulse entities of
	// the node's world fire at it (pulseMap may be null: then one is built for the call).
	void CollectIORefs(CUtlVector<CMapIORef>* out, int32 mode, CPointPulseMap* pulseMap);

	// Relay collapsing -------------------------------------------------------------------------------------------
	bool ForwardIncomingConnections();
	bool ForwardRelayConnection(CMapEntityIONode* firing, CClassInputOutputBase* plug, CMapIORef& ref,
		bool keepTarget);
	bool AddMergedConnection(CMapIORef& incoming, CMapEntityIONode* target, CMapIORef& relayed, bool keepTarget);
	// The same merge on the records themselves, for callers that walk connections by position: no reference reaches a
	// record past the 32768th of its node.
	bool AddMergedRecord(const CMapEntityConnection* incoming, CMapEntityIONode* target,
		const CMapEntityConnection* relayed, bool keepTarget);
	void RemoveMarkedConnections();
	// Repeats relay passes on this node and its I/O descendants until nothing changes, then drops what was
	// forwarded.
	void CollapseRelayConnections();

	// Map file elements -------------------------------------------------------------------------------------------
	void SaveConnectionsToElements();
	void LoadConnectionsFromElements();
	DmElementHandle_t GetRelayPlugElementHandle() const { return m_hRelayPlugElement; }
	const CUtlVector<DmElementHandle_t>& GetConnectionElementHandles() const { return m_ConnectionElements; }

private:
	static CClassInputOutputBase* FindPlugByNameIn(const CUtlVector<CClassInputOutputBase*>& plugs, const char* name);
	// The index of the first relay plug named so (case-blind) that passes the filter (direction -1: any), or -1.
	int32 FindRelayPlugIndex(const char* name, int32 direction = -1, int32 side = 0) const;
	CClassInputOutputBase* FindRelayPlug(const char* name) const;
	void IndexRelayPlug(int32 index) const;
	void InvalidateRelayPlugIndex() const { m_nRelayPlugsIndexed = -1; }
	CMapEntityConnection* ConnectionForHandle(MapIOHandle_t handle);
	// The relay step on the records themselves: a handle's 16-bit index cannot reach past the 32768th connection.
	bool ForwardRelayRecord(CMapEntityIONode* firing, CClassInputOutputBase* plug,
		const CMapEntityConnection* incoming, bool keepTarget);
	void DestroyConnectionElements();
	void DestroyRelayPlugElement();

	int32 m_nEntityListIndex = -1;
	CUtlVector<CMapEntityConnection*> m_Connections;
	CUtlVector<CClassInputOutputBase*> m_RelayPlugs;
	// Relay plugs by the hash of their lower-case name, so that a look-up does not walk every plug: a chain of plug
	// indices in list order per hash (first and last), the next index of the same hash per plug. Built on demand
	// for the first m_nRelayPlugsIndexed plugs (-1: not built); appending extends it, any other change of the list
	// drops it. Plug names are fixed once a plug is in the list.
	struct RelayPlugChain_t
	{
		int32 m_nFirst = -1;
		int32 m_nLast = -1;
	};
	mutable CUtlHashMap<uint32, RelayPlugChain_t> m_RelayPlugsByName;
	mutable CUtlVector<int32> m_RelayPlugNextSameName;
	mutable int32 m_nRelayPlugsIndexed = -1;
	DmElementHandle_t m_hRelayPlugElement = DMELEMENT_HANDLE_INVALID;
	CUtlVector<DmElementHandle_t> m_ConnectionElements;
	// The element attributes over the two members above, kept from construction (member storage is never removed):
	// every save finds each several times.
	CDmAttribute* m_pRelayPlugAttribute = nullptr;
	CDmAttribute* m_pConnectionsAttribute = nullptr;
	CUtlVector<CClassInputOutputBase*> m_ClassPlugs;
};

// False for null, empty and special names ('!', '*', '?', '@' first); with checkClassNames also for the name of a
// class of the loaded game data.
bool ShouldFixupEntityName(const char* name, bool checkClassNames);
// The point_pulse entities below a node (appended).
void FindPointPulseEntities(CMapNode* node, CUtlVector<CMapNode*>* out);
// The point_pulse entities of every world of the document, grouped by world; unnamed or special-named ones join every
// group.
CPointPulseMap* BuildPointPulseMap(CPointPulseMap* out, CMapDoc* doc);
