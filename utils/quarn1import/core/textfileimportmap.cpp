#include "textfileimportmap.h"

#include "folderrunsearch.h"
#include "importerlogging.h"
#include "listedpath.h"
#include "loweredfilelist.h"
#include "pooledlistmoves.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/parallelfor.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* IMPORT_MAP_FILE = "quarn1import_txtmap.txt";

char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool IsAssetTypeKey(const KeyValues* key) { return Z_stristr_fast(key->GetName(), "assetType") != nullptr; }

bool ContainsNoCase(const char* text, const char* part) { return Z_stristr_fast(text, part) != nullptr; }

// A path lower-cased for matching. Made for every file of a scan, so the copy stays on the stack unless the path is
// unusually long.
struct LoweredPath_t
{
	explicit LoweredPath_t(const char* path) : m_nLength(strlen(path))
	{
		char* text = m_Stack;
		if (m_nLength >= sizeof(m_Stack))
		{
			m_Heap.resize(m_nLength + 1);
			text = m_Heap.data();
		}
		LowerAsciiCopy(text, path, m_nLength + 1);
		m_pText = text;
	}
	LoweredPath_t(const LoweredPath_t&) = delete;
	LoweredPath_t& operator=(const LoweredPath_t&) = delete;

	size_t m_nLength;
	const char* m_pText = nullptr;
	char m_Stack[512];
	std::string m_Heap;
};

CUtlString Lowered(const char* text, int length = -1)
{
	CBufferString lowered;
	if (length < 0)
		lowered.Set(text);
	else
		lowered.Set(CUtlString(text, length).Get());
	lowered.ToLowerFast();
	return CUtlString(lowered.Get());
}
} // namespace

CTextFileImportMap::~CTextFileImportMap() { SetTree(nullptr); }

void CTextFileImportMap::SetTree(KeyValues* tree)
{
	if (m_pTree)
		m_pTree->deleteThis();
	m_pTree = tree;
	Compile();
}

namespace
{
bool EndsWith(const RunPath_t& path, std::string_view part)
{
	if (part.size() > path.m_nLength)
		return false;
	const char* end = path.m_pText + path.m_nLength - part.size();
	for (size_t c = 0; c < part.size(); ++c)
	{
		if (end[c] != part[c])
			return false;
	}
	return true;
}

// The last length bytes of text[0, textLength) (at most eight: its extension) as one number: extensions of one length
// are equal exactly when their numbers are.
uint64 LastBytesWordOfShortText(const char* text, size_t textLength, size_t length)
{
	const char* last = text + textLength - length;
	uint64 word = 0;
	for (size_t c = 0; c < length; ++c)
		word |= uint64(static_cast<unsigned char>(last[c])) << (8 * c);
	return word;
}

// The same, where a text of eight bytes or more is read as one word that ends where it ends: asked of every file.
inline uint64 LastBytesWord(const char* text, size_t textLength, size_t length)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	if (textLength >= sizeof(uint64) && length != 0)
	{
		uint64 word;
		memcpy(&word, text + textLength - sizeof(uint64), sizeof(uint64));
		return word >> (8 * (sizeof(uint64) - length));
	}
#endif
	return LastBytesWordOfShortText(text, textLength, length);
}

// Text of at most eight bytes as one number: texts of one length are equal exactly when their numbers are.
uint64 PackedShort(const char* text, size_t length)
{
	uint64 word = 0;
	for (size_t c = 0; c < length; ++c)
		word = (word << 8) | static_cast<unsigned char>(text[c]);
	return word;
}
} // namespace

void CTextFileImportMap::Compile()
{
	m_AssetTypes.Purge();
	m_AssetTypeLengths.Purge();
	m_AssetTypeWords.Purge();
	m_Rules.Purge();
	if (!m_pTree)
		return;
	KeyValues* key = m_pTree->GetFirstSubKey();
	for (KeyValues* type = key; type; type = type->GetNextKey())
	{
		if (!IsAssetTypeKey(type))
			continue;
		m_AssetTypes.AddToTail(Lowered(type->GetString()));
		const size_t length = size_t(m_AssetTypes.Tail().Length());
		m_AssetTypeLengths.AddToTail(length);
		m_AssetTypeWords.AddToTail(length <= sizeof(uint64) ? PackedShort(m_AssetTypes.Tail().Get(), length) : 0);
	}
	// Candidates run from the first key that is not an asset type to the end of the map.
	while (key && IsAssetTypeKey(key))
		key = key->GetNextKey();
	for (; key; key = key->GetNextKey())
	{
		CompiledRule_t& rule = m_Rules[m_Rules.AddToTail()];
		rule.m_pKey = key;
		const char* pattern = key->GetName();
		const char* star = strchr(pattern, '*');
		rule.m_bSplit = star && star != pattern;
		if (rule.m_bSplit)
		{
			rule.m_Before = Lowered(pattern, static_cast<int>(star - pattern));
			rule.m_After = Lowered(star + 1);
		}
		else
		{
			rule.m_Before = Lowered(pattern);
		}
		rule.m_nBeforeLength = size_t(rule.m_Before.Length());
		rule.m_nAfterLength = size_t(rule.m_After.Length());
		KeyValues* recurse = key->FindKey("recurse");
		rule.m_bHasRecurse = recurse != nullptr;
		rule.m_nRecurse = recurse ? recurse->GetInt() : 0;
		KeyValues* importFunc = key->FindKey("importfunc");
		rule.m_bHasImportFunc = importFunc != nullptr;
		if (importFunc)
		{
			rule.m_bInteg = Z_stricmp_fast(importFunc->GetString(), "integ") == 0;
			rule.m_nRow = rule.m_bInteg ? -1 : FindImportFuncRow(importFunc->GetString());
		}
		KeyValues* mod = key->FindKey("mod");
		rule.m_bHasMod = mod != nullptr;
		if (mod)
			rule.m_Mod = mod->GetString();
	}
}

