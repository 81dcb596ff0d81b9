// Relay collapsing (connections through relay plugs become direct connections) and the name fix-up applied when an
// instance's contents are copied into a document.
#include <mapdoclib/entities/mapentityionode.h>

#include "mapentitybaketargets.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataio.h>
#include <mapdoclib/document/mapworldsearches.h>
#include "../nodes/mapdoclog.h"
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
CUtlString Prefixed(const char* prefix, const char* name)
{
	CUtlString result(prefix ? prefix : "");
	result += name ? name : "";
	return result;
}

// The instance's names hashed without case, for the fix-up of a whole instance: every connection parameter is looked
// up among them, and searching the list for each made the fix-up grow with the square of the instance's size.
class CInstanceNameSet
{
public:
	explicit CInstanceNameSet(const CUtlVector<CUtlString>& names)
	{
		m_Names.reserve(size_t(names.Count()));
		for (const CUtlString& name : names)
			m_Names.insert(Z_LowerAsciiCopy(name.Get()));
	}
	bool Contains(const char* text) const { return m_Names.count(Z_LowerAsciiCopy(text)) != 0; }

private:
	std::unordered_set<std::string> m_Names;
};

// The set of the fix-up in progress on this thread and the list it was made from. The outermost fix-up (the
// instance's world) makes it; the nodes below it are handed the same list and use the same set.
struct ActiveInstanceNames_t
{
	const CUtlVector<CUtlString>* m_pList = nullptr;
	const CInstanceNameSet* m_pSet = nullptr;
};
thread_local ActiveInstanceNames_t t_ActiveInstanceNames;

class CInstanceNameScope
{
public:
	explicit CInstanceNameScope(const CUtlVector<CUtlString>& names) : m_Previous(t_ActiveInstanceNames)
	{
		if (m_Previous.m_pList == &names || names.Count() == 0)
			return;
		m_pOwn = new CInstanceNameSet(names);
		t_ActiveInstanceNames = {&names, m_pOwn};
	}
	~CInstanceNameScope()
	{
		if (!m_pOwn)
			return;
		t_ActiveInstanceNames = m_Previous;
		delete m_pOwn;
	}
	CInstanceNameScope(const CInstanceNameScope&) = delete;
	CInstanceNameScope& operator=(const CInstanceNameScope&) = delete;

private:
	ActiveInstanceNames_t m_Previous;
	CInstanceNameSet* m_pOwn = nullptr;
};

bool IsInstanceName(const CUtlVector<CUtlString>& names, const char* text)
{
	if (t_ActiveInstanceNames.m_pList == &names)
		return t_ActiveInstanceNames.m_pSet->Contains(text);
	for (const CUtlString& name : names)
	{
		if (Z_stricmp_fast(name.Get() ? name.Get() : "", text) == 0)
			return true;
	}
	return false;
}

CMapWorld* OwnWorld(CMapEntityIONode* node)
{
	return node->IsWorld() ? static_cast<CMapWorld*>(node) : node->GetWorld();
}

bool EqualText(const char* a, const char* b)
{
	return Z_stricmp_fast(a ? a : "", b ? b : "") == 0;
}

// Exactly equal, and a delay that is no number (a damaged file's) equal to another such: a merged connection with
// one must be found again by the next pass, or every pass would add it once more and the collapse never end.
bool SameDelay(float a, float b)
{
	return a == b || (std::isnan(a) && std::isnan(b));
}

// The smaller of the counts above 0; -1 when neither is.
int32 MergeTimesToFire(int32 a, int32 b)
{
	if (a > 0 && b > 0)
		return a < b ? a : b;
	if (a > 0)
		return a;
	if (b > 0)
		return b;
	return -1;
}

// Whether a merged connection repeats one the firing node has: the same output, target, input and parameter text in
// any letter case, the same delay and the same times to fire.
bool RepeatsConnection(const CMapEntityConnection& existing, const CMapEntityConnection& merged)
{
	return EqualText(existing.GetOutputName(), merged.GetOutputName()) &&
		EqualText(existing.GetTargetName(), merged.GetTargetName()) &&
		EqualText(existing.GetInputName(), merged.GetInputName()) &&
		EqualText(existing.GetOverrideParam(), merged.GetOverrideParam()) &&
		SameDelay(existing.m_flDelay, merged.m_flDelay) && existing.m_nTimesToFire == merged.m_nTimesToFire;
}

// FNV-1a steps: the text in lower case and its end, then the bytes of a number.
void HashFolded(uint64* hash, const char* text)
{
	for (const char* c = text; *c; ++c)
		*hash = (*hash ^ uint8(Z_ToLowerAscii(*c))) * 1099511628211ull;
	*hash = (*hash ^ 0xFFu) * 1099511628211ull;
}
void HashBits(uint64* hash, uint32 bits)
{
	for (int shift = 0; shift < 32; shift += 8)
		*hash = (*hash ^ ((bits >> shift) & 0xFFu)) * 1099511628211ull;
}

