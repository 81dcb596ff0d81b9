// Map-class descriptors, their start-up registration list, and the factory that turns the list into the class list
// and keeps the registry of editor helper kinds.
#pragma once

#include <datamodel/dmhandles.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CBaseHelper;
class KeyValues3;
struct CGameDataHelper;

using MapNodeCreateFn_t = CMapNode* (*)(DmFileHandle_t file, const char* elementName, const char* fileName, int line);
using MapClassVariantListFn_t = void (*)(CUtlVector<CUtlString>& displayTexts, CUtlVector<CUtlString>& valueTexts);
using MapHelperCreateFn_t = CBaseHelper* (*)(const CGameDataHelper* record, CMapNode* node);

// The descriptor of one map node class; built once inside its class-info function and alive until exit.
class CMapClassInfo
{
public:
	static constexpr int kMaxNodeKinds = 9;
	// Node-kind ids index a table of this size.
	static constexpr int kNodeKindTableSize = 19;

	CMapClassInfo(const char* className, const char* baseClassName, MapNodeCreateFn_t createFn);
	// The root descriptor: no base and no create function.
	explicit CMapClassInfo(const char* className);
	~CMapClassInfo();
	CMapClassInfo(const CMapClassInfo&) = delete;
	CMapClassInfo& operator=(const CMapClassInfo&) = delete;

	CMapClassInfo& SetDisplayName(const char* displayName);
	// A tenth kind is refused with a warning.
	CMapClassInfo& AddNodeKind(int kind);
	CMapClassInfo& SetVariantListFunction(MapClassVariantListFn_t fn);
	CMapClassInfo& SetFallback(bool fallback);
	// Metadata members (the metadata value becomes a table with its first member).
	CMapClassInfo& SetMetadataString(const char* name, const char* value);
	CMapClassInfo& SetMetadataBool(const char* name, bool value);

	const char* GetClassName() const { return m_pClassName; }
	CUtlStringToken GetClassToken() const { return m_ClassToken; }
	const char* GetBaseClassName() const { return m_pBaseName; }
	CUtlStringToken GetBaseToken() const { return m_BaseToken; }
	const CMapClassInfo* GetBaseClass() const { return m_pBaseClass; }
	// Set by the factory when it links the collected classes.
	void SetBaseClass(const CMapClassInfo* base) { m_pBaseClass = base; }
	const KeyValues3* GetMetadata() const { return m_pMetadata; }
	bool IsFallback() const { return m_bFallback; }
	MapNodeCreateFn_t GetCreateFunction() const { return m_pCreateFn; }
	MapClassVariantListFn_t GetVariantListFunction() const { return m_pVariantListFn; }
	// Possibly empty; a node's description falls back to the class name.
	const char* GetDisplayName() const { return m_pDisplayName; }
	int GetNodeKindCount() const { return m_nNodeKindCount; }
	int GetNodeKind(int i) const { return m_NodeKinds[i]; }

	// Null without a create function; otherwise the create function's node made with no element name.
	CMapNode* CreateNode(DmFileHandle_t file, const char* fileName, int line) const;
	// True for the own token, else for the base-name token up the linked base chain.
	bool IsKindOf(CUtlStringToken classToken) const;
	bool IsKindOf(const char* className) const { return IsKindOf(MakeStringToken(className)); }

private:
	friend class CMapNodeFactory;

	CUtlStringToken m_ClassToken;
	const char* m_pClassName;
	CUtlStringToken m_BaseToken;
	const char* m_pBaseName = nullptr;
	const CMapClassInfo* m_pBaseClass = nullptr;
	KeyValues3* m_pMetadata;
	bool m_bFallback = false;
	MapNodeCreateFn_t m_pCreateFn = nullptr;
	MapClassVariantListFn_t m_pVariantListFn = nullptr;
	const char* m_pDisplayName = "";
	int m_nNodeKindCount = 0;
	int m_NodeKinds[kMaxNodeKinds] = {};
};

// One static record per registered class, pushed onto the front of the process-wide list before main.
class CMapClassRegistration
{
public:
	using ClassInfoFn_t = const CMapClassInfo& (*)();
	explicit CMapClassRegistration(ClassInfoFn_t fn);

	ClassInfoFn_t GetClassInfoFunction() const { return m_pClassInfoFn; }
	const CMapClassRegistration* GetNext() const { return m_pNext; }
	static const CMapClassRegistration* GetListHead();

private:
	ClassInfoFn_t m_pClassInfoFn;
	CMapClassRegistration* m_pNext = nullptr;
};

struct HelperFactoryEntry_t
{
	const char* m_pName;
	uint32 m_nLevel;
	uint32 m_nFlags;
	MapHelperCreateFn_t m_pCreateFn;
};

class CMapNodeFactory
{
public:
	static constexpr int kMaxHelperFactories = 256;
	static constexpr int kMaxReportedHelperNames = 256;

	// Collects the classes and fills the node-kind table; later calls change nothing.
	static void Initialize();
	static void CollectClasses();
	static bool IsCollected();

	// Lowest index of the token, else the fallback index (-1 unless a collected class is the fallback).
	static int FindClassIndex(CUtlStringToken classToken);
	static const CMapClassInfo* GetClass(int classIndex);
	static int GetClassCount();
	static int GetFallbackIndex();
	static const CMapClassInfo* GetClassForNodeKind(int kind);

	static void RegisterHelperFactory(const char* name, MapHelperCreateFn_t createFn, uint32 level, uint32 flags);
	static CBaseHelper* CreateHelper(const CGameDataHelper* record, CMapNode* node, int helperMode, uint32 flags);
	static int GetHelperFactoryCount();
	static const HelperFactoryEntry_t* GetHelperFactory(int i);

	// Test support: the factory forgets the collected classes (descriptors stay) and the reported helper names.
	static void ResetForTests();
	// Test support: collects these descriptors instead of the registration list (base linking and all checks apply).
	static void CollectClassesFrom(const CUtlVector<const CMapClassInfo*>& classes);
};

// Creates a node of the class when the class is CMapNode or derives from it; null otherwise.
CMapNode* CreateMapNodeOfClass(const CMapClassInfo* classInfo, DmFileHandle_t file);
// The descriptor of CMapNode itself (no base, no create function).
const CMapClassInfo& GetMapNodeRootClassInfo();

// The create-function body shared by every map class: an element of the type through the data model, kept only
// when it is a map node of that type; records the creating site on it.
CMapNode* CreateMapNodeElement(CUtlSymbolLarge typeSymbol, const char* elementName, DmFileHandle_t file,
	const char* fileName, int line);

template <class T>
CMapNode* CreateMapNodeOfType(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	return CreateMapNodeElement(T::GetStaticTypeSymbol(), elementName, file, fileName, line);
}