const CTextFileImportMap::CompiledRule_t* CTextFileImportMap::FindRuleLowered(const RunPath_t& loweredPath,
                                                                             RunMemo_t* memos,
                                                                             const DispatchContext_t& context,
                                                                             const std::vector<int>* candidates) const
{
	const char* loweredName = nullptr; // found when a rule first needs it
	const int count = candidates ? int(candidates->size()) : m_Rules.Count();
	for (int c = 0; c < count; ++c)
	{
		const int i = candidates ? (*candidates)[size_t(c)] : c;
		const CompiledRule_t& rule = m_Rules[i];
		if (!rule.m_bHasImportFunc)
			continue;
		RunMemo_t* beforeMemo = memos ? memos + 2 * i : nullptr;
		RunMemo_t* afterMemo = memos ? memos + 2 * i + 1 : nullptr;
		const std::string_view before(rule.m_Before.Get(), rule.m_nBeforeLength);
		if (rule.m_bSplit)
		{
			if (FindPartInRun(loweredPath, before, beforeMemo) == std::string_view::npos)
				continue;
			// A path that ends in the part after the wildcard holds it, which is the usual case: that part is most
			// often the extension.
			const std::string_view after(rule.m_After.Get(), rule.m_nAfterLength);
			if (!EndsWith(loweredPath, after) && FindPartInRun(loweredPath, after, afterMemo) == std::string_view::npos)
				continue;
		}
		else
		{
			const size_t found = FindPartInRun(loweredPath, before, beforeMemo);
			if (found == std::string_view::npos)
				continue;
			if (rule.m_bHasRecurse)
			{
				if (rule.m_nRecurse != 0)
					continue;
				if (!loweredName)
					loweredName = Z_UnqualifiedFileName(loweredPath.m_pText);
				if (strcmp(loweredName, loweredPath.m_pText + found + rule.m_nBeforeLength) != 0)
					continue;
			}
		}
		if (rule.m_bHasMod &&
		    Z_stricmp_fast(rule.m_Mod.Get(), context.m_pNewModName ? context.m_pNewModName : "") != 0)
			continue;
		return &rule;
	}
	return nullptr;
}

bool CTextFileImportMap::LoadFromText(const char* resourceName, const char* text)
{
	KeyValues* tree = new KeyValues("textFileImportMap");
	if (!tree->LoadFromBuffer(resourceName, text))
	{
		tree->deleteThis();
		return false;
	}
	SetTree(tree);
	return true;
}

bool CTextFileImportMap::IsKnownAssetType(const char* extension) const
{
	if (!m_pTree || !extension)
		return false;
	for (int i = 0; i < m_AssetTypes.Count(); ++i)
	{
		if (Z_stricmp_fast(m_AssetTypes[i].Get(), extension) == 0)
			return true;
	}
	return false;
}

bool CTextFileImportMap::IsKnownLoweredAssetType(const char* loweredExtension, size_t length) const
{
	// Every path asks this: an extension of the usual few letters is one number to compare with each type's, and the
	// lengths settle the others without reading their text.
	if (length <= sizeof(uint64))
	{
		const uint64 word = PackedShort(loweredExtension, length);
		for (int i = 0; i < m_AssetTypes.Count(); ++i)
		{
			if (m_AssetTypeLengths[i] == length && m_AssetTypeWords[i] == word)
				return true;
		}
		return false;
	}
	for (int i = 0; i < m_AssetTypes.Count(); ++i)
	{
		if (m_AssetTypeLengths[i] == length && memcmp(m_AssetTypes[i].Get(), loweredExtension, length) == 0)
			return true;
	}
	return false;
}