// Equal for any two connections RepeatsConnection takes for the same: 0 and -0 hash alike, as do all delays that are
// no number.
size_t RepeatHash(const CMapEntityConnection& connection)
{
	uint64 hash = 14695981039346656037ull;
	HashFolded(&hash, connection.GetOutputName());
	HashFolded(&hash, connection.GetTargetName());
	HashFolded(&hash, connection.GetInputName());
	HashFolded(&hash, connection.GetOverrideParam());
	uint32 delay = 0;
	if (std::isnan(connection.m_flDelay))
		delay = 0x7FC00000u;
	else if (connection.m_flDelay != 0.0f)
		std::memcpy(&delay, &connection.m_flDelay, sizeof(delay));
	HashBits(&hash, delay);
	HashBits(&hash, uint32(connection.m_nTimesToFire));
	return size_t(hash);
}

// A node's connections by RepeatHash, for a collapse: each merge into a node that receives thousands of them walked
// all it had. Connections appended since the last question join it first; the collapse drops it when any go, and
// renames none in place.
class CRepeatIndex
{
public:
	bool HasRepeatOf(const CUtlVector<CMapEntityConnection*>& connections, const CMapEntityConnection& merged)
	{
		if (connections.Count() < m_nIndexed)
		{
			m_ByHash.clear();
			m_nIndexed = 0;
		}
		// Most nodes have a few connections: walking them is cheaper than hashing them.
		if (m_nIndexed == 0 && connections.Count() <= kWalkedCount)
		{
			for (const CMapEntityConnection* existing : connections)
			{
				if (RepeatsConnection(*existing, merged))
					return true;
			}
			return false;
		}
		for (; m_nIndexed < connections.Count(); ++m_nIndexed)
			m_ByHash.emplace(RepeatHash(*connections[m_nIndexed]), m_nIndexed);
		const auto range = m_ByHash.equal_range(RepeatHash(merged));
		for (auto entry = range.first; entry != range.second; ++entry)
		{
			if (RepeatsConnection(*connections[entry->second], merged))
				return true;
		}
		return false;
	}

private:
	static constexpr int32 kWalkedCount = 16;
	std::unordered_multimap<size_t, int32> m_ByHash;
	int32 m_nIndexed = 0;
};

// The entities that each of a relay node's own connections reaches, found once per relay pass of that node: every
// connection into the relay is forwarded along the same relay connections, and searching the world again for each
// made a pass grow with the square of the world's size. Nothing is renamed, made or destroyed during a pass.
class CRelayTargetCache
{
public:
	explicit CRelayTargetCache(const CMapEntityIONode* relay) : m_pRelay(relay), m_pPrevious(t_pActive) { t_pActive = this; }
	~CRelayTargetCache() { t_pActive = m_pPrevious; }
	CRelayTargetCache(const CRelayTargetCache&) = delete;
	CRelayTargetCache& operator=(const CRelayTargetCache&) = delete;

	// The cache of the pass in progress on that relay node, if any.
	static CRelayTargetCache* For(const CMapEntityIONode* relay)
	{
		return t_pActive && t_pActive->m_pRelay == relay ? t_pActive : nullptr;
	}

	// The indices of the relay node's own connections whose output is the plug's name (case-blind), in list order.
	// Connections the pass adds to the relay node (a relay that fires into itself) join the index when next asked;
	// none is removed or renamed during a pass.
	const std::vector<int32>& ConnectionsFromPlug(const CUtlVector<CMapEntityConnection*>& connections,
		const char* plugName)
	{
		for (; m_nConnectionsIndexed < connections.Count(); ++m_nConnectionsIndexed)
		{
			m_ConnectionsByOutput[Z_LowerAsciiCopy(connections[m_nConnectionsIndexed]->GetOutputName())].push_back(
				m_nConnectionsIndexed);
		}
		const auto found = m_ConnectionsByOutput.find(Z_LowerAsciiCopy(plugName));
		static const std::vector<int32> s_None;
		return found != m_ConnectionsByOutput.end() ? found->second : s_None;
	}

