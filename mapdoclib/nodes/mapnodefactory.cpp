// Map-class descriptors, the registration list, the class list with its base links and captured attribute
// defaults, the node-kind table and the helper registry.
#include <mapdoclib/nodes/mapnodefactory.h>

#include "mapdoclog.h"
#include "typecacheddowncast.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/basetoolattr.h>

#include <cstring>

namespace
{
// Builds the list of map classes and creates nodes and helpers from it. Descriptors come from the
// static registration chain or from a caller's array; either way their base links are set first,
// then the defaults of each creatable class are captured from a sample node, and last the
// node-kind table is filled. All of this lives in one FactoryState_t shared by the static factory
// methods, and nothing here locks it. Class lookups depend on collection having run, while helper
// registration and creation use their own table and do not.
struct FactoryState_t
{
	bool m_bCollected = false;
	CUtlVector<const CMapClassInfo*> m_Classes;
	int m_nFallbackIndex = -1;
	const CMapClassInfo* m_NodeKinds[CMapClassInfo::kNodeKindTableSize] = {};
	int m_nHelperCount = 0;
	HelperFactoryEntry_t m_Helpers[CMapNodeFactory::kMaxHelperFactories] = {};
	char* m_ReportedHelperNames[CMapNodeFactory::kMaxReportedHelperNames] = {};
};

FactoryState_t& State()
{
	static FactoryState_t s_State;
	return s_State;
}

CMapClassRegistration*& RegistrationHead()
{
	// As a function-local static the head is ready on first use, so registration objects built
	// during static initialisation can link themselves in whatever order their units run.
	static CMapClassRegistration* s_pHead = nullptr;
	return s_pHead;
}

// Base linking over the local list; a class already being linked (a cycle in the base names) is left unlinked.
enum LinkMark_t : uint8
{
	LINK_NONE,
	LINK_IN_PROGRESS,
	LINK_DONE,
};

// Links the base of class i, after first linking the base's own base by recursion. With A based on
// B and B based on A, starting at A: B is visited, finds A still in progress and gets no base,
// then A is linked to B. The chain ends at B instead of looping.
void LinkBaseClass(int i, CUtlVector<CMapClassInfo*>& local, CUtlVector<uint8>& marks)
{
	CMapClassInfo* entry = local[i];
	// A descriptor that already has a base, for example from an earlier collection, keeps it.
	if (marks[i] == LINK_DONE || entry->GetBaseClass())
		return;
	if (marks[i] == LINK_IN_PROGRESS)
	{
		Log_Warning(GetMapDocLogChannel(), "Map class '%s' is its own base through '%s'; its base is not linked.\n",
			entry->GetClassName(), entry->GetBaseClassName() ? entry->GetBaseClassName() : "");
		return;
	}
	marks[i] = LINK_IN_PROGRESS;
	if (entry->GetBaseToken().GetHashCode() != 0)
	{
		const CMapClassInfo* base = nullptr;
		for (int j = 0; j < local.Count(); ++j)
		{
			// Bases are matched by name token, so the order of the classes in the list does not
			// matter.
			if (local[j]->GetClassToken() != entry->GetBaseToken())
				continue;
			LinkBaseClass(j, local, marks);
			// A base found only by going round a cycle stays unlinked.
			if (marks[j] == LINK_IN_PROGRESS && j != i)
				continue;
			if (j == i)
			{
				Log_Warning(GetMapDocLogChannel(), "Map class '%s' names itself as its base; its base is not linked.\n",
					entry->GetClassName());
				continue;
			}
			base = local[j];
		}
		// With no match in the list this sets a null base; the base token stays, and IsKindOf
		// still compares against it.
		entry->SetBaseClass(base);
	}
	marks[i] = LINK_DONE;
}

// Defaults are whatever a newly created node holds: a sample is made, every attribute in its table
// records its value from that instance, and the sample is destroyed. Classes without a create
// function have no sample to read and are skipped.
void CaptureDefaults(const CMapClassInfo* info)
{
	if (!info->GetCreateFunction())
		return;
	CMapNode* node = info->GetCreateFunction()(DMFILEID_INVALID, "populateDefaultValues", "mapdoclib\\mapnodefactory",
		135);
	if (!node)
		return;
	CUtlVector<IBaseToolAttr*> attributes;
	node->GetAttributeTable(&attributes);
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	for (IBaseToolAttr* attribute : attributes)
		attribute->CaptureDefaultValue(instance);
	g_pDataModel->DestroyElement(node->GetHandle());
}

void CollectFrom(CUtlVector<CMapClassInfo*>& local, int fallbackLocal)
{
	FactoryState_t& state = State();
	CUtlVector<uint8> marks;
	marks.SetCount(local.Count());
	for (int i = 0; i < local.Count(); ++i)
		marks[i] = LINK_NONE;
	// All bases are linked before the first sample node is created below.
	for (int i = 0; i < local.Count(); ++i)
		LinkBaseClass(i, local, marks);

	state.m_Classes.RemoveAll();
	state.m_Classes.EnsureCapacity(local.Count());
	for (int i = 0; i < local.Count(); ++i)
	{
		CaptureDefaults(local[i]);
		const int index = state.m_Classes.AddToTail(local[i]);
		// The fallback is passed as a position in the local list and stored as the index in the
		// final one.
		if (i == fallbackLocal)
			state.m_nFallbackIndex = index;
	}
	state.m_bCollected = true;
}

void FillNodeKindTable()
{
	FactoryState_t& state = State();
	for (const CMapClassInfo* info : state.m_Classes)
	{
		for (int k = 0; k < info->GetNodeKindCount(); ++k)
		{
			const int kind = info->GetNodeKind(k);
			if (kind < 0 || kind >= CMapClassInfo::kNodeKindTableSize)
			{
				Log_Warning(GetMapDocLogChannel(), "Map class '%s' declares node kind %d, outside 0 to %d; ignored.\n",
					info->GetClassName(), kind, CMapClassInfo::kNodeKindTableSize - 1);
				continue;
			}
			// When two classes declare the same kind, the one later in the class list takes the
			// entry.
			state.m_NodeKinds[kind] = info;
		}
	}
}
} // namespace