KeyValues* CTextFileImportMap::FindRule(const char* path, const DispatchContext_t& context) const
{
	const CompiledRule_t* rule = FindCompiledRule(path, context);
	return rule ? rule->m_pKey : nullptr;
}

const CTextFileImportMap::CompiledRule_t* CTextFileImportMap::FindCompiledRule(const char* path,
                                                                               const DispatchContext_t& context) const
{
	if (!m_pTree || !path)
		return nullptr;
	const LoweredPath_t lowered(path);
	RunPath_t whole;
	whole.m_pText = lowered.m_pText;
	whole.m_nLength = lowered.m_nLength;
	return FindRuleLowered(whole, nullptr, context);
}

int CTextFileImportMap::FindRuleIndexLowered(const RunPath_t& lowered, RunMemo_t* memos,
                                             const DispatchContext_t& context) const
{
	// The extension: after the last dot of the last component.
	const char* loweredExtension = nullptr;
	for (size_t c = lowered.m_nLength; c-- > 0;)
	{
		if (lowered.m_pText[c] == '.')
		{
			loweredExtension = lowered.m_pText + c + 1;
			break;
		}
		if (lowered.m_pText[c] == '/' || lowered.m_pText[c] == '\\')
			break;
	}
	return FindRuleIndexLowered(lowered, loweredExtension, memos, context);
}

int CTextFileImportMap::FindRuleIndexLowered(const RunPath_t& lowered, const char* loweredExtension, RunMemo_t* memos,
                                             const DispatchContext_t& context,
                                             const std::vector<int>* candidates) const
{
	if (!loweredExtension ||
	    !IsKnownLoweredAssetType(loweredExtension, lowered.m_nLength - size_t(loweredExtension - lowered.m_pText)))
		return NO_RULE;
	const CompiledRule_t* compiled = FindRuleLowered(lowered, memos, context, candidates);
	return compiled ? int(compiled - m_Rules.Base()) : NO_RULE;
}

void CTextFileImportMap::FindRunCandidates(const RunPath_t& lowered, RunMemo_t* memos,
                                           std::vector<int>& candidates) const
{
	candidates.clear();
	for (int i = 0; i < m_Rules.Count(); ++i)
	{
		const CompiledRule_t& rule = m_Rules[i];
		if (!rule.m_bHasImportFunc ||
		    PartMissesRun(lowered, std::string_view(rule.m_Before.Get(), rule.m_nBeforeLength), memos + 2 * i) ||
		    (rule.m_bSplit &&
		     PartMissesRun(lowered, std::string_view(rule.m_After.Get(), rule.m_nAfterLength), memos + 2 * i + 1)))
			continue;
		candidates.push_back(i);
	}
}

int CTextFileImportMap::SettledRuleOfRun(const RunPath_t& lowered, size_t extensionLength, RunMemo_t* memos,
                                         const DispatchContext_t& context, const std::vector<int>& candidates) const
{
	// As FindRuleLowered goes over the candidates: each rule either fails or matches for the whole run and extension
	// (a part found in the run's folder is found in each of its paths; every path of the extension ends in the same
	// dot and extension), or its answer may depend on the name, and so may the result from there on.
	const auto foundInFolder = [&](std::string_view part, RunMemo_t* memo) {
		FindPartInRun(lowered, part, memo);
		return memo->m_nRun == lowered.m_nRun && memo->m_nInFolder != std::string_view::npos;
	};
	for (const int i : candidates)
	{
		const CompiledRule_t& rule = m_Rules[i];
		if (!rule.m_bHasImportFunc ||
		    (rule.m_bHasMod &&
		     Z_stricmp_fast(rule.m_Mod.Get(), context.m_pNewModName ? context.m_pNewModName : "") != 0))
			continue;
		const std::string_view before(rule.m_Before.Get(), rule.m_nBeforeLength);
		if (!rule.m_bSplit && rule.m_bHasRecurse)
		{
			if (rule.m_nRecurse != 0)
				continue;
			return kUnsettled;
		}
		if (!foundInFolder(before, memos + 2 * i))
			return kUnsettled;
		if (rule.m_bSplit)
		{
			const std::string_view after(rule.m_After.Get(), rule.m_nAfterLength);
			const bool inExtension = after.size() <= extensionLength + 1 && EndsWith(lowered, after);
			if (!inExtension && !foundInFolder(after, memos + 2 * i + 1))
				return kUnsettled;
		}
		return i;
	}
	return NO_RULE;
}

int CTextFileImportMap::FindRuleIndex(const char* path, const DispatchContext_t& context) const
{
	if (!m_pTree || !path)
		return NO_RULE;
	// One lower-cased copy serves the asset-type test and every rule.
	const LoweredPath_t loweredPath(path);
	RunPath_t whole;
	whole.m_pText = loweredPath.m_pText;
	whole.m_nLength = loweredPath.m_nLength;
	return FindRuleIndexLowered(whole, nullptr, context);
}