	// The entities named by the relay connection with that serial id, searched when first asked (or when the
	// connection names another target than it did then).
	const CUtlVector<CMapNode*>& Targets(CMapWorld* world, int32 serial, const char* targetName)
	{
		std::vector<int32>& sameSerial = m_EntriesBySerial[serial];
		for (const int32 index : sameSerial)
		{
			Entry_t& entry = m_Entries[index];
			if (entry.m_pWorld == world &&
				std::strcmp(entry.m_TargetName.Get() ? entry.m_TargetName.Get() : "", targetName) == 0)
				return entry.m_Targets;
		}
		sameSerial.push_back(m_Entries.AddToTail());
		Entry_t& entry = m_Entries[sameSerial.back()];
		entry.m_nSerial = serial;
		entry.m_pWorld = world;
		entry.m_TargetName = targetName;
		FindEntitiesByName(world, &entry.m_Targets, targetName, MAP_SEARCH_NESTED_WORLDS);
		return entry.m_Targets;
	}

private:
	struct Entry_t
	{
		int32 m_nSerial = 0;
		CMapWorld* m_pWorld = nullptr;
		CUtlString m_TargetName;
		CUtlVector<CMapNode*> m_Targets;
	};
	const CMapEntityIONode* m_pRelay;
	CRelayTargetCache* m_pPrevious;
	CUtlVector<Entry_t> m_Entries;
	// The entries of each serial id, so that a look-up does not walk the entries of every other relay connection.
	std::unordered_map<int32, std::vector<int32>> m_EntriesBySerial;
	std::unordered_map<std::string, std::vector<int32>> m_ConnectionsByOutput;
	int32 m_nConnectionsIndexed = 0;
	static thread_local CRelayTargetCache* t_pActive;
};
thread_local CRelayTargetCache* CRelayTargetCache::t_pActive = nullptr;

// The relay plugs each merged connection of the collapse in progress went through on its way, by the connection's
// serial id. A loop of relays (a relay into itself, two into each other) with a delay on the way round would make a
// new connection for every trip round it, each a little later than the last, and the collapse would never end: a
// route that would pass a relay plug it has passed before is dropped instead. What leaves the loop is still reached
// by the route without the trip round.
class CRelayRoutes
{
public:
	struct Hop_t
	{
		const CMapEntityIONode* m_pRelay;
		const CClassInputOutputBase* m_pPlug;
		bool operator==(const Hop_t& other) const { return m_pRelay == other.m_pRelay && m_pPlug == other.m_pPlug; }
	};
	using Route_t = std::vector<Hop_t>;

	CRelayRoutes() : m_pPrevious(t_pActive) { t_pActive = this; }
	~CRelayRoutes() { t_pActive = m_pPrevious; }
	CRelayRoutes(const CRelayRoutes&) = delete;
	CRelayRoutes& operator=(const CRelayRoutes&) = delete;

	static CRelayRoutes* Active() { return t_pActive; }

	// The route of a connection through the incoming one's route, the hop, then the relay connection's route; false
	// when that passes a hop twice (then *repeated is that hop).
	bool Join(int32 incoming, const Hop_t& hop, int32 relayed, Route_t* out, Hop_t* repeated) const
	{
		out->clear();
		if (const Route_t* before = Find(incoming))
			out->insert(out->end(), before->begin(), before->end());
		out->push_back(hop);
		if (const Route_t* after = Find(relayed))
			out->insert(out->end(), after->begin(), after->end());
		for (size_t i = 0; i < out->size(); ++i)
		{
			for (size_t j = i + 1; j < out->size(); ++j)
			{
				if ((*out)[i] == (*out)[j])
				{
					*repeated = (*out)[i];
					return false;
				}
			}
		}
		return true;
	}
	bool Passes(int32 serial, const Hop_t& hop) const
	{
		const Route_t* route = Find(serial);
		return route && std::find(route->begin(), route->end(), hop) != route->end();
	}
	void Set(int32 serial, const Route_t& route) { m_Routes[serial] = route; }

	// Once per relay plug and collapse.
	void ReportLoop(const Hop_t& hop)
	{
		if (std::find(m_Reported.begin(), m_Reported.end(), hop) != m_Reported.end())
			return;
		m_Reported.push_back(hop);
		const char* relay = hop.m_pRelay->GetTargetName();
		Log_Warning(GetMapDocLogChannel(),
			"Relay '%s' input '%s' leads back into itself; the connections round that loop are dropped.\n",
			relay ? relay : "", hop.m_pPlug->m_sName.Get() ? hop.m_pPlug->m_sName.Get() : "");
	}

private:
	const Route_t* Find(int32 serial) const
	{
		const auto found = m_Routes.find(serial);
		return found != m_Routes.end() ? &found->second : nullptr;
	}

	CRelayRoutes* m_pPrevious;
	std::unordered_map<int32, Route_t> m_Routes;
	std::vector<Hop_t> m_Reported;
	static thread_local CRelayRoutes* t_pActive;
};
thread_local CRelayRoutes* CRelayRoutes::t_pActive = nullptr;

