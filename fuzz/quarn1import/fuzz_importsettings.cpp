// The importer's own settings files read for what they mean. The first byte picks the file, the bytes up to the
// first zero byte are its text, and the lines after it are paths put to what was loaded:
//   0 the blacklist: the paths filtered through it keep their order and lose only listed ones;
//   1 the text-file import map: the one-step and the two-step converter choice agree, a rule the two-step choice
//     finds applies to the path, sorting by asset type only reorders;
//   2 the name remap tables (mod and econ items): look-ups stay within their buffer, entries added are found;
//   3 an imported-file cache: every path loaded is contained, and a save and a load give the same paths back.
#include "importfuzzenv.h"

#include "blacklist.h"

#include <plinth0/keyvalues.h>
#include <quarn1importlib/nameremaptable.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t from = 0;
	while (from < text.size() && lines.size() < 64)
	{
		size_t end = text.find_first_of(std::string("\n\0", 2), from);
		if (end == std::string::npos)
			end = text.size();
		if (end > from && end - from < 250)
			lines.push_back(text.substr(from, end - from));
		from = end + 1;
	}
	return lines;
}

CUtlVector<CUtlString> ToList(const std::vector<std::string>& lines)
{
	CUtlVector<CUtlString> list;
	for (const std::string& line : lines)
		list.AddToTail(CUtlString(line.c_str()));
	return list;
}

std::vector<std::string> FromList(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> lines;
	for (int i = 0; i < list.Count(); ++i)
		lines.emplace_back(list[i].Get());
	return lines;
}

void BlackList(const std::string& text, const std::vector<std::string>& paths)
{
	importfuzz::Write("new/game/quarn2mod/quarn1import_blacklist.txt", text);
	CUtlVector<CUtlString> list = ToList(paths);
	if (LoadBlackList(list))
	{
		// What is left is the given paths in their order, with some taken out.
		const std::vector<std::string> kept = FromList(list);
		size_t at = 0;
		for (const std::string& path : kept)
		{
			while (at < paths.size() && paths[at] != path)
				++at;
			if (at == paths.size())
				std::abort();
			++at;
		}
	}
	FreeBlackList();
}

void ImportMap(const std::string& text, const std::vector<std::string>& paths)
{
	CTextFileImportMap map;
	if (!map.LoadFromText("quarn1import_txtmap.txt", text.c_str()))
		return;
	DispatchContext_t context;
	context.m_pNewModName = "quarn2mod";
	context.m_pOldModName = "quarn1mod";
	for (const std::string& path : paths)
	{
		const int rule = map.FindRuleIndex(path.c_str(), context);
		// The two-step choice also asks for a known asset type; a rule it finds is the rule of the path.
		if (rule != CTextFileImportMap::NO_RULE && map.FindRule(path.c_str(), context) == nullptr)
			std::abort();
		if (map.GetImportFunctionForRule(path.c_str(), rule, context) != map.GetImportFunction(path.c_str(), context))
			std::abort();
		(void)map.GetPatternOfRuleWithoutConverter(rule);
		(void)map.IsKnownAssetType(path.c_str());
	}
	for (const bool fullImport : {false, true})
	{
		CUtlVector<CUtlString> list = ToList(paths);
		map.SortByAssetTypeOrder(list, fullImport);
		std::vector<std::string> before = paths, after = FromList(list);
		std::sort(before.begin(), before.end());
		std::sort(after.begin(), after.end());
		if (before != after)
			std::abort();
	}
}

void NameRemap(const std::string& text, const std::vector<std::string>& paths)
{
	// The same text as both tables: the mod table and the econ-items table read different shapes of it.
	importfuzz::Write("new/content/quarn2mod/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE, text);
	importfuzz::Write("new/content/quarn2mod/" QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE, text);
	FreeNameRemapTables();
	const bool loaded = LoadNameRemapTables(nullptr);
	for (size_t i = 0; i + 1 < paths.size(); i += 2)
	{
		const char* type = paths[i].c_str();
		const char* name = paths[i + 1].c_str();
		char out[16];
		std::memset(out, 'x', sizeof(out));
		if (NameRemapTable_LookupGeneral(type, name, out, sizeof(out), false) > 0 &&
		    std::memchr(out, 0, sizeof(out)) == nullptr)
			std::abort();
		(void)NameRemapTable_LookupParticleSystem(name, type, name, out, sizeof(out));
		(void)LookupEconItemsRemap(name, type, name, out, sizeof(out));
		// A name the key lookup finds in the mod table (a path of keys too) is answered with its value.
		KeyValues* block = loaded ? GetModNameRemapTable()->FindKey(type) : nullptr;
		KeyValues* entry = block ? block->FindKey(name) : nullptr;
		if (entry && entry != block && entry->GetDataType() != KeyValues::TYPE_NONE)
		{
			char found[260] = {};
			const std::string expected = std::string(entry->GetString()).substr(0, sizeof(found) - 1);
			if (NameRemapTable_LookupGeneral(type, name, found, sizeof(found), false) == 0 || expected != found)
				std::abort();
		}
		// A new entry (plain names, none of that name yet) is found at once.
		if (loaded && type[0] && name[0] && !std::strchr(type, '/') && !std::strchr(name, '/') &&
		    !(block && block->FindKey(name)))
		{
			AddRemapEntry(type, name, "models/fuzz/added.zmdl", false);
			char found[260] = {};
			if (NameRemapTable_LookupGeneral(type, name, found, sizeof(found), false) == 0)
				std::abort();
		}
	}
	FreeNameRemapTables();
}

void FileCache(const std::string& text, const std::vector<std::string>& paths)
{
	importfuzz::Write("new/content/quarn2mod/convertedzmtstemp.txt", text);
	CImportedFileCache& cache = GetMaterialCache();
	cache.LoadCacheFile();
	std::vector<const char*> files(size_t(cache.Count()) + 1);
	const int count = cache.GetFiles(0, cache.Count(), files.data());
	std::vector<std::string> loaded(files.begin(), files.begin() + count);
	for (const std::string& path : loaded)
	{
		if (!cache.Contains(path.c_str(), false))
			std::abort();
	}
	// Paths a KeyValues text can hold: no double quote (it is written unescaped).
	for (const std::string& path : paths)
	{
		if (path.find('"') == std::string::npos)
			cache.AddFile(path.c_str());
	}
	const int total = cache.Count();
	std::vector<const char*> all(size_t(total) + 1);
	const int listed = cache.GetFiles(0, total, all.data());
	const std::vector<std::string> before(all.begin(), all.begin() + listed);
	cache.SaveCacheFile();
	cache.LoadCacheFile();
	std::vector<const char*> again(size_t(cache.Count()) + 1);
	const int reread = cache.GetFiles(0, cache.Count(), again.data());
	// A cache that was written reads back as it was; one with nothing in it writes nothing.
	if (listed > 0 && std::vector<std::string>(again.begin(), again.begin() + reread) != before)
		std::abort();
	cache.Clear();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bReady = importfuzz::SetUp();
	if (!s_bReady || size < 1 || size > (1 << 16))
		return 0;
	const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
	const size_t split = input.find('\0');
	const std::string text = input.substr(0, split);
	const std::vector<std::string> paths = Lines(split == std::string::npos ? std::string() : input.substr(split + 1));
	switch (data[0] % 4)
	{
	case 0: BlackList(text, paths); break;
	case 1: ImportMap(text, paths); break;
	case 2: NameRemap(text, paths); break;
	default: FileCache(text, paths); break;
	}
	return 0;
}