void CTextFileImportMap::FindRuleIndices(const CUtlVector<CUtlString>& list, int* indices,
                                         const DispatchContext_t& context) const
{
	// Each block of paths lowers them through its own buffer and keeps its own memos of the rules' parts per folder.
	constexpr int chunk = 2048;
	const int count = list.Count();
	ParallelFor((count + chunk - 1) / chunk, "FindRuleIndices", [&](int c) {
		FindRuleIndicesOfRange(list, c * chunk, std::min(count, (c + 1) * chunk), indices, context);
	});
}

void CTextFileImportMap::FindRuleIndicesOfRange(const CUtlVector<CUtlString>& list, int begin, int end, int* indices,
                                                const DispatchContext_t& context) const
{
	FindRuleIndicesOfEntries(list, begin, end, indices, context);
}

void CTextFileImportMap::FindRuleIndicesOfRange(const CUtlVector<CListedPath>& list, int begin, int end, int* indices,
                                                const DispatchContext_t& context) const
{
	FindRuleIndicesOfEntries(list, begin, end, indices, context);
}

template <class Entry_t>
void CTextFileImportMap::FindRuleIndicesOfEntries(const CUtlVector<Entry_t>& list, int begin, int end, int* indices,
                                                  const DispatchContext_t& context) const
{
	if (!m_pTree)
	{
		std::fill(indices + begin, indices + end, NO_RULE);
		return;
	}
	std::vector<RunMemo_t> memos(size_t(2 * m_Rules.Count()));
	CLoweredRunPath lowered;
	for (int i = begin; i < end; ++i)
	{
		const char* path = list[i].Get();
		indices[i] = FindRuleIndexLowered(lowered.Set(path, strlen(path)), memos.data(), context);
	}
}

void CTextFileImportMap::FindRuleIndicesOfLoweredRange(const LoweredFileList_t& lowered, int begin, int end,
                                                       int* indices, const DispatchContext_t& context,
                                                       const uint8* skipped) const
{
	if (!m_pTree)
	{
		std::fill(indices + begin, indices + end, NO_RULE);
		return;
	}
	std::vector<RunMemo_t> memos(size_t(2 * m_Rules.Count()));
	if (lowered.m_Extensions.size() != size_t(lowered.Count()))
	{
		for (int i = begin; i < end; ++i)
			indices[i] = skipped && skipped[i] ? NO_RULE : FindRuleIndexLowered(lowered.PathAt(i), memos.data(), context);
		return;
	}
	// The extensions the blacklist found; the rules a run of one folder may match are found once for the run, and
	// whether an extension is an asset type once for the files after it with the same one.
	std::vector<int> candidates;
	uint64_t candidatesRun = 0;
	// Of the current run: per extension of at most eight bytes met in it, its rule where the run settles it.
	struct SettledExtension_t
	{
		size_t m_nLength;
		uint64 m_nWord;
		int m_nRule;
	};
	std::vector<SettledExtension_t> settled;
	// Of the last extension of at most eight bytes: whether it is an asset type, and its entry in settled (-1: not
	// looked up in this run yet).
	size_t lastLength = ~size_t(0);
	uint64 lastWord = 0;
	bool lastKnown = false;
	int lastSettled = -1;
	for (int i = begin; i < end; ++i)
	{
		const uint32_t extension = lowered.m_Extensions[size_t(i)];
		if (extension == LoweredFileList_t::kNoExtension || (skipped && skipped[i]))
		{
			indices[i] = NO_RULE;
			continue;
		}
		const RunPath_t path = lowered.PathAt(i);
		const char* loweredExtension = path.m_pText + extension;
		const size_t length = path.m_nLength - extension;
		const bool shortExtension = length <= sizeof(uint64);
		const uint64 word = shortExtension ? LastBytesWord(path.m_pText, path.m_nLength, length) : 0;
		bool known;
		if (shortExtension)
		{
			if (length != lastLength || word != lastWord)
			{
				lastKnown = IsKnownLoweredAssetType(loweredExtension, length);
				lastLength = length;
				lastWord = word;
				lastSettled = -1;
			}
			known = lastKnown;
		}
		else
			known = IsKnownLoweredAssetType(loweredExtension, length);
		if (!known)
		{
			indices[i] = NO_RULE;
			continue;
		}
		if (path.m_nRun != 0 && path.m_nRun != candidatesRun)
		{
			FindRunCandidates(path, memos.data(), candidates);
			candidatesRun = path.m_nRun;
			settled.clear();
			lastSettled = -1;
		}
		if (path.m_nRun != 0 && shortExtension)
		{
			if (lastSettled < 0)
			{
				const auto found = std::find_if(settled.begin(), settled.end(), [&](const SettledExtension_t& entry) {
					return entry.m_nLength == length && entry.m_nWord == word;
				});
				lastSettled = int(found - settled.begin());
				if (found == settled.end())
					settled.push_back({length, word, SettledRuleOfRun(path, length, memos.data(), context, candidates)});
			}
			const int rule = settled[size_t(lastSettled)].m_nRule;
			if (rule != kUnsettled)
			{
				indices[i] = rule;
				continue;
			}
		}
		const CompiledRule_t* compiled =
		    FindRuleLowered(path, memos.data(), context, path.m_nRun != 0 ? &candidates : nullptr);
		indices[i] = compiled ? int(compiled - m_Rules.Base()) : NO_RULE;
	}
}