// The connections of a world's I/O nodes by target name, for the relay collapse: each relay node asks for the
// connections aimed at its name instead of walking the world, which made a collapse grow with relays times nodes.
// Names are kept as hashes of their lower-case text: what shares a hash is checked against the name by the caller.
class CRelayConnectionIndex
{
public:
	// A connection by the place of its node in the world's walk and its position in the node's list.
	struct Entry_t
	{
		int32 m_nNode;
		int32 m_nConnection;
	};

	// The world itself first, then its I/O descendants depth-first (those of the worlds below it too): the order
	// in which a relay node meets the connections fired at it.
	explicit CRelayConnectionIndex(CMapWorld* world);

	// Every connection whose target name the pattern may take (the relay's name, '*' allowed, any letter case), in
	// walk order and then list order, as the lists stand now; a few more when names share a hash.
	void CollectAimedAt(const char* pattern, std::vector<Entry_t>* out) const;
	CMapEntityIONode* Node(int32 place) const { return m_Nodes[size_t(place)]; }

	// The node's last connection was just appended.
	void NoteAppended(const CMapEntityIONode* node);

private:
	struct Keyed_t
	{
		size_t m_nHash;
		Entry_t m_Entry;
	};

	std::vector<CMapEntityIONode*> m_Nodes;
	std::unordered_map<const CMapEntityIONode*, int32> m_Places;
	// The connections there were when the index was made, by name hash and then in walk order.
	std::vector<Keyed_t> m_Made;
	// Those appended since, by name hash, each list in walk order.
	std::unordered_map<size_t, std::vector<Entry_t>> m_Appended;
};

// The indices of the collapse in progress on this thread, one per world, made when a relay of that world first asks.
// A collapse only appends connections (told through NoteAppended) until a node drops its forwarded ones; then every
// index is dropped and made again when next asked.
class CRelayIndexScope
{
public:
	CRelayIndexScope();
	~CRelayIndexScope();
	CRelayIndexScope(const CRelayIndexScope&) = delete;
	CRelayIndexScope& operator=(const CRelayIndexScope&) = delete;

	static CRelayIndexScope* Active();

	CRelayConnectionIndex& For(CMapWorld* world);
	// The connections of a node that receives merged ones, for the check that a merge repeats none of them.
	CRepeatIndex& RepeatsOf(const CMapEntityIONode* node) { return m_Repeats[node]; }
	void NoteAppended(const CMapEntityIONode* node);
	void NoteRemoved(const CMapEntityIONode* node)
	{
		m_Indices.clear();
		m_Repeats.erase(node);
	}

private:
	CRelayIndexScope* m_pPrevious;
	std::unordered_map<const CMapWorld*, std::unique_ptr<CRelayConnectionIndex>> m_Indices;
	std::unordered_map<const CMapEntityIONode*, CRepeatIndex> m_Repeats;
};

bool InWalkOrder(const CRelayConnectionIndex::Entry_t& a, const CRelayConnectionIndex::Entry_t& b)
{
	return a.m_nNode != b.m_nNode ? a.m_nNode < b.m_nNode : a.m_nConnection < b.m_nConnection;
}

// FNV-1a over the text in lower case: equal for names that only a letter's case tells apart.
size_t FoldedNameHash(const char* text)
{
	uint64 hash = 14695981039346656037ull;
	for (const char* c = text ? text : ""; *c; ++c)
		hash = (hash ^ uint8(Z_ToLowerAscii(*c))) * 1099511628211ull;
	return size_t(hash);
}

thread_local CRelayIndexScope* t_pActiveScope = nullptr;

CRelayConnectionIndex::CRelayConnectionIndex(CMapWorld* world)
{
	if (world->IsKindOfMapClass("CMapEntityIONode"))
		m_Nodes.push_back(world);
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		if (node != world && node->IsKindOfMapClass("CMapEntityIONode"))
			m_Nodes.push_back(static_cast<CMapEntityIONode*>(node));
	}
	m_Places.reserve(m_Nodes.size());
	for (size_t place = 0; place < m_Nodes.size(); ++place)
	{
		const CMapEntityIONode* node = m_Nodes[place];
		m_Places.emplace(node, int32(place));
		for (int32 i = 0; i < node->GetConnectionCount(); ++i)
			m_Made.push_back({FoldedNameHash(node->GetConnection(i)->GetTargetName()), {int32(place), i}});
	}
	// Stable: within one hash the walk order stays.
	std::stable_sort(m_Made.begin(), m_Made.end(),
		[](const Keyed_t& a, const Keyed_t& b) { return a.m_nHash < b.m_nHash; });
}

