// GameData: the entity class definitions of one mod, from game-data text files, from KeyValues3 or from code.
#pragma once

#include <gamedata/gamedataclass.h>
#include <plinth0/utlsymbollarge.h>

#include <functional>

class KeyValues;
class CBufferString;
class CTextTokenizer;
class CKV3TransferLoadContext;

struct GameDataEntityGroup
{
	CUtlString m_Name;
	bool m_bStartExpanded = false;
};

struct GameDataVisGroupFilter
{
	int32 m_nFilterType = 0; // 0 toolsMaterial, 1 entityTag, 2 assetTag
	KeyValues3 m_Settings{KV3_TYPE_TABLE};
};

struct GameDataGlobalGroup
{
	char m_szName[260] = {};
	CUtlVector<CGameDataClass*> m_Classes; // not owned, each once
};

// Where game-data files come from: the file system by default; tests and fuzzing answer from memory.
class IGameDataFileSource
{
public:
	// The full path of a file asked for by name; includingPath is the full path of the including file or null.
	virtual bool ResolvePath(const char* path, const char* includingPath, CUtlString& fullPath) = 0;
	virtual bool ReadFile(const char* fullPath, CUtlString& contents) = 0;
	// The path relative to the game root folder; false when it lies elsewhere.
	virtual bool MakeGameRootRelative(const char* fullPath, CUtlString& relative) = 0;

protected:
	~IGameDataFileSource() = default;
};

// The default source: the search paths of the connected file system, or plain files when there is none.
IGameDataFileSource* GetFileSystemGameDataSource();

// Name -> class, case-blind, with the hash that the game data uses for class names.
class CGameDataClassMap
{
public:
	static uint32 HashName(const char* name); // 30 bits
	CGameDataClass* Find(const char* name) const;
	// False (map unchanged) when the name is present already.
	bool Insert(const char* name, CGameDataClass* gameDataClass);
	bool Remove(const char* name);
	void RemoveAll();
	int Count() const { return m_nCount; }

private:
	struct Bucket_t
	{
		uint32 m_nHash = 0;
		CGameDataClass* m_pClass = nullptr;
		CUtlString m_Name;
		bool m_bUsed = false; // stays set after a removal, so probe chains through the bucket continue
	};
	int FindSlot(const char* name, uint32 hash) const;
	void Grow();
	CUtlVector<Bucket_t> m_Buckets;
	int m_nCount = 0;
	int m_nTombstones = 0;
};

class GameData
{
public:
	GameData();
	~GameData();
	GameData(const GameData&) = delete;
	GameData& operator=(const GameData&) = delete;

	// Clears, then loads units, items and every game-data file named by the gameinfo's editor block.
	bool LoadFromGameInfo(CBufferString* errorText, bool collectErrors);
	bool LoadFGDFile(const char* path, const char* includingPath, CUtlString* helpContextOut);
	// Clears, then loads classes from the "m_Classes" table of the context's current value.
	void LoadFromKV3(CKV3TransferLoadContext& context);
	void Clear();

	CGameDataClass* FindClass(const char* name) const;
	void AddClass(CGameDataClass* gameDataClass);
	CGameDataClass* FindOrAddClass(const char* name, const std::function<void(CGameDataClass*)>& populate);
	CGameDataVariable* NewVariable();
	void FreeVariable(CGameDataVariable* variable);
	bool OwnsVariable(const CGameDataVariable* variable) const;

	int GetClassCount() const { return m_Classes.Count(); }
	CGameDataClass* GetClass(int index) const;
	int GetGlobalGroupCount() const { return m_GlobalGroups.Count(); }
	GameDataGlobalGroup* GetGlobalGroup(int index) const;
	int GetVisGroupFilterCount() const { return m_VisGroupFilters.Count(); }
	GameDataVisGroupFilter* GetVisGroupFilter(int index) const { return m_VisGroupFilters[index]; }
	int GetEntityGroupCount() const { return m_EntityGroups.Count(); }
	GameDataEntityGroup* GetEntityGroup(int index) const { return m_EntityGroups[index]; }
	int GetExcludedClassCount() const { return m_ExcludedClasses.Count(); }
	CGameDataClass* GetExcludedClass(int index) const { return m_ExcludedClasses[index]; }
	CUtlSymbolLarge InternHelpContext(const char* text);

	bool LoadUnits(const char* path);
	bool LoadItems(const char* path);
	KeyValues* GetUnits() const { return m_pUnits; }
	KeyValues* GetItems() const { return m_pItems; }

	// Records one parse error "<file>(<line>,<column>): FGD Parse error:  near '<token>' - <message>\n" into
	// the error list when one is set.
	void ReportParseError(CTextTokenizer& tokenizer, const char* format, ...) PLINTH0_PRINTF(3, 4);
	void SetErrorList(CUtlVector<CUtlString>* errors) { m_pErrors = errors; }
	CUtlVector<CUtlString>* GetErrorList() const { return m_pErrors; }
	// Null: the file system.
	void SetFileSource(IGameDataFileSource* source) { m_pFileSource = source; }

	// Nested includes deeper than this fail like a loop.
	static constexpr int MAX_INCLUDE_DEPTH = 32;

	// Section parsers of game-data text.
	bool ParseClass(CTextTokenizer& tokenizer, int32 classType, CUtlSymbolLarge helpContext);
	bool ParseExclude(CTextTokenizer& tokenizer);
	bool ParseGridNav(CTextTokenizer& tokenizer);
	bool ParseEntityGroup(CTextTokenizer& tokenizer);

	CUtlVector<CGameDataClass*> m_Classes;
	CGameDataClassMap m_ClassMap;
	CUtlVector<CGameDataVariable*> m_OwnedVariables;
	CUtlVector<GameDataEntityGroup*> m_EntityGroups;
	CUtlVector<GameDataVisGroupFilter*> m_VisGroupFilters;
	bool m_bGridNav = false;
	int32 m_nGridNavEdgeSize = 0;
	int32 m_nGridNavOffsetX = 0;
	int32 m_nGridNavOffsetY = 0;
	int32 m_nGridNavPickHeight = 0;
	CUtlVector<GameDataGlobalGroup*> m_GlobalGroups;
	KeyValues* m_pUnits = nullptr;
	KeyValues* m_pItems = nullptr;
	CUtlVector<CUtlString>* m_pErrors = nullptr;
	CUtlSymbolTableLarge m_HelpContextNames;

	// Classes taken out by an exclusion: still owned, so bases that refer to them stay valid until Clear.
	CUtlVector<CGameDataClass*> m_ExcludedClasses;

private:
	bool LoadKeyDefinitions(const char* path, bool units);
	bool ParseSections(CTextTokenizer& tokenizer, CUtlSymbolLarge helpContext);
	void BuildGlobalGroups();
	// Gathers the global groups of the classes an outermost load and its includes add or override.
	struct GlobalGroupPass_t;
	GlobalGroupPass_t* m_pGlobalGroupPass = nullptr;

	// Full paths of the files being parsed, innermost last: includes that come back to one of them fail.
	CUtlVector<CUtlString> m_IncludeStack;
	IGameDataFileSource* m_pFileSource = nullptr;
};