// --- CMapClassInfo ---------------------------------------------------------------------------------------------------

CMapClassInfo::CMapClassInfo(const char* className, const char* baseClassName, MapNodeCreateFn_t createFn)
	: m_ClassToken(MakeStringToken(className)), m_pClassName(className), m_BaseToken(MakeStringToken(baseClassName)),
	  m_pBaseName(baseClassName), m_pMetadata(new KeyValues3()), m_pCreateFn(createFn)
{
}

// The name is kept as the caller's pointer, not copied, so the string must outlive the descriptor.
CMapClassInfo::CMapClassInfo(const char* className)
	: m_ClassToken(MakeStringToken(className)), m_pClassName(className), m_BaseToken(), m_pMetadata(new KeyValues3())
{
}

CMapClassInfo::~CMapClassInfo()
{
	// The descriptor owns its metadata, which both constructors allocate.
	delete m_pMetadata;
	m_nNodeKindCount = 0;
}

CMapClassInfo& CMapClassInfo::SetDisplayName(const char* displayName)
{
	// Null is stored as an empty string.
	m_pDisplayName = displayName ? displayName : "";
	return *this;
}

CMapClassInfo& CMapClassInfo::AddNodeKind(int kind)
{
	if (m_nNodeKindCount >= kMaxNodeKinds)
	{
		Log_Warning(GetMapDocLogChannel(), "Map class '%s' declares more than %d node kinds; kind %d ignored.\n",
			m_pClassName, kMaxNodeKinds, kind);
		return *this;
	}
	// The kind's range is not checked here; FillNodeKindTable reports and skips values outside the
	// table.
	m_NodeKinds[m_nNodeKindCount++] = kind;
	return *this;
}

CMapClassInfo& CMapClassInfo::SetVariantListFunction(MapClassVariantListFn_t fn)
{
	m_pVariantListFn = fn;
	return *this;
}

CMapClassInfo& CMapClassInfo::SetFallback(bool fallback)
{
	m_bFallback = fallback;
	return *this;
}

CMapClassInfo& CMapClassInfo::SetMetadataString(const char* name, const char* value)
{
	// Members can only be added to a table, so the value is turned into an empty one before the
	// first write.
	if (!m_pMetadata->IsTable())
		m_pMetadata->SetToEmptyTable();
	m_pMetadata->FindOrCreateMember(name)->SetString(value);
	return *this;
}

CMapClassInfo& CMapClassInfo::SetMetadataBool(const char* name, bool value)
{
	if (!m_pMetadata->IsTable())
		m_pMetadata->SetToEmptyTable();
	m_pMetadata->FindOrCreateMember(name)->SetBool(value);
	return *this;
}