void CRelayConnectionIndex::CollectAimedAt(const char* pattern, std::vector<Entry_t>* out) const
{
	out->clear();
	if (!pattern)
		return;
	if (std::strchr(pattern, '*'))
	{
		// A pattern may take any name: every connection as the lists stand, as a walk would meet them.
		for (size_t place = 0; place < m_Nodes.size(); ++place)
		{
			for (int32 i = 0; i < m_Nodes[place]->GetConnectionCount(); ++i)
				out->push_back({int32(place), i});
		}
		return;
	}
	// Without a '*' the pattern takes exactly the names equal to it in any letter case.
	const size_t hash = FoldedNameHash(pattern);
	const auto made = std::equal_range(m_Made.begin(), m_Made.end(), Keyed_t{hash, {0, 0}},
		[](const Keyed_t& a, const Keyed_t& b) { return a.m_nHash < b.m_nHash; });
	for (auto entry = made.first; entry != made.second; ++entry)
		out->push_back(entry->m_Entry);
	const auto appended = m_Appended.find(hash);
	if (appended == m_Appended.end())
		return;
	const size_t madeCount = out->size();
	out->insert(out->end(), appended->second.begin(), appended->second.end());
	std::inplace_merge(out->begin(), out->begin() + std::ptrdiff_t(madeCount), out->end(), InWalkOrder);
}

void CRelayConnectionIndex::NoteAppended(const CMapEntityIONode* node)
{
	const auto place = m_Places.find(node);
	if (place == m_Places.end() || node->GetConnectionCount() == 0)
		return;
	const Entry_t entry{place->second, node->GetConnectionCount() - 1};
	// The node's connections come after those of the nodes before it in the walk, before those of the nodes after.
	std::vector<Entry_t>& entries = m_Appended[FoldedNameHash(node->GetConnection(entry.m_nConnection)->GetTargetName())];
	entries.insert(std::upper_bound(entries.begin(), entries.end(), entry, InWalkOrder), entry);
}

CRelayIndexScope::CRelayIndexScope() : m_pPrevious(t_pActiveScope)
{
	t_pActiveScope = this;
}

CRelayIndexScope::~CRelayIndexScope()
{
	t_pActiveScope = m_pPrevious;
}

CRelayIndexScope* CRelayIndexScope::Active()
{
	return t_pActiveScope;
}

CRelayConnectionIndex& CRelayIndexScope::For(CMapWorld* world)
{
	std::unique_ptr<CRelayConnectionIndex>& index = m_Indices[world];
	if (!index)
		index = std::make_unique<CRelayConnectionIndex>(world);
	return *index;
}

void CRelayIndexScope::NoteAppended(const CMapEntityIONode* node)
{
	for (auto& entry : m_Indices)
		entry.second->NoteAppended(node);
}
} // namespace

// Relay collapsing ----------------------------------------------------------------------------------------------------

void CMapEntityIONode::CollapseRelayConnections()
{
	CRelayRoutes routes; // written to through Active() during the passes
	CRelayIndexScope indices; // asked by every relay node's pass
	bool changed;
	do
	{
		changed = CollapseRelayPass();
		CMapNodeIterator it;
		for (CMapNode* node = FirstDescendant(it); node; node = NextDescendant(it))
		{
			if (node != this && node->IsKindOfMapClass("CMapEntityIONode"))
				changed |= static_cast<CMapEntityIONode*>(node)->CollapseRelayPass();
		}
	} while (changed);

	RemoveMarkedConnections();
	CMapNodeIterator it;
	for (CMapNode* node = FirstDescendant(it); node; node = NextDescendant(it))
	{
		if (node != this && node->IsKindOfMapClass("CMapEntityIONode"))
			static_cast<CMapEntityIONode*>(node)->RemoveMarkedConnections();
	}
}

bool CMapEntityIONode::CollapseRelayPass()
{
	if (IsWorld() && GetParent())
		return false;
	return ForwardIncomingConnections();
}

