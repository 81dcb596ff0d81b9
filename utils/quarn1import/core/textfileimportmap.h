// The text-file import map ("quarn1import_txtmap.txt"): which extensions are asset types, in which order they
// are converted, and which path patterns lead to which converter.
#pragma once

#include "importfunctable.h"

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstddef>
#include <vector>

class KeyValues;
class CListedPath;
struct RunPath_t;
struct RunMemo_t;
struct LoweredFileList_t;

// What the choice of a converter needs to know about the run.
struct DispatchContext_t
{
	// The new mod's name ("mod" rules) and the old mod's name (game files renamed by mod prefix).
	const char* m_pNewModName = "";
	const char* m_pOldModName = "";
	// Whether particle files go to the peer-mod converter: a peer mod whose leafiest-mod check is inactive. Asked at
	// every choice, since the driver turns the check on and off during a run.
	bool (*m_pfnPeerModParticles)(void* user) = nullptr;
	// "integ" rules: whether the file lies in the search path named by the rule's "src" and exists there.
	bool (*m_pfnFileInSearchPath)(const char* path, const char* pathID, void* user) = nullptr;
	void* m_pUser = nullptr;
};

class CTextFileImportMap
{
public:
	CTextFileImportMap() = default;
	~CTextFileImportMap();
	CTextFileImportMap(const CTextFileImportMap&) = delete;
	CTextFileImportMap& operator=(const CTextFileImportMap&) = delete;

	// Takes ownership of a loaded tree (root "textFileImportMap"); null unloads.
	void SetTree(KeyValues* tree);
	bool LoadFromText(const char* resourceName, const char* text);
	bool IsLoaded() const { return m_pTree != nullptr; }
	void Free() { SetTree(nullptr); }

	bool IsKnownAssetType(const char* extension) const;
	// The rule that applies to the path, or null.
	KeyValues* FindRule(const char* path, const DispatchContext_t& context) const;
	// The converter for the path, or null.
	ImportFunc_t GetImportFunction(const char* path, const DispatchContext_t& context) const;
	// The same in two steps. FindRuleIndex only reads the map and the context, so many threads may run it at once;
	// GetImportFunctionForRule finishes the choice (search-path checks, messages) for the rule it found.
	static constexpr int NO_RULE = -1;
	int FindRuleIndex(const char* path, const DispatchContext_t& context) const;
	// FindRuleIndex of every path of list into indices (one per path), on the thread pool.
	void FindRuleIndices(const CUtlVector<CUtlString>& list, int* indices, const DispatchContext_t& context) const;
	// The same for list[begin, end) into indices[begin, end), on this thread: one lowered copy and one set of memos
	// of the rules' parts serve the run of paths in order, so a caller's own pass over the list can take it along.
	void FindRuleIndicesOfRange(const CUtlVector<CUtlString>& list, int begin, int end, int* indices,
	                            const DispatchContext_t& context) const;
	void FindRuleIndicesOfRange(const CUtlVector<CListedPath>& list, int begin, int end, int* indices,
	                            const DispatchContext_t& context) const;
	// The same from paths lower-cased already (entries [begin, end) of lowered). skipped: null, or one byte per entry of
	// lowered; an entry marked (not 0) is given NO_RULE without a look, for a file dropped already.
	void FindRuleIndicesOfLoweredRange(const LoweredFileList_t& lowered, int begin, int end, int* indices,
	                                   const DispatchContext_t& context, const uint8* skipped = nullptr) const;
	ImportFunc_t GetImportFunctionForRule(const char* path, int ruleIndex, const DispatchContext_t& context) const;
	// The converter GetImportFunctionForRule gives every path of the rule when that needs no look at anything else
	// (no search path, no message, no choice by the run's state), else null. Only reads: many threads may ask.
	ImportFunc_t GetFixedConverterOfRule(int ruleIndex, const DispatchContext_t& context) const;
	// The rule's pattern when it names a converter the table does not hold (a name misspelt in the map), else null.
	const char* GetPatternOfRuleWithoutConverter(int ruleIndex) const;
	// Moves the files of each ordering step to the front, in the map's order. removed: null, or one byte per entry
	// of list, and the entries marked (not 0) are dropped (freed) first, in the same move of each path.
	void SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport, const uint8* removed = nullptr,
	                          const LoweredFileList_t* lowered = nullptr, std::vector<uint32>* origins = nullptr) const;
	void SortByAssetTypeOrder(CUtlVector<CListedPath>& list, bool fullImport, const uint8* removed = nullptr,
	                          const LoweredFileList_t* lowered = nullptr, std::vector<uint32>* origins = nullptr) const;