const char* CTextFileImportMap::GetPatternOfRuleWithoutConverter(int ruleIndex) const
{
	if (ruleIndex < 0 || ruleIndex >= m_Rules.Count())
		return nullptr;
	const CompiledRule_t& rule = m_Rules[ruleIndex];
	return rule.m_bHasImportFunc && !rule.m_bInteg && rule.m_nRow < 0 ? rule.m_pKey->GetName() : nullptr;
}

ImportFunc_t CTextFileImportMap::GetImportFunction(const char* path, const DispatchContext_t& context) const
{
	return GetImportFunctionForRule(path, FindRuleIndex(path, context), context);
}

ImportFunc_t CTextFileImportMap::GetFixedConverterOfRule(int ruleIndex, const DispatchContext_t& context) const
{
	if (ruleIndex < 0 || ruleIndex >= m_Rules.Count())
		return nullptr;
	const CompiledRule_t& compiled = m_Rules[ruleIndex];
	if (compiled.m_bInteg || compiled.m_nRow < 0)
		return nullptr;
	if (context.m_pfnPeerModParticles && Z_stricmp_fast(g_ImportFuncs[compiled.m_nRow].m_pName, "ImportPCFtoZPCF") == 0)
		return nullptr;
	return g_ImportFuncs[compiled.m_nRow].m_pFunction;
}

ImportFunc_t CTextFileImportMap::GetImportFunctionForRule(const char* path, int ruleIndex,
                                                          const DispatchContext_t& context) const
{
	if (ruleIndex < 0 || ruleIndex >= m_Rules.Count() || !path)
		return nullptr;
	const CompiledRule_t* compiled = &m_Rules[ruleIndex];
	KeyValues* rule = compiled->m_pKey;

	if (compiled->m_bInteg)
	{
		const char* oldMod = context.m_pOldModName ? context.m_pOldModName : "";
		const char* fileName = Z_UnqualifiedFileName(path);
		if (!ContainsNoCase(path, "\\content\\") && oldMod[0] != '\0' &&
		    Z_strnicmp_fast(fileName, oldMod, static_cast<int>(strlen(oldMod))) == 0 &&
		    Z_stricmp_fast(Z_GetFileExtensionSafe(path), "txt") == 0)
		{
			return g_ImportFuncs[FindImportFuncRow("ImportRemapFileModName")].m_pFunction;
		}
		const char* source = rule->GetString("src");
		if (context.m_pfnFileInSearchPath && context.m_pfnFileInSearchPath(path, source, context.m_pUser))
			return ImportInteg;
		return nullptr;
	}

	const int row = compiled->m_nRow;
	if (row < 0)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "quarn1import: Unable for find import func for importer \"%s\"\n",
		                  CDisplayText(rule->GetString("importfunc")).Get());
		return nullptr;
	}
	if (context.m_pfnPeerModParticles && Z_stricmp_fast(g_ImportFuncs[row].m_pName, "ImportPCFtoZPCF") == 0 &&
	    context.m_pfnPeerModParticles(context.m_pUser))
		return ImportPCFForPeerMod;
	return g_ImportFuncs[row].m_pFunction;
}

namespace
{
// An extension compared case-blind as one number: up to eight characters packed lower-cased, longer ones by text.
struct PackedExtension_t
{
	uint64 m_nPacked = 0;
	bool m_bLong = false;
	const char* m_pText = "";
};

PackedExtension_t PackExtension(const char* extension)
{
	PackedExtension_t packed;
	packed.m_pText = extension;
	size_t length = 0;
	for (; extension[length] && length <= 8; ++length)
		packed.m_nPacked = (packed.m_nPacked << 8) | static_cast<unsigned char>(LowerAsciiChar(extension[length]));
	packed.m_bLong = length > 8;
	return packed;
}

bool SameExtension(const PackedExtension_t& a, const PackedExtension_t& b)
{
	if (a.m_bLong || b.m_bLong)
		return a.m_bLong && b.m_bLong && Z_stricmp_fast(a.m_pText, b.m_pText) == 0;
	return a.m_nPacked == b.m_nPacked;
}

// The text after the last dot of the last component, or the end of the path when there is none.
const char* ExtensionOrEnd(const char* path)
{
	const size_t length = strlen(path);
	for (size_t c = length; c-- > 0;)
	{
		if (path[c] == '.')
			return path + c + 1;
		if (path[c] == '/' || path[c] == '\\')
			break;
	}
	return path + length;
}
} // namespace