bool CMapEntityIONode::ForwardIncomingConnections()
{
	CMapWorld* world = OwnWorld(this);
	if (m_RelayPlugs.Count() == 0 || !GetMapDoc() || !world)
		return false;
	const char* ownName = GetTargetName();
	CUtlString name(ownName ? ownName : "");
	const bool keepTarget = name.Get() && name.Get()[0] == '@';
	const char* pattern = name.Get() ? name.Get() : "";

	// Outside a collapse the index serves this one relay; inside one, every relay of the world shares it.
	std::optional<CRelayIndexScope> ownScope;
	if (!CRelayIndexScope::Active())
		ownScope.emplace();
	const CRelayConnectionIndex& index = CRelayIndexScope::Active()->For(world);
	// The connections aimed at this node as they stand now: what it merges into a firing node goes to that node's
	// tail and is not met again in this walk.
	std::vector<CRelayConnectionIndex::Entry_t> aimed;
	index.CollectAimedAt(pattern, &aimed);

	bool forwarded = false;
	CRelayTargetCache targetCache(this);
	for (const CRelayConnectionIndex::Entry_t& entry : aimed)
	{
		CMapEntityIONode* firing = index.Node(entry.m_nNode);
		// A world that is itself the relay does not fire into itself; any other relay node does.
		if (firing == this && world == this)
			continue;
		if (entry.m_nConnection >= firing->GetConnectionCount())
			continue;
		CMapEntityConnection* connection = firing->GetConnection(entry.m_nConnection);
		if (Z_CompareNameWithWildcards(pattern, connection->GetTargetName(), false) != 0)
			continue;
		CClassInputOutputBase* plug = FindRelayPlug(connection->GetInputName());
		if (!plug)
			plug = FindPlugByNameIn(m_ClassPlugs, connection->GetInputName());
		if (!plug)
			continue;
		connection->m_bForwarded = true;
		forwarded |= ForwardRelayRecord(firing, plug, connection, keepTarget);
	}
	return forwarded;
}

bool CMapEntityIONode::ForwardRelayConnection(CMapEntityIONode* firing, CClassInputOutputBase* plug, CMapIORef& ref,
	bool keepTarget)
{
	return ForwardRelayRecord(firing, plug, ref.GetConnection(), keepTarget);
}

bool CMapEntityIONode::ForwardRelayRecord(CMapEntityIONode* firing, CClassInputOutputBase* plug,
	const CMapEntityConnection* incoming, bool keepTarget)
{
	CMapWorld* world = OwnWorld(this);
	if (!GetMapDoc() || !world || !firing || !plug || !incoming)
		return false;
	CRelayRoutes* routes = CRelayRoutes::Active();
	const CRelayRoutes::Hop_t hop{this, plug};
	if (routes && routes->Passes(incoming->GetSerialId(), hop))
	{
		routes->ReportLoop(hop);
		return false;
	}
	bool added = false;
	CRelayTargetCache* cache = CRelayTargetCache::For(this);
	// The relay's own records, taken before any is added (a relay that fires into itself grows during the walk;
	// records stay where they are, only the list of them may move).
	CUtlVector<const CMapEntityConnection*> relayed;
	if (cache)
	{
		// Only the connections from this plug, found by name instead of a walk of every connection of the relay.
		for (const int32 i : cache->ConnectionsFromPlug(m_Connections, plug->m_sName.Get()))
			relayed.AddToTail(m_Connections[i]);
	}
	else
	{
		relayed.AddMultipleToTail(m_Connections.Count(), m_Connections.Base());
	}
	for (const CMapEntityConnection* own : relayed)
	{
		if (!EqualText(own->GetOutputName(), plug->m_sName.Get()))
			continue;
		CRelayRoutes::Route_t route;
		CRelayRoutes::Hop_t repeated = hop;
		if (routes && !routes->Join(incoming->GetSerialId(), hop, own->GetSerialId(), &route, &repeated))
		{
			routes->ReportLoop(repeated);
			continue;
		}
		CUtlVector<CMapNode*> searched;
		const CUtlVector<CMapNode*>* targets = &searched;
		if (cache)
			targets = &cache->Targets(world, own->GetSerialId(), own->GetTargetName());
		else
			FindEntitiesByName(world, &searched, own->GetTargetName(), MAP_SEARCH_NESTED_WORLDS);
		for (CMapNode* node : *targets)
		{
			auto* target = dynamic_cast<CMapEntityIONode*>(node);
			if (target && firing->AddMergedRecord(incoming, target, own, keepTarget))
			{
				added = true;
				if (routes)
					routes->Set(firing->m_Connections.Tail()->GetSerialId(), route);
			}
		}
	}
	return added;
}

bool CMapEntityIONode::AddMergedConnection(CMapIORef& incoming, CMapEntityIONode* target, CMapIORef& relayed,
	bool keepTarget)
{
	return AddMergedRecord(incoming.GetConnection(), target, relayed.GetConnection(), keepTarget);
}