CMapNode* CMapClassInfo::CreateNode(DmFileHandle_t file, const char* fileName, int line) const
{
	// A class without a create function gives null; the node's element name is passed as null.
	return m_pCreateFn ? m_pCreateFn(file, nullptr, fileName, line) : nullptr;
}

bool CMapClassInfo::IsKindOf(CUtlStringToken classToken) const
{
	if (classToken == m_ClassToken)
		return true;
	// Bounded by the class count, so a cyclic chain made by hand still ends.
	int steps = 0;
	for (const CMapClassInfo* info = this; info && steps <= CMapNodeFactory::GetClassCount() + 1;
		 info = info->m_pBaseClass, ++steps)
	{
		// The base token is compared, not the linked descriptor, so a base that is named but
		// absent from the class list still counts.
		if (classToken == info->m_BaseToken)
			return true;
	}
	return false;
}

// --- Registration ----------------------------------------------------------------------------------------------------

CMapClassRegistration::CMapClassRegistration(ClassInfoFn_t fn) : m_pClassInfoFn(fn)
{
	// Each registration goes in at the head, so the chain runs from the last constructed to the
	// first.
	m_pNext = RegistrationHead();
	RegistrationHead() = this;
}

const CMapClassRegistration* CMapClassRegistration::GetListHead()
{
	return RegistrationHead();
}

// --- Factory ---------------------------------------------------------------------------------------------------------

void CMapNodeFactory::Initialize()
{
	// The kind table is filled from the collected classes, so collection has to come first.
	CollectClasses();
	FillNodeKindTable();
}

void CMapNodeFactory::CollectClasses()
{
	// A repeated call keeps the existing list, and no second set of sample nodes is made.
	if (State().m_bCollected)
		return;
	CUtlVector<CMapClassInfo*> local;
	int fallbackLocal = -1;
	for (const CMapClassRegistration* reg = RegistrationHead(); reg; reg = reg->GetNext())
	{
		// The const is cast away because linking writes the base pointer into the descriptor.
		const int index = local.AddToTail(const_cast<CMapClassInfo*>(&reg->GetClassInfoFunction()()));
		// If several classes are marked as fallback, the last one met in the chain wins.
		if (local[index]->IsFallback())
			fallbackLocal = index;
	}
	CollectFrom(local, fallbackLocal);
}

// Unlike CollectClasses, this does not look at the collected flag and replaces the current list.
// The descriptors are stored by pointer and must stay alive as long as the list is used.
void CMapNodeFactory::CollectClassesFrom(const CUtlVector<const CMapClassInfo*>& classes)
{
	CUtlVector<CMapClassInfo*> local;
	int fallbackLocal = -1;
	for (const CMapClassInfo* info : classes)
	{
		const int index = local.AddToTail(const_cast<CMapClassInfo*>(info));
		if (info->IsFallback())
			fallbackLocal = index;
	}
	CollectFrom(local, fallbackLocal);
	FillNodeKindTable();
}

bool CMapNodeFactory::IsCollected()
{
	return State().m_bCollected;
}

int CMapNodeFactory::FindClassIndex(CUtlStringToken classToken)
{
	const FactoryState_t& state = State();
	for (int i = 0; i < state.m_Classes.Count(); ++i)
	{
		if (state.m_Classes[i]->GetClassToken() == classToken)
			return i;
	}
	// An unknown token gives the fallback class, so a valid index does not prove that the class
	// was found. The result is -1 when there is no fallback either.
	return state.m_nFallbackIndex;
}

const CMapClassInfo* CMapNodeFactory::GetClass(int classIndex)
{
	// The index is not checked here, so a caller must rule out -1 from FindClassIndex first.
	return State().m_Classes[classIndex];
}

int CMapNodeFactory::GetClassCount()
{
	return State().m_Classes.Count();
}

int CMapNodeFactory::GetFallbackIndex()
{
	return State().m_nFallbackIndex;
}

const CMapClassInfo* CMapNodeFactory::GetClassForNodeKind(int kind)
{
	if (kind < 0 || kind >= CMapClassInfo::kNodeKindTableSize)
		return nullptr;
	return State().m_NodeKinds[kind];
}

void CMapNodeFactory::RegisterHelperFactory(const char* name, MapHelperCreateFn_t createFn, uint32 level, uint32 flags)
{
	FactoryState_t& state = State();
	for (int i = 0; i < state.m_nHelperCount; ++i)
	{
		// Names are compared without case and the first registration stays; a later one under the
		// same name is ignored.
		if (Z_stricmp_fast(state.m_Helpers[i].m_pName, name) == 0)
			return;
	}
	if (state.m_nHelperCount >= kMaxHelperFactories)
		return;
	state.m_Helpers[state.m_nHelperCount++] = HelperFactoryEntry_t{name, level, flags, createFn};
}