private:
	template <class Entry_t>
	void FindRuleIndicesOfEntries(const CUtlVector<Entry_t>& list, int begin, int end, int* indices,
	                              const DispatchContext_t& context) const;
	template <class Entry_t>
	void SortEntriesByAssetTypeOrder(CUtlVector<Entry_t>& list, bool fullImport, const uint8* removed,
	                                 const LoweredFileList_t* lowered, std::vector<uint32>* origins) const;
	// A rule with its pattern split and lower-cased once, so that matching a path is plain substring search.
	struct CompiledRule_t
	{
		KeyValues* m_pKey = nullptr;
		CUtlString m_Before; // whole pattern when not split
		CUtlString m_After;
		size_t m_nBeforeLength = 0;
		size_t m_nAfterLength = 0;
		bool m_bSplit = false;
		bool m_bHasRecurse = false;
		int m_nRecurse = 0;
		bool m_bHasImportFunc = false;
		bool m_bInteg = false;
		int m_nRow = -1; // the converter's row in g_ImportFuncs, looked up once
		bool m_bHasMod = false;
		CUtlString m_Mod; // the "mod" value, read once so that matching never touches the tree
	};
	void Compile();
	bool IsKnownLoweredAssetType(const char* loweredExtension, size_t length) const;
	// memos: two per rule (its parts before and after the star) kept over a run of paths of one folder, or null.
	// candidates: the rules to look at, in order (the others cannot match), or null for every rule.
	const CompiledRule_t* FindRuleLowered(const RunPath_t& loweredPath, RunMemo_t* memos,
	                                      const DispatchContext_t& context,
	                                      const std::vector<int>* candidates = nullptr) const;
	int FindRuleIndexLowered(const RunPath_t& lowered, RunMemo_t* memos, const DispatchContext_t& context) const;
	// The same where the path's extension is known: after its last dot (null for none).
	int FindRuleIndexLowered(const RunPath_t& lowered, const char* loweredExtension, RunMemo_t* memos,
	                         const DispatchContext_t& context, const std::vector<int>* candidates = nullptr) const;
	// The rules a path of lowered's run may match, into candidates: those with a converter whose parts do not miss the
	// whole run.
	void FindRunCandidates(const RunPath_t& lowered, RunMemo_t* memos, std::vector<int>& candidates) const;
	// The rule FindRuleLowered gives every path of lowered's run whose extension is the last extensionLength bytes of
	// lowered (after a dot), where the run's memos and that extension settle it alone; kUnsettled where a path's name
	// may change the answer.
	static constexpr int kUnsettled = -2;
	int SettledRuleOfRun(const RunPath_t& lowered, size_t extensionLength, RunMemo_t* memos,
	                     const DispatchContext_t& context, const std::vector<int>& candidates) const;
	const CompiledRule_t* FindCompiledRule(const char* path, const DispatchContext_t& context) const;

	KeyValues* m_pTree = nullptr;
	CUtlVector<CUtlString> m_AssetTypes; // lower-cased
	CUtlVector<size_t> m_AssetTypeLengths;
	CUtlVector<uint64> m_AssetTypeWords; // of a type of at most eight bytes, those bytes as one number (PackedShort)
	CUtlVector<CompiledRule_t> m_Rules;
};

// The process-wide map, loaded from GAME on first use; a failed load is retried by the next call.
CTextFileImportMap& GetProcessImportMap();
// The run's dispatch context used by the process-wide calls below.
void SetProcessDispatchContext(const DispatchContext_t& context);
// The context of an import run, from the importer settings once the search paths are set up: the mods' names, the
// file system's search paths, and the peer-mod rule asked of the settings at every choice.
DispatchContext_t MakeImportRunDispatchContext();
const DispatchContext_t& GetProcessDispatchContext();

ImportFunc_t GetImportFunction(const char* path);
// GetImportFunction in two steps over the process-wide map: load it (false when it cannot be loaded), find the rule
// of each path (safe on many threads at once), then finish each choice on one thread.
bool PrepareImportFunctionLookup();
int FindImportRuleIndex(const char* path);
void FindImportRuleIndices(const CUtlVector<CUtlString>& list, int* indices);
void FindImportRuleIndicesOfRange(const CUtlVector<CUtlString>& list, int begin, int end, int* indices);
void FindImportRuleIndicesOfRange(const CUtlVector<CListedPath>& list, int begin, int end, int* indices);
void FindImportRuleIndicesOfLoweredRange(const LoweredFileList_t& lowered, int begin, int end, int* indices,
                                         const uint8* skipped = nullptr);
ImportFunc_t GetImportFunctionForRule(const char* path, int ruleIndex);
ImportFunc_t GetFixedImportFunctionOfRule(int ruleIndex);
// The pattern of the process-wide map's rule for path when that rule names a converter the table does not hold.
const char* GetPatternOfRuleWithoutConverter(const char* path);
// The file the process-wide map is loaded from, as the GAME search path finds it ("" when it finds none).
CUtlString GetImportMapFilePath();
// lowered: the list lower-cased with its extensions (as the blacklist hands it on), in step with list as it is, removed
// entries included; the extensions are then read from it. origins: given, for each entry of the list as it ends, its
// index in the list as it was.
void SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport, const uint8* removed = nullptr,
                          const LoweredFileList_t* lowered = nullptr, std::vector<uint32>* origins = nullptr);
void SortByAssetTypeOrder(CUtlVector<CListedPath>& list, bool fullImport, const uint8* removed = nullptr,
                          const LoweredFileList_t* lowered = nullptr, std::vector<uint32>* origins = nullptr);
void FreeImportMap();