bool CMapEntityIONode::AddMergedRecord(const CMapEntityConnection* a, CMapEntityIONode* target,
	const CMapEntityConnection* b, bool keepTarget)
{
	if (!a || !b || !target)
		return false;
	CMapEntityConnection merged;
	merged.SetSenderName(GetTargetName());
	merged.SetOutputName(a->GetOutputName());
	// Set without telling a bake step of a rename: the record is told of when it joins the node, and a rename would
	// send every later look-up of that name in the step on a walk of the world.
	const char* targetName = target->GetTargetName();
	merged.m_TargetName = targetName ? targetName : "<<null>>";
	merged.SetInputName(b->GetInputName());
	merged.m_bKeepTargetName = keepTarget;
	merged.MergeParameters(*a);
	merged.MergeParameters(*b);
	merged.m_nTimesToFire = MergeTimesToFire(a->m_nTimesToFire, b->m_nTimesToFire);
	merged.m_flDelay = a->m_flDelay + b->m_flDelay;

	// Within a collapse the node's connections are looked up by their key; a merge outside one walks them.
	CRelayIndexScope* scope = CRelayIndexScope::Active();
	if (scope)
	{
		if (scope->RepeatsOf(this).HasRepeatOf(m_Connections, merged))
			return false;
	}
	else
	{
		for (const CMapEntityConnection* existing : m_Connections)
		{
			if (RepeatsConnection(*existing, merged))
				return false;
		}
	}
	AddConnection(merged);
	if (scope)
		scope->NoteAppended(this);
	return true;
}

void CMapEntityIONode::RemoveMarkedConnections()
{
	// One pass by position keeps the others in their order: handles could not reach past the 32768th connection.
	int32 kept = 0;
	for (int32 i = 0; i < m_Connections.Count(); ++i)
	{
		CMapEntityConnection* connection = m_Connections[i];
		if (connection->m_bForwarded)
			delete connection;
		else
			m_Connections[kept++] = connection;
	}
	if (kept == m_Connections.Count())
		return;
	m_Connections.RemoveMultipleFromTail(m_Connections.Count() - kept);
	// Positions moved: the indices of the collapse in progress are made again when next asked.
	if (CRelayIndexScope* scope = CRelayIndexScope::Active())
		scope->NoteRemoved(this);
}

// Instance name fix-up ------------------------------------------------------------------------------------------------

bool CMapEntityConnection::FixupParameters(const char* prefix, const CUtlVector<CUtlString>& instanceNames,
	CUtlVector<CUtlString>* changed)
{
	bool result = false;
	const char* text = GetOverrideParam();
	if (ShouldFixupEntityName(text, true) && IsInstanceName(instanceNames, text))
	{
		CUtlString old(text);
		changed->AddToTail(old);
		SetOverrideParam(Prefixed(prefix, old.Get()).Get());
		result = true;
	}
	if (!m_ParamMap.IsTable())
		return result;
	for (int i = 0; i < m_ParamMap.GetMemberCount(); ++i)
	{
		KeyValues3* member = m_ParamMap.GetMember(i);
		if (!member || !member->IsTable())
			continue;
		KeyValues3* value = member->FindMemberNoHint("value");
		if (!value || !value->IsString())
			continue;
		const char* valueText = value->GetString();
		if (!ShouldFixupEntityName(valueText, true) || !IsInstanceName(instanceNames, valueText))
			continue;
		CUtlString old(valueText);
		changed->AddToTail(old);
		value->SetString(Prefixed(prefix, old.Get()).Get());
		result = true;
	}
	return result;
}

void CMapEntityIONode::FixupEntityNames(const char* prefix, void* list)
{
	static const CUtlVector<CUtlString> s_NoNames;
	const CUtlVector<CUtlString>& instanceNames = list ? *static_cast<const CUtlVector<CUtlString>*>(list) : s_NoNames;
	const CInstanceNameScope hashedNames(instanceNames);

	if (const char* own = GetTargetName(); ShouldFixupEntityName(own, true))
	{
		CUtlString name(own);
		SetTargetName(Prefixed(prefix, name.Get()).Get(), true);
	}
	CMapWorld* world = GetWorld();
	for (CMapEntityConnection* connection : m_Connections)
	{
		CUtlString oldTarget(connection->GetTargetName());
		CUtlString newTarget(oldTarget);
		if (!connection->m_bKeepTargetName && ShouldFixupEntityName(oldTarget.Get(), true))
		{
			newTarget = Prefixed(prefix, oldTarget.Get());
			connection->SetTargetName(newTarget.Get());
		}
		if (ShouldFixupEntityName(connection->GetSenderName(), true))
			connection->SetSenderName(Prefixed(prefix, connection->GetSenderName()).Get());

		CUtlVector<CUtlString> changedValues;
		connection->FixupParameters(prefix, instanceNames, &changedValues);
		if (!world)
			continue;
		for (const CUtlString& value : changedValues)
		{
			CUtlVector<CMapNode*> receivers;
			FindEntitiesByName(world, &receivers, oldTarget.Get(), MAP_SEARCH_APPEND);
			if (newTarget.Get() && *newTarget.Get() && std::strcmp(newTarget.Get(), oldTarget.Get() ? oldTarget.Get() : "") != 0)
				FindEntitiesByName(world, &receivers, newTarget.Get(), MAP_SEARCH_APPEND);
			for (CMapNode* node : receivers)
			{
				auto* receiver = dynamic_cast<CMapEntityIONode*>(node);
				CClassInputOutputBase* input = receiver ? receiver->FindInputByName(connection->GetInputName()) : nullptr;
				if (input && input->m_eType != 6)
				{
					Log_Warning(GetMapDocLogChannel(), "Parameter '%s' corresponds to an entity target name, but is sent to input '%s' on '%s' "
								  "which is not marked as being a target name. (FGD Error?)\n",
						value.Get(), input->m_sName.Get() ? input->m_sName.Get() : "",
						oldTarget.Get() ? oldTarget.Get() : "");
				}
			}
		}
	}
	BuildPlugList(&m_ClassPlugs);
	CMapNode::FixupEntityNames(prefix, list);
}