namespace
{
// Where each entry of the list as it ends came from: the kept entries in their order.
void KeptOrigins(int count, const uint8* removed, std::vector<uint32>* origins)
{
	if (!origins)
		return;
	origins->clear();
	for (int i = 0; i < count; ++i)
	{
		if (!removed || !removed[i])
			origins->push_back(uint32(i));
	}
}
} // namespace

void CTextFileImportMap::SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport, const uint8* removed,
                                              const LoweredFileList_t* lowered, std::vector<uint32>* origins) const
{
	SortEntriesByAssetTypeOrder(list, fullImport, removed, lowered, origins);
}

void CTextFileImportMap::SortByAssetTypeOrder(CUtlVector<CListedPath>& list, bool fullImport, const uint8* removed,
                                              const LoweredFileList_t* lowered, std::vector<uint32>* origins) const
{
	SortEntriesByAssetTypeOrder(list, fullImport, removed, lowered, origins);
}

template <class Entry_t>
void CTextFileImportMap::SortEntriesByAssetTypeOrder(CUtlVector<Entry_t>& list, bool fullImport, const uint8* removed,
                                                     const LoweredFileList_t* lowered,
                                                     std::vector<uint32>* origins) const
{
	if (!m_pTree)
	{
		KeptOrigins(list.Count(), removed, origins);
		if (removed)
			CompactFileListOnPool(list, removed);
		return;
	}
	// The ordering steps: the keys that count, up to the first that does not. Keys of one extension share the step of
	// the first of them (a later one finds nothing left to move).
	std::vector<PackedExtension_t> steps;
	std::vector<uint8> stepKind; // per step: the first step of its extension
	for (KeyValues* key = m_pTree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		const bool counts = fullImport ? IsAssetTypeKey(key) : Z_stricmp_fast(key->GetName(), "assetTypeOrder") == 0;
		if (!counts)
			break;
		const PackedExtension_t extension = PackExtension(key->GetString());
		size_t kind = 0;
		while (kind < steps.size() && !SameExtension(steps[kind], extension))
			++kind;
		steps.push_back(extension);
		stepKind.push_back(uint8(std::min<size_t>(kind, 254)));
	}
	if (steps.empty())
	{
		KeptOrigins(list.Count(), removed, origins);
		if (removed)
			CompactFileListOnPool(list, removed);
		return;
	}
	// With entries to drop, the sort works on the kept ones, by where they are in the list.
	std::vector<uint32> kept;
	if (removed)
	{
		kept.reserve(size_t(list.Count()));
		for (int i = 0; i < list.Count(); ++i)
		{
			if (!removed[i])
				kept.push_back(uint32(i));
		}
		if (kept.size() == size_t(list.Count()))
			removed = nullptr;
	}
	// A map of more steps than a byte tells apart keeps to the packed extensions.
	const bool byKind = steps.size() < 255;
	constexpr uint8 kNoKind = 255;

	// Each entry's extension is packed once (on the thread pool) and travels with the entry through the swaps; with
	// few steps, only the step of its extension does (one byte), which is all the steps compare.
	const int count = removed ? int(kept.size()) : list.Count();
	std::vector<PackedExtension_t> extensions(byKind ? 0 : size_t(count));
	std::vector<uint8> kinds(byKind ? size_t(count) : 0);
	constexpr int chunk = 4096;
	// The extensions the blacklist found, lowered already, where it hands them on.
	const bool loweredExtensions = lowered && lowered->Count() == list.Count() &&
	                               lowered->m_Extensions.size() == size_t(list.Count());
	ParallelFor((count + chunk - 1) / chunk, "SortByAssetTypeOrder", [&](int c) {
		const int end = std::min(count, (c + 1) * chunk);
		// The kind of the last lowered extension of at most eight bytes: files of one folder mostly share theirs.
		size_t lastLength = ~size_t(0);
		uint64 lastWord = 0;
		uint8 lastKind = kNoKind;
		// The arrays are held by their pointers here: each kind stored may alias the vectors' fields, which would be
		// read again for every file.
		const uint32* const keptAt = removed ? kept.data() : nullptr;
		const uint32* const loweredAt = loweredExtensions ? lowered->m_Extensions.data() : nullptr;
		const char* const* const loweredTexts = loweredExtensions ? lowered->m_Texts.data() : nullptr;
		const uint32* const loweredLengths = loweredExtensions ? lowered->m_Lengths.data() : nullptr;
		uint8* const kindOf = kinds.data();
		for (int i = c * chunk; i < end; ++i)
		{
			const int entry = keptAt ? int(keptAt[i]) : i;
			PackedExtension_t extension;
			if (loweredExtensions)
			{
				const uint32 at = loweredAt[entry];
				const char* text = loweredTexts[entry];
				const uint32 textLength = loweredLengths[entry];
				const size_t length = at == LoweredFileList_t::kNoExtension ? 0 : textLength - at;
				if (byKind && length <= sizeof(uint64))
				{
					const uint64 word = LastBytesWord(text, textLength, length);
					if (length == lastLength && word == lastWord)
					{
						kindOf[i] = lastKind;
						continue;
					}
					lastLength = length;
					lastWord = word;
				}
				else
					lastLength = ~size_t(0);
				extension = PackExtension(at == LoweredFileList_t::kNoExtension ? text + textLength : text + at);
			}
			else
				extension = PackExtension(ExtensionOrEnd(list[entry].Get()));
			if (!byKind)
			{
				extensions[size_t(i)] = extension;
				continue;
			}
			uint8 kind = kNoKind;
			if (!extension.m_bLong)
			{
				// A short extension is the same as a short step's, compared as numbers.
				for (size_t k = 0; k < steps.size(); ++k)
				{
					if (!steps[k].m_bLong && steps[k].m_nPacked == extension.m_nPacked)
					{
						kind = stepKind[k];
						break;
					}
				}
			}
			else
			{
				for (size_t k = 0; k < steps.size() && kind == kNoKind; ++k)
				{
					if (SameExtension(extension, steps[k]))
						kind = stepKind[k];
				}
			}
			kindOf[i] = kind;
			lastKind = kind;
		}
	});

	// The swaps are worked out on the entries' indices, and the strings moved once to where they end up: a path
	// swapped across the list is three calls into the string's library each time, an index three plain stores.
	std::vector<uint32> order(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
		order[size_t(i)] = uint32(i);
	int insertAt = 0;
	for (size_t step = 0; step < steps.size(); ++step)
	{
		const uint8 kind = stepKind[step];
		if (byKind)
		{
			// The same swaps found faster: the entries between the insertion point and the next of the step's kind
			// were looked at and are of other kinds, and so is the entry a swap puts back in place of the one moved
			// forward, so the step only jumps from one entry of its kind to the next.
			const uint8* kindAt = kinds.data();
			for (int i = insertAt; i < count; ++i)
			{
				// Entries of one folder are mostly of one kind: the next is often the one at hand.
				if (kindAt[i] != kind)
				{
					const void* next = memchr(kindAt + i, kind, size_t(count - i));
					if (!next)
						break;
					i = int(static_cast<const uint8*>(next) - kindAt);
				}
				if (i != insertAt)
				{
					std::swap(order[size_t(insertAt)], order[size_t(i)]);
					std::swap(kinds[size_t(insertAt)], kinds[size_t(i)]);
				}
				++insertAt;
			}
			continue;
		}
		for (int i = insertAt; i < count; ++i)
		{
			if (byKind ? kinds[size_t(i)] != kind : !SameExtension(extensions[size_t(i)], steps[step]))
				continue;
			if (i != insertAt)
			{
				std::swap(order[size_t(insertAt)], order[size_t(i)]);
				if (byKind)
					std::swap(kinds[size_t(insertAt)], kinds[size_t(i)]);
				else
					std::swap(extensions[size_t(insertAt)], extensions[size_t(i)]);
			}
			++insertAt;
			// Position i now holds the entry that was at the insertion point: look at it again.
			--i;
			if (i < insertAt - 1)
				i = insertAt - 1;
		}
	}
	if (origins)
	{
		origins->resize(order.size());
		for (size_t j = 0; j < order.size(); ++j)
			(*origins)[j] = removed ? kept[order[j]] : order[j];
	}
	if (removed)
	{
		CompactAndPermuteFileListOnPool(list, removed, kept, order.data());
		return;
	}
	// Only the entries that moved are touched, each moved once.
	int firstMoved = 0;
	while (firstMoved < count && order[size_t(firstMoved)] == uint32(firstMoved))
		++firstMoved;
	if (firstMoved == count)
		return;
	PermuteFileListOnPool(list, order.data(), firstMoved);
}

namespace
{
CTextFileImportMap s_ProcessImportMap;
DispatchContext_t s_ProcessDispatchContext;

bool EnsureProcessImportMapLoaded()
{
	if (s_ProcessImportMap.IsLoaded())
		return true;
	if (!g_pFullFileSystem)
		return false;
	KeyValues* tree = new KeyValues("textFileImportMap");
	if (!tree->LoadFromFile(g_pFullFileSystem, IMPORT_MAP_FILE, "GAME"))
	{
		tree->deleteThis();
		return false;
	}
	s_ProcessImportMap.SetTree(tree);
	return true;
}
bool IsFileInSearchPath(const char* path, const char* pathID, void* /*user*/)
{
	if (!g_pFullFileSystem || !pathID || !pathID[0])
		return false;
	CBufferString relative;
	return g_pFullFileSystem->FullPathToRelativePathEx(path, pathID, relative) &&
	       g_pFullFileSystem->FileExists(relative.Get(), pathID);
}

bool IsPeerModParticleChoice(void* /*user*/) { return IsPeerMod() && IsLeafiestModCheckInactive(); }
} // namespace

CTextFileImportMap& GetProcessImportMap() { return s_ProcessImportMap; }

DispatchContext_t MakeImportRunDispatchContext()
{
	DispatchContext_t context;
	context.m_pNewModName = GetQuarn2ModName();
	context.m_pOldModName = GetImportModName();
	context.m_pfnPeerModParticles = IsPeerModParticleChoice;
	context.m_pfnFileInSearchPath = IsFileInSearchPath;
	return context;
}

void SetProcessDispatchContext(const DispatchContext_t& context) { s_ProcessDispatchContext = context; }

const DispatchContext_t& GetProcessDispatchContext() { return s_ProcessDispatchContext; }

ImportFunc_t GetImportFunction(const char* path)
{
	const char* extension = Z_GetFileExtension(path);
	if (!extension)
		return nullptr;
	if (!EnsureProcessImportMapLoaded())
		return nullptr;
	return s_ProcessImportMap.GetImportFunction(path, s_ProcessDispatchContext);
}

bool PrepareImportFunctionLookup() { return EnsureProcessImportMapLoaded(); }

int FindImportRuleIndex(const char* path)
{
	return s_ProcessImportMap.FindRuleIndex(path, s_ProcessDispatchContext);
}

void FindImportRuleIndices(const CUtlVector<CUtlString>& list, int* indices)
{
	s_ProcessImportMap.FindRuleIndices(list, indices, s_ProcessDispatchContext);
}

void FindImportRuleIndicesOfRange(const CUtlVector<CUtlString>& list, int begin, int end, int* indices)
{
	s_ProcessImportMap.FindRuleIndicesOfRange(list, begin, end, indices, s_ProcessDispatchContext);
}

void FindImportRuleIndicesOfRange(const CUtlVector<CListedPath>& list, int begin, int end, int* indices)
{
	s_ProcessImportMap.FindRuleIndicesOfRange(list, begin, end, indices, s_ProcessDispatchContext);
}

void FindImportRuleIndicesOfLoweredRange(const LoweredFileList_t& lowered, int begin, int end, int* indices,
                                         const uint8* skipped)
{
	s_ProcessImportMap.FindRuleIndicesOfLoweredRange(lowered, begin, end, indices, s_ProcessDispatchContext, skipped);
}

ImportFunc_t GetImportFunctionForRule(const char* path, int ruleIndex)
{
	// A rule was only found for a path with a known extension in the loaded map.
	if (ruleIndex == CTextFileImportMap::NO_RULE)
		return nullptr;
	return s_ProcessImportMap.GetImportFunctionForRule(path, ruleIndex, s_ProcessDispatchContext);
}

ImportFunc_t GetFixedImportFunctionOfRule(int ruleIndex)
{
	return s_ProcessImportMap.GetFixedConverterOfRule(ruleIndex, s_ProcessDispatchContext);
}

const char* GetPatternOfRuleWithoutConverter(const char* path)
{
	return s_ProcessImportMap.GetPatternOfRuleWithoutConverter(FindImportRuleIndex(path));
}

CUtlString GetImportMapFilePath()
{
	CBufferString full;
	if (!g_pFullFileSystem || !g_pFullFileSystem->RelativePathToFullPath(IMPORT_MAP_FILE, "GAME", full))
		return CUtlString("");
	return CUtlString(full.Get());
}

void SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport, const uint8* removed,
                          const LoweredFileList_t* lowered, std::vector<uint32>* origins)
{
	s_ProcessImportMap.SortByAssetTypeOrder(list, fullImport, removed, lowered, origins);
}

void SortByAssetTypeOrder(CUtlVector<CListedPath>& list, bool fullImport, const uint8* removed,
                          const LoweredFileList_t* lowered, std::vector<uint32>* origins)
{
	s_ProcessImportMap.SortByAssetTypeOrder(list, fullImport, removed, lowered, origins);
}

void FreeImportMap() { s_ProcessImportMap.Free(); }