int CMapNodeFactory::GetHelperFactoryCount()
{
	return State().m_nHelperCount;
}

const HelperFactoryEntry_t* CMapNodeFactory::GetHelperFactory(int i)
{
	return (i >= 0 && i < State().m_nHelperCount) ? &State().m_Helpers[i] : nullptr;
}

// Mode 0 creates nothing, mode 1 needs a level of at least 2, mode 2 a level of at least 1, and
// mode 3 takes any level. A level 1 helper is therefore created in modes 2 and 3 but refused in
// mode 1.
CBaseHelper* CMapNodeFactory::CreateHelper(const CGameDataHelper* record, CMapNode* node, int helperMode, uint32 flags)
{
	if (helperMode == 0)
		return nullptr;
	FactoryState_t& state = State();
	const char* name = record && record->m_Name.Get() ? record->m_Name.Get() : "";
	for (int i = 0; i < state.m_nHelperCount; ++i)
	{
		const HelperFactoryEntry_t& entry = state.m_Helpers[i];
		if (Z_stricmp_fast(entry.m_pName, name) != 0)
			continue;
		if (helperMode == 1 && entry.m_nLevel < 2)
			return nullptr;
		if (helperMode == 2 && entry.m_nLevel == 0)
			return nullptr;
		// Bit 0 set in both the call's flags and the entry's flags suppresses the helper.
		if ((flags & 1) && (entry.m_nFlags & 1))
			return nullptr;
		return entry.m_pCreateFn ? entry.m_pCreateFn(record, node) : nullptr;
	}
	// An unknown name is reported in mode 3 only.
	if (helperMode != 3)
		return nullptr;
	// Slots fill from the front, so an empty one means the name has not been reported yet. Once
	// every slot holds some other name, a new unknown name is logged on each call.
	for (char*& slot : state.m_ReportedHelperNames)
	{
		if (!slot)
		{
			// The state owns this copy, with one extra byte for the terminator; ResetForTests
			// frees it.
			slot = new char[std::strlen(name) + 1];
			std::strcpy(slot, name);
			break;
		}
		if (Z_stricmp_fast(slot, name) == 0)
			return nullptr;
	}
	Log_Warning(GetMapDocLogChannel(), "Can't find helper '%s' - fgd error?\n", name);
	return nullptr;
}

// Registered helpers stay, as do the base links already written into the descriptors.
void CMapNodeFactory::ResetForTests()
{
	FactoryState_t& state = State();
	state.m_bCollected = false;
	state.m_Classes.RemoveAll();
	state.m_nFallbackIndex = -1;
	for (const CMapClassInfo*& kind : state.m_NodeKinds)
		kind = nullptr;
	for (char*& slot : state.m_ReportedHelperNames)
	{
		delete[] slot;
		slot = nullptr;
	}
}

// --- Creation --------------------------------------------------------------------------------------------------------

const CMapClassInfo& GetMapNodeRootClassInfo()
{
	static const CMapClassInfo s_Info("CMapNode");
	return s_Info;
}

CMapNode* CreateMapNodeOfClass(const CMapClassInfo* classInfo, DmFileHandle_t file)
{
	const CMapClassInfo& root = GetMapNodeRootClassInfo();
	if (!classInfo || root.GetClassToken().GetHashCode() == 0)
		return nullptr;
	// Only classes whose base chain reaches CMapNode may be created here, which is what makes
	// returning a CMapNode valid.
	if (!classInfo->IsKindOf(root.GetClassToken()))
		return nullptr;
	return classInfo->CreateNode(file, "public\\mapdoclib\\mapnodefactory", 80);
}

CMapNode* CreateMapNodeElement(CUtlSymbolLarge typeSymbol, const char* elementName, DmFileHandle_t file,
	const char* fileName, int line)
{
	if (!g_pDataModel)
		return nullptr;
	const DmElementHandle_t handle = g_pDataModel->CreateElement(typeSymbol, elementName, file);
	CDmElement* element = g_pDataModel->GetElement(handle);
	// The element must really be of the requested type; anything else gives null.
	if (!element || !element->IsA(typeSymbol))
		return nullptr;
	// A type that exists but is not a map node gives null here and gets no creation site.
	CMapNode* node = CachedDowncast<CMapNode>(element);
	if (node)
		node->SetCreationSite(fileName, line);
	return node;
}