// Connection targets over a bake step ----------------------------------------------------------------------------------

struct CBakeConnectionTargets::Impl_t
{
	CMapWorld* m_pWorld = nullptr;
	bool m_bWalked = false;
	// Every node that had, or was given, a connection aimed at a name, by the name's hash; a node may be listed often
	// and may since have lost the connection, left the world or gone: the caller checks each connection itself.
	std::unordered_map<size_t, std::vector<DmElementHandle_t>> m_ByName;
	// Names a connection was renamed to while its node was unknown.
	std::unordered_set<size_t> m_Renamed;

	void Add(const CMapEntityIONode* node, const char* targetName)
	{
		m_ByName[FoldedNameHash(targetName)].push_back(node->GetHandle());
	}
	void AddAll(const CMapEntityIONode* node)
	{
		for (int32 i = 0; i < node->GetConnectionCount(); ++i)
			Add(node, node->GetConnection(i)->GetTargetName());
	}
};

namespace
{
thread_local CBakeConnectionTargets* t_pActiveBakeTargets = nullptr;
}

CBakeConnectionTargets::CBakeConnectionTargets(CMapWorld* world)
	: m_pPrevious(t_pActiveBakeTargets), m_pImpl(new Impl_t)
{
	m_pImpl->m_pWorld = world;
	t_pActiveBakeTargets = this;
}

CBakeConnectionTargets::~CBakeConnectionTargets()
{
	t_pActiveBakeTargets = m_pPrevious;
	delete m_pImpl;
}

CBakeConnectionTargets* CBakeConnectionTargets::Active()
{
	return t_pActiveBakeTargets;
}

bool CBakeConnectionTargets::CollectAimedAt(CMapWorld* world, const char* name, CUtlVector<CMapEntityIONode*>* out)
{
	if (!world || world != m_pImpl->m_pWorld || !name || std::strchr(name, '*'))
		return false;
	const size_t hash = FoldedNameHash(name);
	if (m_pImpl->m_Renamed.count(hash))
		return false;
	if (!m_pImpl->m_bWalked)
	{
		// Every I/O node below the world, those of the worlds below it too: they may be moved into it later.
		CMapNodeIterator it;
		for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		{
			if (node != world && node->IsKindOfMapClass("CMapEntityIONode"))
				m_pImpl->AddAll(static_cast<CMapEntityIONode*>(node));
		}
		m_pImpl->m_bWalked = true;
	}
	const auto found = m_pImpl->m_ByName.find(hash);
	if (found == m_pImpl->m_ByName.end())
		return true;
	std::unordered_set<const CMapNode*> seen;
	for (const DmElementHandle_t handle : found->second)
	{
		auto* node = dynamic_cast<CMapNode*>(g_pDataModel->GetElement(handle));
		if (!node || node->IsWorld() || node->GetWorld() != world || !node->IsKindOfMapClass("CMapEntityIONode") ||
			!seen.insert(node).second)
			continue;
		out->AddToTail(static_cast<CMapEntityIONode*>(node));
	}
	return true;
}

void CBakeConnectionTargets::NoteConnection(const CMapEntityIONode* node, const char* targetName)
{
	if (node)
		m_pImpl->Add(node, targetName);
}

void CBakeConnectionTargets::NoteNodes(const CUtlVector<CMapNode*>& nodes)
{
	for (CMapNode* node : nodes)
	{
		if (node && node->IsKindOfMapClass("CMapEntityIONode"))
			m_pImpl->AddAll(static_cast<CMapEntityIONode*>(node));
	}
}

void CBakeConnectionTargets::NoteRenamed(const char* targetName)
{
	m_pImpl->m_Renamed.insert(FoldedNameHash(targetName));
}

void CBakeConnectionTargets::Forget()
{
	m_pImpl->m_bWalked = false;
	m_pImpl->m_ByName.clear();
	m_pImpl->m_Renamed.clear();
}
